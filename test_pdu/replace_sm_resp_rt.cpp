// Round trip of a replace_sm_resp, a PDU of the header alone.
#include "core.h"

int main(int, char **)
{
    replace_sm_resp_t a, b;
    clear(a);
    clear(b);
    set_header(b, REPLACE_SM_RESP);
    doTest(REPLACE_SM_RESP, &a, &b);
    return 0;
}
