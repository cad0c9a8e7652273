// Round trip of a query_sm_resp: final_date holds a text that is not an
// SMPP time, message_state 1 is ENROUTE.
#include "core.h"

int main(int, char **)
{
    query_sm_resp_t a, b;
    clear(a);
    clear(b);
    set_header(b, QUERY_SM_RESP);
    set_text(b.message_id, "88898239379");
    set_text(b.final_date, "No se");
    b.message_state = 1;
    b.error_code = 4;
    doTest(QUERY_SM_RESP, &a, &b);
    return 0;
}
