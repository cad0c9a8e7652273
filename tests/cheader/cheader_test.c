/* The public headers used from C11: a submit_sm filled field by field with
 * two optional parameters, packed, compared with its hand-worked wire bytes,
 * unpacked and compared again, through counting allocation functions.
 * Prints one line per failed check and exits non-zero if any failed. */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "c_checks.h"
#include "tarvex_heap.h"
#include "tarvex_params.h"
#include "tarvex_structs.h"

static const uint8_t message[20] = {'Z', 'a', 'r', 'n', 'o', 'f', ' ', 'Q', 'u', 'i',
                                    'l', 'b', 'e', ' ', 'T', 'e', 'v', 'r', 'i', 'n'};

/* submit_sm: header, service_type "SMS", source 2/1 "09000011111",
 * destination 2/0 "1121312309000", nine octets of zero flags and empty
 * times, sm_length 20 and the message; then user_message_reference 36 and
 * message_payload with the message. */
static const uint8_t wire[110] = {
    0x00, 0x00, 0x00, 0x6E, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01,
    'S', 'M', 'S', 0x00, 0x02, 0x01,
    '0', '9', '0', '0', '0', '0', '1', '1', '1', '1', '1', 0x00, 0x02, 0x00,
    '1', '1', '2', '1', '3', '1', '2', '3', '0', '9', '0', '0', '0', 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x14,
    'Z', 'a', 'r', 'n', 'o', 'f', ' ', 'Q', 'u', 'i', 'l', 'b', 'e', ' ', 'T', 'e', 'v', 'r', 'i', 'n',
    0x02, 0x04, 0x00, 0x02, 0x00, 0x24,
    0x04, 0x24, 0x00, 0x14,
    'Z', 'a', 'r', 'n', 'o', 'f', ' ', 'Q', 'u', 'i', 'l', 'b', 'e', ' ', 'T', 'e', 'v', 'r', 'i', 'n'};

int main(void)
{
    struct tarvex_memory_functions mf = {count_malloc, count_realloc, count_free};
    tarvex_set_memory_functions(&mf);

    /* The constants above INT_MAX keep their values in C. */
    CHECK((uint32_t)GENERIC_NACK == 0x80000000u);
    CHECK((uint32_t)DATA_SM_RESP == 0x80000103u);

    submit_sm_t b, a;
    tlv_t tlv;
    memset(&b, 0, sizeof b);
    memset(&a, 0, sizeof a);
    memset(&tlv, 0, sizeof tlv);
    b.command_id = SUBMIT_SM;
    b.sequence_number = 1;
    strcpy((char *)b.service_type, "SMS");
    b.source_addr_ton = 2;
    b.source_addr_npi = 1;
    strcpy((char *)b.source_addr, "09000011111");
    b.dest_addr_ton = 2;
    b.dest_addr_npi = 0;
    strcpy((char *)b.destination_addr, "1121312309000");
    b.sm_length = sizeof message;
    memcpy(b.short_message, message, sizeof message);
    tlv.tag = 0x0204;
    tlv.length = 2;
    tlv.value.val16 = 36;
    build_tlv(&b.tlv, &tlv);
    tlv.tag = 0x0424;
    tlv.length = sizeof message;
    memcpy(tlv.value.octet, message, sizeof message);
    build_tlv(&b.tlv, &tlv);
    CHECK(live_blocks == 2);

    uint8_t buf[2048];
    int len = 0;
    CHECK(tarvex_pack(SUBMIT_SM, buf, (int)sizeof buf, &len, &b) == 0);
    CHECK(len == (int)sizeof wire);
    CHECK(memcmp(buf, wire, sizeof wire) == 0);

    CHECK(tarvex_unpack(SUBMIT_SM, &a, buf, len) == 0);
    CHECK(tarvex_errno == TARVEX_OK);
    CHECK(a.command_length == sizeof wire);
    CHECK(a.command_id == SUBMIT_SM && a.sequence_number == 1);
    CHECK(strcmp((char *)a.source_addr, "09000011111") == 0);
    CHECK(strcmp((char *)a.destination_addr, "1121312309000") == 0);
    CHECK(a.dest_addr_ton == 2 && a.dest_addr_npi == 0);
    CHECK(a.sm_length == 20 && memcmp(a.short_message, message, 20) == 0);
    CHECK(a.tlv && a.tlv->tag == 0x0204 && a.tlv->value.val16 == 36);
    CHECK(a.tlv && a.tlv->next && a.tlv->next->length == 20 &&
          memcmp(a.tlv->next->value.octet, message, 20) == 0 && !a.tlv->next->next);
    CHECK(live_blocks == 4);

    uint8_t text[2048];
    CHECK(tarvex_dumpPdu2(text, (int)sizeof text, &a) == 0);
    CHECK(strstr((char *)text, "message_payload") != NULL);
    CHECK(tarvex_dumpBuf(text, (int)sizeof text, buf, len) == 0);
    CHECK(strncmp((char *)text, "   00 00 00 6E 00 00 00 04   ", 29) == 0);
    CHECK(tarvex_strerror[0] == '\0' && ptrerror == tarvex_strerror);

    /* A bad record fails with its number and a text. */
    b.sm_length = 255;
    CHECK(tarvex_pack(SUBMIT_SM, buf, (int)sizeof buf, &len, &b) != 0);
    CHECK(tarvex_errno == TARVEX_ESMLEN && tarvex_strerror[0] != '\0');

    destroy_tlv(b.tlv);
    destroy_tlv(a.tlv);
    CHECK(live_blocks == 0);

    return c_checks_end();
}
