// Round trip of a bind_transmitter_resp.
#include "core.h"

int main(int, char **)
{
    bind_transmitter_resp_t a, b;
    tlv_t tlv;
    clear(a);
    clear(b);
    clear(tlv);
    set_header(b, BIND_TRANSMITTER_RESP);
    set_text(b.system_id, "system_id");
    append_interface_version(&b.tlv, tlv);
    doTest(BIND_TRANSMITTER_RESP, &a, &b);
    destroy_tlv(b.tlv);
    destroy_tlv(a.tlv);
    return 0;
}
