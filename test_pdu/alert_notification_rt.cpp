// Round trip of an alert_notification: its ms_availability_status 36 lies
// outside the three values SMPP v3.4 defines.
#include "core.h"

int main(int, char **)
{
    alert_notification_t a, b;
    tlv_t tlv;
    clear(a);
    clear(b);
    clear(tlv);
    set_header(b, ALERT_NOTIFICATION);
    b.source_addr_ton = 2;
    b.source_addr_npi = 1;
    set_text(b.source_addr, "0900001111");
    b.esme_addr_ton = 2;
    b.esme_addr_npi = 1;
    set_text(b.esme_addr, "0900001111");
    append_tlv_val08(&b.tlv, tlv, TAG_MS_AVAILABILITY_STATUS, 36);
    doTest(ALERT_NOTIFICATION, &a, &b);
    destroy_tlv(b.tlv);
    destroy_tlv(a.tlv);
    return 0;
}
