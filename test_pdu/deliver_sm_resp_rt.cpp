// Round trip of a deliver_sm_resp, whose one-octet message_id holds only the
// NUL.
#include "core.h"

int main(int, char **)
{
    deliver_sm_resp_t a, b;
    clear(a);
    clear(b);
    set_header(b, DELIVER_SM_RESP);
    doTest(DELIVER_SM_RESP, &a, &b);
    return 0;
}
