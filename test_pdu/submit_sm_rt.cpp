// Round trip of a submit_sm: the message travels in short_message and again
// as message_payload.
#include "core.h"

int main(int, char **)
{
    submit_sm_t a, b;
    tlv_t tlv;
    clear(a);
    clear(b);
    clear(tlv);
    set_header(b, SUBMIT_SM);
    set_text(b.service_type, "SMS");
    b.source_addr_ton = 2;
    b.source_addr_npi = 1;
    set_text(b.source_addr, "09000011111");
    b.dest_addr_ton = 2;
    b.dest_addr_npi = 0;
    set_text(b.destination_addr, "1121312309000");
    set_short_message(b);
    append_message_tlvs(&b.tlv, tlv);
    doTest(SUBMIT_SM, &a, &b);
    destroy_tlv(b.tlv);
    destroy_tlv(a.tlv);
    return 0;
}
