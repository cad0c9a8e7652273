/* The record faults that both the encoder and the decoder find, written once
 * so that both passes name the same field at the same octet with the same
 * text. The offset is always that of the field named: a count or length
 * field stands right before what it counts (sm_length before short_message,
 * number_of_dests before dest_addr_def, no_unsuccess before unsuccess_smes),
 * and a TLV length two octets before its value. */
#ifndef TARVEX_CODEC_FAULTS_H
#define TARVEX_CODEC_FAULTS_H

#include <cstddef>
#include <cstdint>

#include "codec_status.h"

namespace tarvex {

[[gnu::cold, gnu::noinline]] inline bool fault_no_nul(Status &st, Place at,
                                                      const char *field, long offset,
                                                      size_t width)
{
    return fail(st, at, TARVEX_ECSTR, field, offset, "no NUL within %zu octets", width);
}

// sm_length above the width of short_message.
[[gnu::cold, gnu::noinline]] inline bool fault_octets_length(Status &st, Place at,
                                                             const char *len_field,
                                                             long len_offset, unsigned len,
                                                             size_t width)
{
    return fail(st, at, TARVEX_ESMLEN, len_field, len_offset, "length %u above %zu", len,
                width);
}

// A TLV length above what the value can hold.
[[gnu::cold, gnu::noinline]] inline bool fault_tlv_length(Status &st, Place at,
                                                          long len_offset, unsigned len,
                                                          size_t max)
{
    return fail(st, at, TARVEX_ETLVLEN, "length", len_offset, "length %u above %zu", len, max);
}

[[gnu::cold, gnu::noinline]] inline bool fault_dest_flag(Status &st, Place at,
                                                         const char *field, long offset,
                                                         unsigned flag)
{
    return fail(st, at, TARVEX_EDESTFLAG, field, offset,
                "dest_flag %u is neither 1 (SME address) nor 2 (distribution list)", flag);
}

} // namespace tarvex

#endif
