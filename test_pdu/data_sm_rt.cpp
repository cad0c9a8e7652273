// Round trip of a data_sm: no short_message, the message travels only as
// message_payload.
#include "core.h"

int main(int, char **)
{
    data_sm_t a, b;
    tlv_t tlv;
    clear(a);
    clear(b);
    clear(tlv);
    set_header(b, DATA_SM);
    set_text(b.service_type, "CMT");
    b.source_addr_ton = 2;
    b.source_addr_npi = 1;
    set_text(b.source_addr, "0900001111");
    b.dest_addr_ton = 2;
    b.dest_addr_npi = 1;
    set_text(b.destination_addr, "0900001111");
    append_message_tlvs(&b.tlv, tlv);
    doTest(DATA_SM, &a, &b);
    destroy_tlv(b.tlv);
    destroy_tlv(a.tlv);
    return 0;
}
