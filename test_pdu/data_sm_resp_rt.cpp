// Round trip of a data_sm_resp.
#include "core.h"

int main(int, char **)
{
    data_sm_resp_t a, b;
    clear(a);
    clear(b);
    set_header(b, DATA_SM_RESP);
    set_text(b.message_id, "88898239379");
    doTest(DATA_SM_RESP, &a, &b);
    return 0;
}
