// Round trip of a deliver_sm: the message travels three times, the third in
// a TLV of the vendor range, which the codec carries as plain octets. The
// two time fields are one octet wide and stay empty.
#include "core.h"

int main(int, char **)
{
    deliver_sm_t a, b;
    tlv_t tlv;
    clear(a);
    clear(b);
    clear(tlv);
    set_header(b, DELIVER_SM);
    set_text(b.service_type, "CMT");
    b.source_addr_ton = 2;
    b.source_addr_npi = 1;
    set_text(b.source_addr, "0900001111");
    b.dest_addr_ton = 2;
    b.dest_addr_npi = 1;
    set_text(b.destination_addr, "0900001111");
    set_short_message(b);
    append_message_tlvs(&b.tlv, tlv);
    append_tlv_message(&b.tlv, tlv, TAG_VENDOR_1501);
    doTest(DELIVER_SM, &a, &b);
    destroy_tlv(b.tlv);
    destroy_tlv(a.tlv);
    return 0;
}
