// Round trip of a bind_transmitter request.
#include "core.h"

int main(int, char **)
{
    bind_transmitter_t a, b;
    clear(a);
    clear(b);
    set_header(b, BIND_TRANSMITTER);
    set_text(b.system_id, "system_id");
    set_text(b.password, "zqvk");
    set_text(b.system_type, "syst");
    b.interface_version = 0x34;
    b.addr_ton = 2;
    b.addr_npi = 1;
    set_text(b.address_range, "address_range");
    doTest(BIND_TRANSMITTER, &a, &b);
    return 0;
}
