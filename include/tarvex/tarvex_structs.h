/* libtarvex: records of the 27 SMPP v3.4 PDUs and of their list nodes, the
 * command_id constants, the error numbers and globals, and the codec
 * operations. Every record and node is declared from its field list in
 * def_frame/; this header compiles as C11 and as C++. */
#ifndef TARVEX_STRUCTS_H
#define TARVEX_STRUCTS_H

#include <stdint.h>

#include "tarvex_export.h"

TARVEX_BEGIN_DECLS

/* Type names first, so that a node can point to a node of its own type. */
#define TVX_NODE(name) typedef struct name##_t name##_t;
#include "def_frame/nodes.def"
#define TVX_PDU(name, constant, id) typedef struct name##_t name##_t;
#include "def_frame/pdus.def"

/* Command identifiers of SMPP v3.4. Some exceed INT_MAX: in C++ the enum has
 * uint32_t as its type. ISO C11 allows only int values for enumerators; gcc
 * and clang accept larger ones as an extension (giving the enum an unsigned
 * type), which __extension__ marks so that -Wpedantic stays quiet. */
#ifdef __cplusplus
enum tarvex_command_id : uint32_t {
#else
__extension__ enum tarvex_command_id {
#endif
#define TVX_PDU(name, constant, id) constant = id##u,
#include "def_frame/pdus.def"
};

/* The records and nodes, each from its field lists. */
#include "tarvex_record_fields.inc"
#define TVX_NODE(name) struct name##_t {
#define TVX_NODE_END(name) };
#include "def_frame/nodes.def"
#include "tarvex_record_fields.inc"
#define TVX_PDU(name, constant, id) struct name##_t {
#define TVX_PDU_END(name) };
#include "def_frame/pdus.def"

/* Room for a record of any of the 27 types, as one member each, named
 * after the PDU (rec.submit_sm, rec.generic_nack, ...); every member begins
 * with the four header fields. tarvex_unpack2 writes the record type that
 * octets 4 to 7 of the PDU name, which the caller cannot know beforehand:
 * decode into one of these unless only one type can come. */
typedef union tarvex_any_record {
#define TVX_PDU(name, constant, id) name##_t name;
#include "def_frame/pdus.def"
} tarvex_any_record;

/* Error numbers left in tarvex_errno by a failed call. */
enum tarvex_error {
    TARVEX_OK = 0,
    TARVEX_EARG,      /* a null pointer or negative size from the caller, or a
                         record to decode into whose lists hold nodes */
    TARVEX_ENOSPC,    /* the output does not fit the caller's buffer */
    TARVEX_ECMDID,    /* command_id is not one of the 27 PDUs */
    TARVEX_EMISMATCH, /* command_id differs from the type asked for */
    TARVEX_ELENGTH,   /* command_length below 16 or not the PDU's size */
    TARVEX_ETRUNC,    /* a field runs past the end of the PDU */
    TARVEX_ECSTR,     /* a C-Octet String has no NUL within its width */
    TARVEX_ESMLEN,    /* sm_length above 254 */
    TARVEX_ECOUNT,    /* a list count disagrees with its list or the bytes, or
                         a PDU would make more than 512 list nodes */
    TARVEX_EDESTFLAG, /* a destination's dest_flag is neither 1 nor 2 */
    TARVEX_ETLVLEN,   /* a TLV length above 1024 */
    TARVEX_ENOMEM     /* the allocator returned no memory */
};

/* Number and text of the last failure of a call made by this thread: each
 * thread has its own three, so that no call of one thread changes what
 * another reads. Read them right after the call. After a success the number
 * is 0 and the text is empty, or holds warnings, one a line (optional
 * parameters skipped because the record has no list for them, an integer
 * parameter of an unusual length kept as octets). ptrerror marks where the
 * next text is appended: null until the thread's first call, then within
 * tarvex_strerror. The records and lists a call works on are the caller's:
 * one record may be used by one thread at a time. */
#ifdef __cplusplus
#define TARVEX_THREAD_LOCAL thread_local
#else
#define TARVEX_THREAD_LOCAL _Thread_local
#endif
TARVEX_EXTERN extern TARVEX_THREAD_LOCAL int tarvex_errno;
TARVEX_EXTERN extern TARVEX_THREAD_LOCAL char tarvex_strerror[2048];
TARVEX_EXTERN extern TARVEX_THREAD_LOCAL char *ptrerror;

/* Every call below returns 0 on success, else the error number that it
 * leaves in tarvex_errno, with a text in tarvex_strerror that names the
 * call, the PDU, the field and its octet offset. */

/* Encodes the record `rec` of type `id` into at most `size` octets of
 * `buf`, command_length worked out; `*len` receives the octets written (0
 * after a failure). A bind_transmitter_resp, bind_receiver_resp,
 * bind_transceiver_resp or submit_sm_resp with a non-zero command_status is
 * the header alone (16 octets), as SMPP v3.4 has it; an integer parameter
 * of a length other than 1, 2 or 4 goes out as its octets.
 * Errors: TARVEX_EARG (null buf, len or rec, negative size), TARVEX_ECMDID,
 * TARVEX_EMISMATCH (rec's command_id is not `id`), TARVEX_ENOSPC,
 * TARVEX_ECSTR, TARVEX_ESMLEN, TARVEX_ECOUNT (number_of_dests or
 * no_unsuccess differs from its list), TARVEX_EDESTFLAG, TARVEX_ETLVLEN.
 * Nothing is written past `size`. */
TARVEX_EXTERN int tarvex_pack(uint32_t id, uint8_t *buf, int size, int *len,
                              void *rec);
/* The same, with the type taken from the record's command_id; the same
 * errors but TARVEX_EMISMATCH. */
TARVEX_EXTERN int tarvex_pack2(uint8_t *buf, int size, int *len, void *rec);
/* Decodes the `len`-octet PDU in `buf`, which must be of type `id`, into
 * the zeroed record `rec`, whose lists must be empty: decoding into a record
 * that holds list nodes is refused, since it would append to them (free
 * them with tarvex_destroy_lists first). List nodes are new allocations that
 * the caller frees (tarvex_destroy_lists or the destroy operations), also
 * after a failure: the nodes made before it stay linked to the record.
 * Reads nothing past `len` and writes nothing past a field. A standard
 * integer parameter whose length is not 1, 2 or 4 is kept as its octets in
 * value.octet, with a warning in the text. One decode makes at most 512 list
 * nodes, far more than any real PDU needs.
 * Errors: TARVEX_EARG (null rec or buf, negative len, lists not empty),
 * TARVEX_ELENGTH (fewer than 16 octets, command_length not `len`),
 * TARVEX_ECMDID, TARVEX_EMISMATCH (the PDU is not of type `id`),
 * TARVEX_ETRUNC, TARVEX_ECSTR, TARVEX_ESMLEN, TARVEX_ECOUNT (a count asks
 * for more entries than the octets hold; more than 512 list nodes),
 * TARVEX_EDESTFLAG, TARVEX_ETLVLEN, TARVEX_ENOMEM. */
TARVEX_EXTERN int tarvex_unpack(uint32_t id, void *rec, const uint8_t *buf,
                                int len);
/* The same, with the type taken from octets 4 to 7 of the PDU. `rec` must
 * have room for the record of that type, whichever it is: a
 * tarvex_any_record has room for all of them. The same errors but
 * TARVEX_EMISMATCH. */
TARVEX_EXTERN int tarvex_unpack2(void *rec, const uint8_t *buf, int len);
/* Decodes the optional parameters of a PDU of any of the 27 types, after
 * its body, into the empty list `*list`, with every check of tarvex_unpack
 * on the body and on them. This is how to read the TLVs of a PDU whose
 * record has no list for them, such as the delivery_failure_reason and
 * network_error_code of a data_sm_resp. The caller frees the list with
 * destroy_tlv, also after a failure.
 * Errors: those of tarvex_unpack2, TARVEX_EARG also when `*list` is not
 * null. */
TARVEX_EXTERN int tarvex_unpack_tlvs(const uint8_t *buf, int len,
                                     tlv_t **list);
/* Writes a NUL-terminated text of every field and list node of the record
 * of type `id` into `text`; fails, leaving an empty text, when it does not
 * fit `size` octets.
 * Errors: TARVEX_EARG (null text or rec, size not above 0), TARVEX_ECMDID,
 * TARVEX_ENOSPC. */
TARVEX_EXTERN int tarvex_dumpPdu(uint32_t id, uint8_t *text, int size,
                                 void *rec);
/* The same, with the type taken from the record's command_id; the same
 * errors. */
TARVEX_EXTERN int tarvex_dumpPdu2(uint8_t *text, int size, void *rec);
/* Hex dump of `srcL` octets of `src`, 16 a line with a character column.
 * A text that would not fit `destL` is shortened to the lines that fit and
 * one line saying how many octets were not shown. Sets every octet of
 * tarvex_strerror to NUL first.
 * Errors: TARVEX_EARG (null dest, null src with srcL above 0, destL not
 * above 0, negative srcL), TARVEX_ENOSPC (not even the notice fits). */
TARVEX_EXTERN int tarvex_dumpBuf(uint8_t *dest, int destL, uint8_t *src,
                                 int srcL);

TARVEX_END_DECLS

#endif
