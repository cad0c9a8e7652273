// Round trip of a submit_multi: SME addresses and a distribution list in one
// destination list, built before the rest of the body; the TLVs come last.
#include "core.h"

int main(int, char **)
{
    submit_multi_t a, b;
    dad_t dad;
    tlv_t tlv;
    clear(a);
    clear(b);
    clear(dad);
    clear(tlv);
    set_header(b, SUBMIT_MULTI);

    b.number_of_dests = 3;
    dad.dest_flag = 1;
    dad.value.sme.dest_addr_ton = 0;
    dad.value.sme.dest_addr_npi = 0;
    set_text(dad.value.sme.destination_addr, "0900002222");
    build_dad(&b.dest_addr_def, &dad);
    dad.dest_flag = 2;
    set_text(dad.value.dl_name, "list_name_01");
    build_dad(&b.dest_addr_def, &dad);
    dad.dest_flag = 1;
    dad.value.sme.dest_addr_ton = 2;
    dad.value.sme.dest_addr_npi = 1;
    set_text(dad.value.sme.destination_addr, "1100007777");
    build_dad(&b.dest_addr_def, &dad);

    set_text(b.service_type, "SMS");
    b.source_addr_ton = 2;
    b.source_addr_npi = 1;
    set_text(b.source_addr, "09000011111");
    set_short_message(b);
    append_message_tlvs(&b.tlv, tlv);

    doTest(SUBMIT_MULTI, &a, &b);
    destroy_tlv(b.tlv);
    destroy_tlv(a.tlv);
    destroy_dad(b.dest_addr_def);
    destroy_dad(a.dest_addr_def);
    return 0;
}
