// Round trip of a submit_sm_resp.
#include "core.h"

int main(int, char **)
{
    submit_sm_resp_t a, b;
    clear(a);
    clear(b);
    set_header(b, SUBMIT_SM_RESP);
    set_text(b.message_id, "88898239379");
    doTest(SUBMIT_SM_RESP, &a, &b);
    return 0;
}
