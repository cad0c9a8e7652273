/* libtarvex text helpers for C: message text in the character sets of SMS
 * (GSM 03.38 with its extension table, UCS-2 / UTF-16BE, Latin-1, IA5),
 * long messages split into submit_sm parts and reassembled from deliver_sm
 * or data_sm parts, and delivery receipts read and written. The C++ form of
 * the same operations is <tarvex/text.hpp>.
 *
 * Texts are UTF-8, given with their length in octets (no NUL needed). Every
 * call returns 0 on success; on failure it returns non-zero with an error
 * number in tarvex_errno (enum tarvex_error or enum tarvex_text_error) and a
 * text in tarvex_strerror that names the call and, for a character, its
 * octet offset and its number in the text. */
#ifndef TARVEX_TEXT_H
#define TARVEX_TEXT_H

#include <stddef.h>
#include <stdint.h>

#include "tarvex_structs.h"

TARVEX_BEGIN_DECLS

/* Error numbers of the text helpers, beside those of enum tarvex_error
 * (TARVEX_EARG, TARVEX_ENOSPC, TARVEX_ENOMEM, TARVEX_ETLVLEN). */
enum tarvex_text_error {
    TARVEX_EUTF8 = 64, /* the text is not UTF-8 */
    TARVEX_EUNMAPPED,  /* a character that the character set cannot carry */
    TARVEX_ECHARSET,   /* octets that the character set does not define, or a
                          data_coding that carries no text */
    TARVEX_EUDH,       /* a user data header that runs past its octets, or one
                          too long to build */
    TARVEX_EPARTS      /* a text needing more than 255 parts, or a
                          message_payload above 65535 octets */
};

/* Flags of the conversions. */
#define TARVEX_TEXT_PACKED 0x01  /* GSM 03.38 septets packed 7-bit, not one an octet */
#define TARVEX_TEXT_REPLACE 0x02 /* replace what cannot be converted ('?' in SMS
                                    character sets, U+FFFD in UTF-8) */

/* ---- Character sets ---------------------------------------------------- */

/* UTF-8 to GSM 03.38 (an extension character as 0x1B and its septet), one
 * septet an octet, or packed with TARVEX_TEXT_PACKED. `*out_len` receives the
 * octets written; nothing is written past `size`. */
TARVEX_EXTERN int tarvex_text_to_gsm7(const char *utf8, size_t len, int flags, uint8_t *out,
                                      size_t size, size_t *out_len);
/* GSM 03.38 to UTF-8. The text is NUL-terminated: `size` has room for the
 * NUL, which `*out_len` does not count. */
TARVEX_EXTERN int tarvex_text_from_gsm7(const uint8_t *in, size_t len, int flags, char *out,
                                        size_t size, size_t *out_len);
/* UTF-8 to UCS-2 (UTF-16BE: a character above U+FFFF as a surrogate pair). */
TARVEX_EXTERN int tarvex_text_to_ucs2(const char *utf8, size_t len, uint8_t *out, size_t size,
                                      size_t *out_len);
/* UCS-2 / UTF-16BE to UTF-8, NUL-terminated as above. */
TARVEX_EXTERN int tarvex_text_from_ucs2(const uint8_t *in, size_t len, int flags, char *out,
                                        size_t size, size_t *out_len);
/* The same by data_coding: 0x00 GSM 03.38, 0x01 IA5, 0x03 Latin-1,
 * 0x08 UCS-2 (and 0xF0 to 0xFF with bit 2 clear: GSM 03.38). */
TARVEX_EXTERN int tarvex_text_encode(uint8_t data_coding, const char *utf8, size_t len,
                                     int flags, uint8_t *out, size_t size, size_t *out_len);
TARVEX_EXTERN int tarvex_text_decode(uint8_t data_coding, const uint8_t *in, size_t len,
                                     int flags, char *out, size_t size, size_t *out_len);
/* Whether the text has a GSM 03.38 form (`*fits` 1 or 0) and how many septets
 * it takes (an extension character counts two); fails on a text that is not
 * UTF-8. */
TARVEX_EXTERN int tarvex_text_fits_gsm7(const char *utf8, size_t len, int *fits,
                                        size_t *septets);
/* The data_coding for a text: 0x00 (GSM 03.38) when it fits, else 0x08. */
TARVEX_EXTERN int tarvex_text_data_coding(const char *utf8, size_t len,
                                          uint8_t *data_coding);

/* ---- Long messages ----------------------------------------------------- */

/* How the parts of a long message travel. */
enum tarvex_concat {
    TARVEX_CONCAT_UDH8,   /* a concatenation UDH with an 8-bit reference (esm_class 0x40) */
    TARVEX_CONCAT_UDH16,  /* the same with a 16-bit reference */
    TARVEX_CONCAT_SAR,    /* the sar_msg_ref_num, sar_total_segments and
                             sar_segment_seqnum parameters */
    TARVEX_CONCAT_PAYLOAD /* the whole text in one message_payload */
};

struct tarvex_split_options {
    int data_coding;    /* -1: GSM 03.38 when the text fits, else UCS-2; or
                           0x00, 0x01, 0x03, 0x08 */
    int concat;         /* enum tarvex_concat */
    uint16_t reference; /* the message's reference (8-bit: its low octet) */
    int flags;          /* TARVEX_TEXT_PACKED, TARVEX_TEXT_REPLACE */
};

typedef struct tarvex_text_parts tarvex_text_parts;

/* Splits a text into parts of at most 160 septets (153 after a UDH with an
 * 8-bit reference), 70 UCS-2 units (67), or 140 octets (134), never inside
 * an escape sequence or a surrogate pair (sar_* parts leave room for the UDH
 * the SMSC adds: one septet or unit less for a reference above 255); a text
 * that fits one message is one part without concatenation. `opt` null: the defaults (data_coding -1,
 * TARVEX_CONCAT_UDH8, reference 0, no flags). `*parts` receives the parts,
 * freed with tarvex_text_parts_free. */
TARVEX_EXTERN int tarvex_text_split(const char *utf8, size_t len,
                                    const struct tarvex_split_options *opt,
                                    tarvex_text_parts **parts);
/* The number of parts, 1 to 255. */
TARVEX_EXTERN int tarvex_text_parts_count(const tarvex_text_parts *parts);
/* Puts part `index` (from 0) into `sm`: data_coding, the UDH indicator 0x40
 * of esm_class (its other bits kept), sm_length and short_message, and
 * appends the sar_* or message_payload parameter to sm->tlv (destroy it with
 * destroy_tlv). A message_payload above 1024 octets, more than a record's
 * parameter holds, fails with TARVEX_ETLVLEN. */
TARVEX_EXTERN int tarvex_text_fill_submit_sm(const tarvex_text_parts *parts, int index,
                                             submit_sm_t *sm);
TARVEX_EXTERN void tarvex_text_parts_free(tarvex_text_parts *parts);

/* ---- Reassembly -------------------------------------------------------- */

typedef struct tarvex_reassembler tarvex_reassembler;

enum tarvex_reassembly_event {
    TARVEX_REASSEMBLY_COMPLETE,  /* every part is in (or the message was whole) */
    TARVEX_REASSEMBLY_DUPLICATE, /* a part already held: dropped */
    TARVEX_REASSEMBLY_EXPIRED,   /* released incomplete after the timeout */
    TARVEX_REASSEMBLY_EVICTED    /* released incomplete, the oldest, to stay in
                                    the limits */
};

struct tarvex_reassembly_limits {
    uint64_t timeout_ms; /* an incomplete message is released this long after
                            its first part */
    size_t max_messages; /* open messages held at most */
    size_t max_octets;   /* octets of user data held at most */
    int flags;           /* TARVEX_TEXT_PACKED: GSM 03.38 parts arrive packed */
};

/* A message handed to the caller: pointers valid during the callback only.
 * `data` is the user data of the parts in order without their UDHs (for an
 * incomplete message, of the parts that came); `missing` lists the segment
 * numbers that did not. */
struct tarvex_reassembled {
    int event; /* enum tarvex_reassembly_event */
    const char *source_addr;
    const char *destination_addr;
    uint8_t data_coding;
    uint16_t reference;
    uint8_t total;
    const uint8_t *data;
    size_t len;
    const uint8_t *missing;
    size_t missing_count;
};
typedef void (*tarvex_reassembly_fn)(void *ctx, const struct tarvex_reassembled *msg);

/* A reassembler with its limits (null: 120 s, 1024 messages, 1 MiB). A part
 * that comes again after its message completed is dropped as a duplicate
 * while the message is among the last 1024 completed within the timeout.
 * Returns null with tarvex_errno set when out of memory or a limit is 0. The clock is
 * the caller's: each call passes the time now in milliseconds on any
 * monotonic scale. One reassembler is used by one thread at a time. */
TARVEX_EXTERN tarvex_reassembler *tarvex_reassembler_new(
    const struct tarvex_reassembly_limits *limits);
/* Offers one part; calls `fn` for each message it completes, drops as a
 * duplicate, or releases (messages past their time first). Fails on a UDH
 * that runs past its octets. */
TARVEX_EXTERN int tarvex_reassembler_add_deliver_sm(tarvex_reassembler *r,
                                                    const deliver_sm_t *sm, uint64_t now_ms,
                                                    tarvex_reassembly_fn fn, void *ctx);
TARVEX_EXTERN int tarvex_reassembler_add_data_sm(tarvex_reassembler *r, const data_sm_t *sm,
                                                 uint64_t now_ms, tarvex_reassembly_fn fn,
                                                 void *ctx);
/* Releases the messages past their time. */
TARVEX_EXTERN int tarvex_reassembler_expire(tarvex_reassembler *r, uint64_t now_ms,
                                            tarvex_reassembly_fn fn, void *ctx);
TARVEX_EXTERN void tarvex_reassembler_free(tarvex_reassembler *r);

/* ---- User data headers ------------------------------------------------ */

/* One information element of a user data header (3GPP TS 23.040
 * 9.2.3.24): its identifier and its octets. A parsed element points into the
 * user data it was read from. */
struct tarvex_udh_ie {
    uint8_t iei;         /* 0x00 concatenation (8-bit reference), 0x05
                            application ports (16-bit), 0x08 concatenation
                            (16-bit reference), ... */
    const uint8_t *data; /* `len` octets (null allowed when `len` is 0) */
    size_t len;
};

/* Parses the header at the start of the user data `ud` (`len` octets, the
 * first of them UDHL): `*udh_len` receives its octets with UDHL (the text
 * begins there), `*count` its elements, of which the first `max_ies` go into
 * `ies` in order. Fails with TARVEX_EUDH when the header or an element runs
 * past its octets (`*count` and `*udh_len` 0), and with TARVEX_ENOSPC when the
 * header has more than `max_ies` elements (`*count` says how many). */
TARVEX_EXTERN int tarvex_text_parse_udh(const uint8_t *ud, size_t len, struct tarvex_udh_ie *ies,
                                        size_t max_ies, size_t *count, size_t *udh_len);
/* Writes UDHL and the `count` elements to `out`; `*out_len` receives the
 * octets. Fails with TARVEX_EUDH when an element has more than 255 octets or
 * the elements take more than 255, TARVEX_ENOSPC when `size` is too small. */
TARVEX_EXTERN int tarvex_text_build_udh(const struct tarvex_udh_ie *ies, size_t count,
                                        uint8_t *out, size_t size, size_t *out_len);

/* ---- Delivery receipts ------------------------------------------------- */

/* A part of a text: `ptr` null when absent. */
struct tarvex_text_span {
    const char *ptr;
    size_t len;
};

#define TARVEX_RECEIPT_ID_MISMATCH 0x01    /* id differs from receipted_message_id */
#define TARVEX_RECEIPT_STATE_MISMATCH 0x02 /* stat differs from message_state */

/* The fields of a receipt as they stand in its text (spans into it), the two
 * parameters when the PDU carries them, and the values to use. */
struct tarvex_receipt {
    struct tarvex_text_span id, sub, dlvrd, submit_date, done_date, stat, err, text;
    struct tarvex_text_span receipted_message_id; /* parameter 0x001E */
    int message_state_param;                      /* parameter 0x0427, -1: absent */
    struct tarvex_text_span message_id; /* receipted_message_id, else id */
    int state;    /* message_state: the parameter, else stat; -1: unknown */
    int mismatch; /* TARVEX_RECEIPT_ID_MISMATCH, TARVEX_RECEIPT_STATE_MISMATCH */
};

/* Reads `id:… sub:… dlvrd:… submit date:… done date:… stat:… err:… text:…`
 * with the fields in any order and any case (`submit_date` or `submitdate`
 * for `submit date`, a stat word in quotes); `text` runs to the end, or to
 * the key of a field not yet read that follows it after white space. An
 * absent field is a null span. Fails with TARVEX_ECHARSET only when the text
 * holds none of the fields. */
TARVEX_EXTERN int tarvex_parse_receipt(const char *text, size_t len, struct tarvex_receipt *r);
/* The same for the short_message (or message_payload) of a deliver_sm, with
 * its receipted_message_id and message_state parameters preferred; the spans
 * point into the record and hold its octets as they are. SMSCs write
 * receipts in ASCII, also under data_coding 0 (GSM 03.38, where `_ @ $ [ ]
 * { } \ ^ ~ |` and NUL are other octets), so the text is read as ASCII there,
 * as by the C++ parse_receipt. A UCS-2 receipt fails with TARVEX_ECHARSET:
 * decode it with tarvex_text_decode and parse the text. */
TARVEX_EXTERN int tarvex_parse_receipt_deliver_sm(const deliver_sm_t *sm,
                                                  struct tarvex_receipt *r);
/* Writes the fields present in `r` as a receipt text in the customary order
 * (text cut to its first 20 characters), NUL-terminated. */
TARVEX_EXTERN int tarvex_build_receipt(const struct tarvex_receipt *r, char *out, size_t size,
                                       size_t *out_len);

TARVEX_END_DECLS

#endif
