// Round trip of a generic_nack, a PDU of the header alone.
#include "core.h"

int main(int, char **)
{
    generic_nack_t a, b;
    clear(a);
    clear(b);
    set_header(b, GENERIC_NACK);
    doTest(GENERIC_NACK, &a, &b);
    return 0;
}
