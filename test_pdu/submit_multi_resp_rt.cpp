// Round trip of a submit_multi_resp with three unsuccessful destinations.
#include "core.h"

namespace {

void append_udad(udad_t **head, udad_t &udad, uint8_t ton, uint8_t npi,
                 const char (&addr)[11], uint32_t error_status_code)
{
    udad.dest_addr_ton = ton;
    udad.dest_addr_npi = npi;
    set_text(udad.destination_addr, addr);
    udad.error_status_code = error_status_code;
    build_udad(head, &udad);
}

} // namespace

int main(int, char **)
{
    submit_multi_resp_t a, b;
    udad_t udad;
    clear(a);
    clear(b);
    clear(udad);
    set_header(b, SUBMIT_MULTI_RESP);
    set_text(b.message_id, "88898239379");
    b.no_unsuccess = 3;
    append_udad(&b.unsuccess_smes, udad, 2, 1, "9911112222", 100);
    append_udad(&b.unsuccess_smes, udad, 0, 0, "9922223333", 101);
    append_udad(&b.unsuccess_smes, udad, 2, 1, "9933334444", 102);
    doTest(SUBMIT_MULTI_RESP, &a, &b);
    destroy_udad(b.unsuccess_smes);
    destroy_udad(a.unsuccess_smes);
    return 0;
}
