/* A program that uses the installed libtarvex as any outside user would:
 * fills a submit_sm with one optional parameter, encodes it, checks the wire
 * bytes, decodes them back and checks the record. Exits 0 when all agree. */
#include <stdio.h>
#include <string.h>

#include "tarvex_params.h"
#include "tarvex_structs.h"

/* The PDU below, worked out by hand from SMPP v3.4. */
static const uint8_t expected[] = {
    0x00, 0x00, 0x00, 0x2B, /* command_length 43 */
    0x00, 0x00, 0x00, 0x04, /* command_id submit_sm */
    0x00, 0x00, 0x00, 0x00, /* command_status 0 */
    0x00, 0x00, 0x00, 0x07, /* sequence_number 7 */
    0x00,                   /* service_type "" */
    0x01, 0x01,             /* source_addr_ton 1, source_addr_npi 1 */
    0x31, 0x00,             /* source_addr "1" */
    0x01, 0x01,             /* dest_addr_ton 1, dest_addr_npi 1 */
    0x32, 0x00,             /* destination_addr "2" */
    0x00, 0x00, 0x00,       /* esm_class, protocol_id, priority_flag */
    0x00, 0x00,             /* schedule_delivery_time "", validity_period "" */
    0x00, 0x00, 0x00, 0x00, /* registered_delivery, replace_if_present_flag,
                               data_coding, sm_default_msg_id */
    0x02, 0x68, 0x69,       /* sm_length 2, short_message "hi" */
    0x02, 0x04, 0x00, 0x02, /* tlv user_message_reference, length 2 */
    0x00, 0x07,             /* value 7 */
};

static int failed(const char *what)
{
    printf("consumer: %s (error %d: %s)\n", what, tarvex_errno, tarvex_strerror);
    return 1;
}

int main(void)
{
    submit_sm_t sm, back;
    tlv_t tlv;
    uint8_t wire[256];
    int len = 0;
    int rc = 1;

    memset(&sm, 0, sizeof sm);
    memset(&back, 0, sizeof back);
    memset(&tlv, 0, sizeof tlv);
    sm.command_id = SUBMIT_SM;
    sm.sequence_number = 7;
    sm.source_addr_ton = 1;
    sm.source_addr_npi = 1;
    strcpy((char *)sm.source_addr, "1");
    sm.dest_addr_ton = 1;
    sm.dest_addr_npi = 1;
    strcpy((char *)sm.destination_addr, "2");
    sm.sm_length = 2;
    memcpy(sm.short_message, "hi", 2);
    tlv.tag = 0x0204;
    tlv.length = 2;
    tlv.value.val16 = 7;
    build_tlv(&sm.tlv, &tlv);

    if (tarvex_pack(SUBMIT_SM, wire, (int)sizeof wire, &len, &sm) != 0)
        rc = failed("tarvex_pack failed");
    else if (len != (int)sizeof expected || memcmp(wire, expected, sizeof expected) != 0)
        rc = failed("tarvex_pack wrote other bytes");
    else if (tarvex_unpack(SUBMIT_SM, &back, wire, len) != 0)
        rc = failed("tarvex_unpack failed");
    else if (back.command_length != sizeof expected || back.sequence_number != 7 ||
             strcmp((char *)back.source_addr, "1") != 0 ||
             strcmp((char *)back.destination_addr, "2") != 0 || back.sm_length != 2 ||
             memcmp(back.short_message, "hi", 2) != 0 || !back.tlv ||
             back.tlv->tag != 0x0204 || back.tlv->value.val16 != 7 || back.tlv->next)
        rc = failed("tarvex_unpack gave another record");
    else
        rc = 0;
    destroy_tlv(sm.tlv);
    destroy_tlv(back.tlv);
    if (rc == 0)
        puts("consumer: submit_sm packed and unpacked");
    return rc;
}
