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

/* Error numbers left in tarvex_errno by a failed call. */
enum tarvex_error {
    TARVEX_OK = 0,
    TARVEX_EARG,      /* a null pointer or negative size from the caller */
    TARVEX_ENOSPC,    /* the output does not fit the caller's buffer */
    TARVEX_ECMDID,    /* command_id is not one of the 27 PDUs */
    TARVEX_EMISMATCH, /* command_id differs from the type asked for */
    TARVEX_ELENGTH,   /* command_length below 16 or not the PDU's size */
    TARVEX_ETRUNC,    /* a field runs past the end of the PDU */
    TARVEX_ECSTR,     /* a C-Octet String has no NUL within its width */
    TARVEX_ESMLEN,    /* sm_length above 254 */
    TARVEX_ECOUNT,    /* a list count disagrees with its list or the bytes */
    TARVEX_EDESTFLAG, /* a destination's dest_flag is neither 1 nor 2 */
    TARVEX_ETLVLEN,   /* a TLV length above 1024, or wrong for an integer tag */
    TARVEX_ENOMEM     /* the allocator returned no memory */
};

/* Number and text of the last failure of a call made by this thread: each
 * thread has its own three, so that no call of one thread changes what
 * another reads. Read them right after the call. After a success the number
 * is 0 and the text is empty, or holds warnings, one a line (such as
 * optional parameters skipped because the record has no list for them).
 * ptrerror marks where the next text is appended: null until the thread's
 * first call, then within tarvex_strerror. */
#ifdef __cplusplus
#define TARVEX_THREAD_LOCAL thread_local
#else
#define TARVEX_THREAD_LOCAL _Thread_local
#endif
TARVEX_EXTERN extern TARVEX_THREAD_LOCAL int tarvex_errno;
TARVEX_EXTERN extern TARVEX_THREAD_LOCAL char tarvex_strerror[2048];
TARVEX_EXTERN extern TARVEX_THREAD_LOCAL char *ptrerror;

/* Encodes the record `rec` of type `id` into at most `size` octets of
 * `buf`, command_length worked out; `*len` receives the octets written.
 * Returns 0, or non-zero with nothing written past `size`. */
TARVEX_EXTERN int tarvex_pack(uint32_t id, uint8_t *buf, int size, int *len,
                              void *rec);
/* The same, with the type taken from the record's command_id. */
TARVEX_EXTERN int tarvex_pack2(uint8_t *buf, int size, int *len, void *rec);
/* Decodes the `len`-octet PDU in `buf`, which must be of type `id`, into
 * the zeroed record `rec`; list nodes are new allocations that the caller
 * frees with the destroy operations, also after a failure. Reads nothing
 * past `len` and writes nothing past a field. */
TARVEX_EXTERN int tarvex_unpack(uint32_t id, void *rec, const uint8_t *buf,
                                int len);
/* The same, with the type taken from octets 4 to 7 of the PDU. */
TARVEX_EXTERN int tarvex_unpack2(void *rec, const uint8_t *buf, int len);
/* Writes a NUL-terminated text of every field and list node of the record
 * of type `id` into `text`; fails, leaving an empty text, when it does not
 * fit `size` octets. */
TARVEX_EXTERN int tarvex_dumpPdu(uint32_t id, uint8_t *text, int size,
                                 void *rec);
/* The same, with the type taken from the record's command_id. */
TARVEX_EXTERN int tarvex_dumpPdu2(uint8_t *text, int size, void *rec);
/* Hex dump of `srcL` octets of `src`, 16 a line with a character column.
 * A text that would not fit `destL` is shortened to the lines that fit and
 * one line saying how many octets were not shown. */
TARVEX_EXTERN int tarvex_dumpBuf(uint8_t *dest, int destL, uint8_t *src,
                                 int srcL);

TARVEX_END_DECLS

#endif
