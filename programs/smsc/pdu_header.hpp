// The header fields of a whole PDU that the simulator has at hand (one it
// framed or encoded itself): command_length, command_id, command_status and
// sequence_number at octets 0, 4, 8 and 12, big-endian.
#ifndef TARVEX_SMSC_PDU_HEADER_HPP
#define TARVEX_SMSC_PDU_HEADER_HPP

#include <cstddef>
#include <cstdint>
#include <span>

namespace tarvex::smsc {

enum class header_field : std::size_t { length = 0, id = 4, status = 8, sequence = 12 };

// The field of `pdu`, which holds at least the 16 octets of a header.
inline std::uint32_t header_u32(std::span<const std::uint8_t> pdu, header_field f)
{
    std::size_t at = static_cast<std::size_t>(f);
    return std::uint32_t{pdu[at]} << 24 | std::uint32_t{pdu[at + 1]} << 16 |
           std::uint32_t{pdu[at + 2]} << 8 | pdu[at + 3];
}

} // namespace tarvex::smsc

#endif
