// Framing: where one PDU of a TCP stream ends. frame() looks at the octets
// at the head of a stream and tells whether a whole PDU lies there (and its
// length), how many octets it still lacks, or why the stream cannot be
// framed at all. It reads command_length alone: a PDU it frames may still be
// malformed inside (decode() says so), and an unknown command_id is framed
// like any other. It is the one framer of the library; the session engine is
// built on it.
#ifndef TARVEX_FRAME_HPP
#define TARVEX_FRAME_HPP

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "tarvex_export.h"

namespace tarvex {

enum class frame_status {
    complete,   // a whole PDU of `length` octets starts the octets
    incomplete, // more octets are needed: at least `missing`
    unframable, // command_length cannot start a PDU: `reason` says why
};

struct frame_result {
    frame_status status;
    // The PDU's command_length when complete, else 0.
    std::size_t length;
    // When incomplete, the octets still missing, at least 1: exact once the
    // 4 octets of command_length are there, before that what the 16-octet
    // header still lacks. Else 0.
    std::size_t missing;
    // command_length as read; 0 while fewer than 4 octets are there.
    std::uint32_t command_length;
    // When unframable, why, naming what arrived where it can ("command_length
    // 0x48545450 is \"HTTP\": ..."); a static string. Else empty.
    std::string_view reason;
};

// The default and usual maximum PDU size: 64 KiB.
inline constexpr std::size_t default_max_pdu = 65536;

// Frames the PDU at the head of `octets`; a command_length below 16 or above
// `max_length` is unframable. Reads only the first 4 octets.
TARVEX_EXTERN frame_result frame(std::span<const std::uint8_t> octets,
                                 std::size_t max_length = default_max_pdu) noexcept;

} // namespace tarvex

#endif
