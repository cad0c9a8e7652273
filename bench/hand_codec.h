// A submit_sm codec written by hand for the benchmark alone: the two
// optional parameters that the benchmark's message carries sit in fixed
// fields instead of a list, and every field is a fixed big-endian store or a
// bounded copy. It checks what a real codec of this one PDU must check, so
// its time is the floor that the generic codec is measured against.
#ifndef TARVEX_BENCH_HAND_CODEC_H
#define TARVEX_BENCH_HAND_CODEC_H

#include <cstddef>
#include <cstdint>
#include <string_view>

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

// The same PDU decoded by hand without a copy: what a view of it must note,
// each text found by a word-at-a-time NUL search where it stands. The
// floor for a view decoder, as hand_decode is for a copying one.
struct HandSubmitSmView {
    uint32_t command_length, command_id, command_status, sequence_number;
    std::string_view service_type, source_addr, destination_addr, schedule_delivery_time,
        validity_period;
    uint8_t source_addr_ton, source_addr_npi, dest_addr_ton, dest_addr_npi, esm_class,
        protocol_id, priority_flag, registered_delivery, replace_if_present_flag, data_coding,
        sm_default_msg_id, sm_length;
    const uint8_t *short_message;
    const uint8_t *tlvs; // the first TLV; tlv_count of them to the end
    unsigned tlv_count;
};

// The checks of hand_decode; TLVs are checked and counted.
bool hand_view_decode(const uint8_t *buf, size_t len, HandSubmitSmView &v);

} // namespace bench

#endif
