// Round trip of a enquire_link, a PDU of the header alone.
#include "core.h"

int main(int, char **)
{
    enquire_link_t a, b;
    clear(a);
    clear(b);
    set_header(b, ENQUIRE_LINK);
    doTest(ENQUIRE_LINK, &a, &b);
    return 0;
}
