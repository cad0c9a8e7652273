/* Fills a submit_sm with two optional parameters, encodes it, prints the
 * record and its wire bytes, decodes the bytes back and prints the result. */
#include <stdio.h>
#include <string.h>

#include "tarvex_params.h"

int main(void)
{
    submit_sm_t sm, back;
    tlv_t tlv;
    uint8_t wire[512];
    uint8_t text[2048];
    int len = 0;
    const char *msg = "Hello from libtarvex";

    memset(&sm, 0, sizeof sm);
    memset(&back, 0, sizeof back);
    memset(&tlv, 0, sizeof tlv);
    sm.command_id = SUBMIT_SM;
    sm.sequence_number = 1;
    strcpy((char *)sm.source_addr, "12345");
    strcpy((char *)sm.destination_addr, "5551234");
    sm.dest_addr_ton = 1;
    sm.dest_addr_npi = 1;

    tlv.tag = 0x0204; /* user_message_reference */
    tlv.length = 2;
    tlv.value.val16 = 36;
    build_tlv(&sm.tlv, &tlv);
    tlv.tag = 0x0424; /* message_payload */
    tlv.length = (uint16_t)strlen(msg);
    memcpy(tlv.value.octet, msg, tlv.length);
    build_tlv(&sm.tlv, &tlv);

    int rc = tarvex_pack(SUBMIT_SM, wire, sizeof wire, &len, &sm);
    if (rc == 0)
        rc = tarvex_dumpPdu(SUBMIT_SM, text, sizeof text, &sm);
    if (rc == 0)
        printf("record:\n%s\n\n", text);
    if (rc == 0)
        rc = tarvex_dumpBuf(text, sizeof text, wire, len);
    if (rc == 0)
        printf("%d octets on the wire:\n%s\n", len, text);
    if (rc == 0)
        rc = tarvex_unpack(SUBMIT_SM, &back, wire, len);
    if (rc == 0)
        rc = tarvex_dumpPdu(SUBMIT_SM, text, sizeof text, &back);
    if (rc == 0)
        printf("decoded:\n%s\n", text);
    else
        printf("error %d: %s\n", tarvex_errno, tarvex_strerror);
    destroy_tlv(sm.tlv);
    destroy_tlv(back.tlv);
    return rc == 0 ? 0 : 1;
}
