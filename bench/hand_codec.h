// A submit_sm codec written by hand for the benchmark alone: the two
// optional parameters that the benchmark's message carries sit in fixed
// fields instead of a list, and every field is a fixed big-endian store or a
// bounded copy. It checks what a real codec of this one PDU must check, so
// its time is the floor that the generic codec is measured against.
#ifndef TARVEX_BENCH_HAND_CODEC_H
#define TARVEX_BENCH_HAND_CODEC_H

#include <cstddef>
#include <cstdint>

#include "tarvex_structs.h"

namespace bench {

struct HandSubmitSm {
    submit_sm_t body;                // header and mandatory fields; its tlv unused
    bool has_user_message_reference; // TLV 0x0204
    uint16_t user_message_reference;
    uint16_t payload_length;         // TLV 0x0424, absent when 0
    uint8_t payload[1024];
};

// Writes the PDU into `buf`; returns its length, or 0 when a text has no NUL
// within its field, sm_length is above 254, or `size` is too small.
size_t hand_encode(const HandSubmitSm &m, uint8_t *buf, size_t size);

// Reads a submit_sm of `len` octets; returns false on a framing error, a
// field past the end, a text without NUL within its width, sm_length above
// 254, or a malformed TLV. Other TLVs are checked and skipped.
bool hand_decode(const uint8_t *buf, size_t len, HandSubmitSm &m);

} // namespace bench

#endif
