// Round trip of a unbind, a PDU of the header alone.
#include "core.h"

int main(int, char **)
{
    unbind_t a, b;
    clear(a);
    clear(b);
    set_header(b, UNBIND);
    doTest(UNBIND, &a, &b);
    return 0;
}
