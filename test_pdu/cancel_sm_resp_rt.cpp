// Round trip of a cancel_sm_resp, a PDU of the header alone.
#include "core.h"

int main(int, char **)
{
    cancel_sm_resp_t a, b;
    clear(a);
    clear(b);
    set_header(b, CANCEL_SM_RESP);
    doTest(CANCEL_SM_RESP, &a, &b);
    return 0;
}
