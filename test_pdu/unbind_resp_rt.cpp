// Round trip of a unbind_resp, a PDU of the header alone.
#include "core.h"

int main(int, char **)
{
    unbind_resp_t a, b;
    clear(a);
    clear(b);
    set_header(b, UNBIND_RESP);
    doTest(UNBIND_RESP, &a, &b);
    return 0;
}
