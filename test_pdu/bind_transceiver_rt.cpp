// Round trip of a bind_transceiver request: a password of three characters.
#include "core.h"

int main(int, char **)
{
    bind_transceiver_t a, b;
    clear(a);
    clear(b);
    set_header(b, BIND_TRANSCEIVER);
    set_text(b.system_id, "system_id");
    set_text(b.password, "zqv");
    set_text(b.system_type, "syst");
    b.interface_version = 0x34;
    b.addr_ton = 2;
    b.addr_npi = 1;
    set_text(b.address_range, "address_range");
    doTest(BIND_TRANSCEIVER, &a, &b);
    return 0;
}
