// Round trip of a bind_receiver_resp: a system_id of 15 characters fills its
// 16-octet field with the NUL.
#include "core.h"

int main(int, char **)
{
    bind_receiver_resp_t a, b;
    tlv_t tlv;
    clear(a);
    clear(b);
    clear(tlv);
    set_header(b, BIND_RECEIVER_RESP);
    set_text(b.system_id, "123456789012345");
    append_interface_version(&b.tlv, tlv);
    doTest(BIND_RECEIVER_RESP, &a, &b);
    destroy_tlv(b.tlv);
    destroy_tlv(a.tlv);
    return 0;
}
