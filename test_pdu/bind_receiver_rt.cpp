// Round trip of a bind_receiver request.
#include "core.h"

int main(int, char **)
{
    bind_receiver_t a, b;
    clear(a);
    clear(b);
    set_header(b, BIND_RECEIVER);
    set_text(b.system_id, "system_id");
    set_text(b.password, "zqvk");
    set_text(b.system_type, "syste");
    b.interface_version = 0x34;
    b.addr_ton = 2;
    b.addr_npi = 1;
    set_text(b.address_range, "address_range");
    doTest(BIND_RECEIVER, &a, &b);
    return 0;
}
