/* The C entry points of the text helpers, from C11 (built with -Wpedantic
 * -Werror): conversions into caller buffers, a long text split into
 * submit_sm records and joined again from deliver_sm records, receipts read
 * and written, user data headers parsed and built, every library allocation
 * given back. Prints one line per
 * failed check and exits non-zero if any failed. */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "c_checks.h"
#include "tarvex_heap.h"
#include "tarvex_params.h"
#include "tarvex_text.h"

static void conversions(void)
{
    uint8_t out[64];
    char text[64];
    size_t n = 0;
    /* "hellohello" packed (TS 23.038 6.1.2.1; worked out in charset_test.cpp) */
    static const uint8_t hello[] = {0xE8, 0x32, 0x9B, 0xFD, 0x46, 0x97, 0xD9, 0xEC, 0x37};
    /* U+1F600 as the surrogate pair D83D DE00 */
    static const uint8_t emoji[] = {0x00, 0x61, 0xD8, 0x3D, 0xDE, 0x00};
    int fits = -1;
    uint8_t dc = 0xFF;

    CHECK(tarvex_text_to_gsm7("hellohello", 10, TARVEX_TEXT_PACKED, out, sizeof out, &n) == 0);
    CHECK(n == sizeof hello && memcmp(out, hello, n) == 0);
    CHECK(tarvex_text_from_gsm7(hello, sizeof hello, TARVEX_TEXT_PACKED, text, sizeof text, &n) == 0);
    CHECK(n == 10 && strcmp(text, "hellohello") == 0);
    CHECK(strcmp(tarvex_strerror, "") == 0);

    CHECK(tarvex_text_to_gsm7("5\xE2\x82\xAC", 4, 0, out, sizeof out, &n) == 0); /* "5€" */
    CHECK(n == 3 && out[0] == 0x35 && out[1] == 0x1B && out[2] == 0x65);
    CHECK(tarvex_text_to_gsm7("ab\xE4\xB8\xAD", 5, 0, out, sizeof out, &n) == TARVEX_EUNMAPPED);
    CHECK(strcmp(tarvex_strerror,
                 "tarvex_text_to_gsm7: character 3 (U+4E2D at octet 2) has no GSM 03.38 form") == 0);
    CHECK(tarvex_text_to_gsm7("ab\xE4\xB8\xAD", 5, TARVEX_TEXT_REPLACE, out, sizeof out, &n) == 0);
    CHECK(n == 3 && out[2] == 0x3F);
    CHECK(tarvex_text_to_gsm7("hello", 5, 0, out, 4, &n) == TARVEX_ENOSPC);
    CHECK(strcmp(tarvex_strerror, "tarvex_text_to_gsm7: the output does not fit 4 octets") == 0);
    /* The decoded text and its NUL must fit. */
    CHECK(tarvex_text_from_gsm7(hello, sizeof hello, TARVEX_TEXT_PACKED, text, 10, &n) == TARVEX_ENOSPC);
    CHECK(text[0] == '\0');

    CHECK(tarvex_text_to_ucs2("a\xF0\x9F\x98\x80", 5, out, sizeof out, &n) == 0);
    CHECK(n == sizeof emoji && memcmp(out, emoji, n) == 0);
    CHECK(tarvex_text_from_ucs2(emoji, sizeof emoji, 0, text, sizeof text, &n) == 0);
    CHECK(n == 5 && strcmp(text, "a\xF0\x9F\x98\x80") == 0);
    CHECK(tarvex_text_from_ucs2(emoji, 4, 0, text, sizeof text, &n) == TARVEX_ECHARSET);

    CHECK(tarvex_text_encode(0x03, "\xC3\xA9", 2, 0, out, sizeof out, &n) == 0); /* é */
    CHECK(n == 1 && out[0] == 0xE9);
    CHECK(tarvex_text_decode(0x03, out, 1, 0, text, sizeof text, &n) == 0);
    CHECK(strcmp(text, "\xC3\xA9") == 0);
    CHECK(tarvex_text_decode(0x04, out, 1, 0, text, sizeof text, &n) == TARVEX_ECHARSET);
    CHECK(strcmp(tarvex_strerror,
                 "tarvex_text_decode: data_coding 0x04 carries no text this library reads") == 0);
    CHECK(tarvex_text_encode(0x04, "a", 1, 0, out, sizeof out, &n) == TARVEX_ECHARSET);
    CHECK(strcmp(tarvex_strerror,
                 "tarvex_text_encode: data_coding 0x04 carries no text this library writes") == 0);

    CHECK(tarvex_text_fits_gsm7("{x}", 3, &fits, &n) == 0);
    CHECK(fits == 1 && n == 5);
    CHECK(tarvex_text_fits_gsm7("\xD0\x96", 2, &fits, &n) == 0); /* Ж */
    CHECK(fits == 0);
    CHECK(tarvex_text_fits_gsm7("\xD0", 1, &fits, &n) == TARVEX_EUTF8);
    CHECK(tarvex_text_data_coding("\xD0\x96", 2, &dc) == 0 && dc == 0x08);
    CHECK(tarvex_text_to_gsm7(NULL, 3, 0, out, sizeof out, &n) == TARVEX_EARG);
}

struct joined {
    int events;
    int kind;
    char text[512];
    size_t len;
};

static void on_message(void *ctx, const struct tarvex_reassembled *m)
{
    struct joined *j = ctx;
    ++j->events;
    j->kind = m->event;
    if (m->len < sizeof j->text) {
        memcpy(j->text, m->data, m->len);
        j->len = m->len;
    }
}

/* 400 'a' split into three submit_sm parts (153, 153, 94 septets), each
 * encoded, then delivered back as deliver_sm parts in reverse order. */
static void split_and_join(void)
{
    char text[401];
    struct tarvex_split_options opt = {-1, TARVEX_CONCAT_UDH8, 0x21, 0};
    tarvex_text_parts *parts = NULL;
    tarvex_reassembler *r;
    struct tarvex_reassembly_limits lim = {60000, 16, 4096, 0};
    struct joined j;
    int i, count;

    memset(text, 'a', 400);
    text[400] = '\0';
    memset(&j, 0, sizeof j);
    CHECK(tarvex_text_split(text, 400, &opt, &parts) == 0);
    count = tarvex_text_parts_count(parts);
    CHECK(count == 3);
    r = tarvex_reassembler_new(&lim);
    CHECK(r != NULL);
    for (i = count - 1; i >= 0 && r; --i) {
        submit_sm_t sm;
        deliver_sm_t dm;
        uint8_t wire[512];
        int len = 0;
        memset(&sm, 0, sizeof sm);
        memset(&dm, 0, sizeof dm);
        sm.command_id = SUBMIT_SM;
        CHECK(tarvex_text_fill_submit_sm(parts, i, &sm) == 0);
        CHECK(sm.esm_class == 0x40 && sm.data_coding == 0);
        CHECK(tarvex_pack(SUBMIT_SM, wire, (int)sizeof wire, &len, &sm) == 0);
        destroy_tlv(sm.tlv);
        strcpy((char *)dm.source_addr, "4477");
        dm.esm_class = sm.esm_class;
        dm.data_coding = sm.data_coding;
        dm.sm_length = sm.sm_length;
        memcpy(dm.short_message, sm.short_message, sm.sm_length);
        CHECK(tarvex_reassembler_add_deliver_sm(r, &dm, 1000, on_message, &j) == 0);
    }
    CHECK(j.events == 1 && j.kind == TARVEX_REASSEMBLY_COMPLETE);
    CHECK(j.len == 400 && memcmp(j.text, text, 400) == 0);
    CHECK(tarvex_text_fill_submit_sm(parts, 3, NULL) == TARVEX_EARG);
    tarvex_text_parts_free(parts);
    tarvex_reassembler_free(r);

    lim.max_messages = 0;
    CHECK(tarvex_reassembler_new(&lim) == NULL && tarvex_errno == TARVEX_EARG);
    opt.concat = 9;
    CHECK(tarvex_text_split("a", 1, &opt, &parts) == TARVEX_EARG && parts == NULL);
}

static void receipts(void)
{
    static const char text[] = "ID:1A2B stat:DELIVRD submit date:2401021530 Text:Hi there";
    struct tarvex_receipt rc;
    deliver_sm_t dm;
    tlv_t t;
    char out[256];
    size_t n = 0;

    CHECK(tarvex_parse_receipt(text, sizeof text - 1, &rc) == 0);
    CHECK(rc.id.ptr == text + 3 && rc.id.len == 4);
    CHECK(rc.sub.ptr == NULL && rc.dlvrd.ptr == NULL && rc.err.ptr == NULL);
    CHECK(rc.text.len == 8 && memcmp(rc.text.ptr, "Hi there", 8) == 0);
    CHECK(rc.state == 2 && rc.message_state_param == -1 && rc.mismatch == 0);
    CHECK(tarvex_build_receipt(&rc, out, sizeof out, &n) == 0);
    CHECK(strcmp(out, "id:1A2B submit date:2401021530 stat:DELIVRD text:Hi there") == 0);
    CHECK(tarvex_build_receipt(&rc, out, 10, &n) == TARVEX_ENOSPC);
    CHECK(tarvex_parse_receipt("no fields", 9, &rc) == TARVEX_ECHARSET);

    memset(&dm, 0, sizeof dm);
    dm.esm_class = 0x04;
    dm.sm_length = sizeof text - 1;
    memcpy(dm.short_message, text, sizeof text - 1);
    memset(&t, 0, sizeof t);
    t.tag = 0x001E; /* receipted_message_id "6700" with its NUL */
    t.length = 5;
    memcpy(t.value.octet, "6700", 5);
    build_tlv(&dm.tlv, &t);
    memset(&t, 0, sizeof t);
    t.tag = 0x0427; /* message_state 5 UNDELIVERABLE */
    t.length = 1;
    t.value.val08 = 5;
    build_tlv(&dm.tlv, &t);
    CHECK(tarvex_parse_receipt_deliver_sm(&dm, &rc) == 0);
    CHECK(rc.message_id.len == 4 && memcmp(rc.message_id.ptr, "6700", 4) == 0);
    CHECK(rc.state == 5 && rc.message_state_param == 5);
    CHECK(rc.mismatch == (TARVEX_RECEIPT_ID_MISMATCH | TARVEX_RECEIPT_STATE_MISMATCH));
    destroy_tlv(dm.tlv);
}

/* User data headers worked out from 3GPP TS 23.040 9.2.3.24: parsed into the
 * caller's elements, built back, and refused where they run past their
 * octets. */
static void headers(void)
{
    /* UDHL 11; application ports (IEI 0x05, length 4): destination 0x0B84
     * (2948), origin 0x23F0 (9200); concatenation with an 8-bit reference
     * (IEI 0x00, length 3): reference 0x2A, 2 parts, this one the first;
     * then the text "Hi". */
    static const uint8_t ud[] = {0x0B, 0x05, 0x04, 0x0B, 0x84, 0x23, 0xF0,
                                 0x00, 0x03, 0x2A, 0x02, 0x01, 'H',  'i'};
    /* UDHL 6; concatenation with a 16-bit reference (IEI 0x08, length 4):
     * reference 0x1234, 3 parts, this one the second. */
    static const uint8_t concat16[] = {0x06, 0x08, 0x04, 0x12, 0x34, 0x03, 0x02};
    /* UDHL 5 with 3 octets after it; UDHL 4 whose element 0x00 of length 3
     * needs 5; UDHL 1: an IEI without its length. */
    static const uint8_t udhl_past[] = {0x05, 0x00, 0x03, 0x2A};
    static const uint8_t element_past[] = {0x04, 0x00, 0x03, 0x2A, 0x02, 0x01};
    static const uint8_t half_element[] = {0x01, 0x00};
    static const uint8_t ref16[] = {0x12, 0x34, 0x03, 0x02};
    static uint8_t big[256];
    struct tarvex_udh_ie ies[4];
    struct tarvex_udh_ie two[2];
    uint8_t out[300];
    size_t count = 9, len = 9, n = 9;

    CHECK(tarvex_text_parse_udh(ud, sizeof ud, ies, 4, &count, &len) == 0);
    CHECK(count == 2 && len == 12);
    CHECK(ies[0].iei == 0x05 && ies[0].len == 4 && ies[0].data == ud + 3);
    CHECK(ies[1].iei == 0x00 && ies[1].len == 3 && ies[1].data == ud + 9);
    CHECK(tarvex_errno == 0 && tarvex_strerror[0] == '\0');
    CHECK(tarvex_text_build_udh(ies, count, out, sizeof out, &n) == 0);
    CHECK(n == 12 && memcmp(out, ud, 12) == 0);
    /* An exact buffer, and one octet short. */
    CHECK(tarvex_text_build_udh(ies, count, out, 12, &n) == 0 && n == 12);
    CHECK(tarvex_text_build_udh(ies, count, out, 11, &n) == TARVEX_ENOSPC && n == 0);
    CHECK(strcmp(tarvex_strerror, "tarvex_text_build_udh: the header takes 12 octets, room for 11") == 0);
    /* Room for one element: the count says how many there are. */
    CHECK(tarvex_text_parse_udh(ud, sizeof ud, ies, 1, &count, &len) == TARVEX_ENOSPC);
    CHECK(count == 2 && len == 12 && ies[0].iei == 0x05);
    CHECK(tarvex_text_parse_udh(ud, sizeof ud, NULL, 0, &count, &len) == TARVEX_ENOSPC && count == 2);

    CHECK(tarvex_text_parse_udh(concat16, sizeof concat16, ies, 4, &count, &len) == 0);
    CHECK(count == 1 && len == 7 && ies[0].iei == 0x08 && ies[0].len == 4);
    CHECK(memcmp(ies[0].data, ref16, 4) == 0);
    two[0].iei = 0x08;
    two[0].data = ref16;
    two[0].len = 4;
    CHECK(tarvex_text_build_udh(two, 1, out, sizeof out, &n) == 0);
    CHECK(n == sizeof concat16 && memcmp(out, concat16, n) == 0);
    /* No elements: UDHL 0 alone. */
    CHECK(tarvex_text_build_udh(NULL, 0, out, sizeof out, &n) == 0 && n == 1 && out[0] == 0);

    CHECK(tarvex_text_parse_udh(udhl_past, sizeof udhl_past, ies, 4, &count, &len) == TARVEX_EUDH);
    CHECK(count == 0 && len == 0);
    CHECK(strcmp(tarvex_strerror, "tarvex_text_parse_udh: UDHL 5 runs past the 3 octets after it") == 0);
    CHECK(tarvex_text_parse_udh(element_past, sizeof element_past, ies, 4, &count, &len) == TARVEX_EUDH);
    CHECK(strcmp(tarvex_strerror, "tarvex_text_parse_udh: octet 1: element 0x00 of length 3 runs "
                                  "past the header (2 octets left)") == 0);
    CHECK(tarvex_text_parse_udh(half_element, sizeof half_element, ies, 4, &count, &len) == TARVEX_EUDH);
    CHECK(tarvex_text_parse_udh(ud, 0, ies, 4, &count, &len) == TARVEX_EUDH);
    CHECK(tarvex_text_parse_udh(NULL, 0, ies, 4, &count, NULL) == TARVEX_EARG);

    /* An element above 255 octets, and two that together take above 255. */
    two[0].iei = 0x70;
    two[0].data = big;
    two[0].len = 256;
    CHECK(tarvex_text_build_udh(two, 1, out, sizeof out, &n) == TARVEX_EUDH);
    CHECK(strcmp(tarvex_strerror, "tarvex_text_build_udh: element 0 (0x70) has 256 octets, above 255") == 0);
    two[0].len = 200;
    two[1].iei = 0x71;
    two[1].data = big;
    two[1].len = 60;
    CHECK(tarvex_text_build_udh(two, 2, out, sizeof out, &n) == TARVEX_EUDH);
    CHECK(strcmp(tarvex_strerror, "tarvex_text_build_udh: the elements take 264 octets, above 255") == 0);
    two[1].data = NULL;
    CHECK(tarvex_text_build_udh(two, 2, out, sizeof out, &n) == TARVEX_EARG);
}

int main(void)
{
    struct tarvex_memory_functions mf = {count_malloc, count_realloc, count_free};
    tarvex_set_memory_functions(&mf);
    conversions();
    split_and_join();
    receipts();
    headers();
    CHECK(live_blocks == 0);
    return c_checks_end();
}
