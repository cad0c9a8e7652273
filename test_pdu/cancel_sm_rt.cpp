// Round trip of a cancel_sm.
#include "core.h"

int main(int, char **)
{
    cancel_sm_t a, b;
    clear(a);
    clear(b);
    set_header(b, CANCEL_SM);
    set_text(b.service_type, "CMT");
    set_text(b.message_id, "0302830192");
    b.source_addr_ton = 2;
    b.source_addr_npi = 1;
    set_text(b.source_addr, "0900001111");
    b.dest_addr_ton = 2;
    b.dest_addr_npi = 1;
    set_text(b.destination_addr, "0900001111");
    doTest(CANCEL_SM, &a, &b);
    return 0;
}
