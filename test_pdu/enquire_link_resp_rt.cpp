// Round trip of a enquire_link_resp, a PDU of the header alone.
#include "core.h"

int main(int, char **)
{
    enquire_link_resp_t a, b;
    clear(a);
    clear(b);
    set_header(b, ENQUIRE_LINK_RESP);
    doTest(ENQUIRE_LINK_RESP, &a, &b);
    return 0;
}
