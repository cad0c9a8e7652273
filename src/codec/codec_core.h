/* The codec calls behind the C API, for any caller that keeps its own
 * Status (the C API passes the calling thread's). `call` is the name that
 * opens every error text. Each returns 0, or the error number recorded in
 * `st`; the error numbers of each are listed at its C API call. */
#ifndef TARVEX_CODEC_CORE_H
#define TARVEX_CODEC_CORE_H

#include <cstddef>
#include <cstdint>

#include "codec_status.h"

namespace tarvex {

namespace detail {
class view_base;
}

// Decodes the `len`-octet PDU at `buf` into the zeroed record `rec`, of the
// type `*want` (null: the type that octets 4 to 7 name).
int unpack_record(Status &st, const char *call, const uint32_t *want, void *rec,
                  const uint8_t *buf, int len);

// Encodes the record `rec` of type `id` into at most `size` octets of
// `buf`; `*len` receives the octets written (0 after a failure).
int pack_record(Status &st, const char *call, uint32_t id, uint8_t *buf, int size, int *len,
                void *rec);

// Writes the text of the record `rec` of type `id` into `size` octets of
// `text`, an empty text after a failure.
int dump_record(Status &st, const char *call, uint32_t id, uint8_t *text, int size, void *rec);

// The same text of the view (tarvex/views.hpp) of PDU type `id`, its
// optional parameters after its fields, into `size` octets of `text`.
int dump_view(Status &st, const char *call, uint32_t id, const detail::view_base &view,
              char *text, size_t size);

} // namespace tarvex

#endif
