/* The codec calls behind the C API, for any caller that keeps its own
 * Status (the C API passes the calling thread's). `call` is the name that
 * opens every error text. Each returns 0, or the error number recorded in
 * `st`; the error numbers of each are listed at its C API call. */
#ifndef TARVEX_CODEC_CORE_H
#define TARVEX_CODEC_CORE_H

#include <cstdint>

#include "codec_status.h"

namespace tarvex {

// Decodes the `len`-octet PDU at `buf` into the zeroed record `rec`, of the
// type `*want` (null: the type that octets 4 to 7 name).
int unpack_record(Status &st, const char *call, const uint32_t *want, void *rec,
                  const uint8_t *buf, int len);

// Decodes the optional parameters of the PDU at `buf`, of any type, into
// the empty list `*list`: the body is decoded with every check first.
int unpack_tlvs(Status &st, const char *call, const uint8_t *buf, int len, tlv_t **list);

// Encodes the record `rec` of type `id` into at most `size` octets of
// `buf`; `*len` receives the octets written (0 after a failure).
int pack_record(Status &st, const char *call, uint32_t id, uint8_t *buf, int size, int *len,
                void *rec);
// The same with the same checks, quietly: non-zero on a failure, whose text
// is left for pack_record to write (codec_runs.h).
int pack_record_quiet(uint32_t id, uint8_t *buf, int size, int *len, void *rec);
// The same for a caller that knows the record type's place in pdus.def:
// quiet_packers[place](buf, size, len, rec), without a dispatch on the id,
// for a record whose command_id is that type's (the caller checks), buf,
// len and rec not null, size not negative.
using quiet_packer = int (*)(uint8_t *buf, int size, int *len, void *rec);
// The PDU types of pdus.def: the size of each table by place.
inline constexpr unsigned pdu_type_count = 0
#define TVX_PDU(name, constant, id) +1
#include "def_frame/pdus.def"
    ;
extern const quiet_packer quiet_packers[pdu_type_count];

// Writes the text of the record `rec` of type `id` into `size` octets of
// `text`, an empty text after a failure.
int dump_record(Status &st, const char *call, uint32_t id, uint8_t *text, int size, void *rec);

} // namespace tarvex

#endif
