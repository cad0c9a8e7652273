// The framer: command_length decides. A length that cannot start a PDU is
// checked against the first octets of protocols that are known to reach
// SMPP ports by mistake, so that the reason says what the peer speaks.
#include "frame.hpp"

#include "codec_reader.h"

namespace tarvex {

namespace {

constexpr std::size_t header_size = 16;

constexpr std::uint32_t word(char a, char b, char c, char d)
{
    return static_cast<std::uint32_t>(static_cast<std::uint8_t>(a)) << 24 |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(b)) << 16 |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(c)) << 8 |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(d));
}

struct signature {
    std::uint32_t value;
    std::uint32_t mask;
    std::string_view reason;
};

// Checked in order; the first that matches names the stream.
constexpr signature signatures[] = {
    {word('H', 'T', 'T', 'P'), 0xFFFFFFFFu,
     "command_length 0x48545450 is \"HTTP\": the peer sends an HTTP response"},
    {word('G', 'E', 'T', ' '), 0xFFFFFFFFu,
     "command_length 0x47455420 is \"GET \": the peer sends an HTTP request"},
    {word('P', 'O', 'S', 'T'), 0xFFFFFFFFu,
     "command_length 0x504F5354 is \"POST\": the peer sends an HTTP request"},
    {word('H', 'E', 'A', 'D'), 0xFFFFFFFFu,
     "command_length 0x48454144 is \"HEAD\": the peer sends an HTTP request"},
    {word('P', 'U', 'T', ' '), 0xFFFFFFFFu,
     "command_length 0x50555420 is \"PUT \": the peer sends an HTTP request"},
    {word('A', 'M', 'Q', 'P'), 0xFFFFFFFFu,
     "command_length 0x414D5150 is \"AMQP\": the peer speaks AMQP"},
    {word('S', 'S', 'H', '-'), 0xFFFFFFFFu,
     "command_length 0x5353482D is \"SSH-\": the peer speaks SSH"},
    {0x16030000u, 0xFFFF0000u,
     "command_length starts 0x16 0x03: a TLS handshake (the peer speaks TLS)"},
    {0x15030000u, 0xFFFF0000u,
     "command_length starts 0x15 0x03: a TLS alert (the peer speaks TLS)"},
    {0x03000000u, 0xFFFF0000u,
     "command_length starts 0x03 0x00: a TPKT header (the peer speaks RDP)"},
};

std::string_view unframable_reason(std::uint32_t length)
{
    for (const signature &s : signatures)
        if ((length & s.mask) == s.value)
            return s.reason;
    // A response's command_id (0x80000000 set, a small low part) where a
    // length belongs: the octets before it were not counted right.
    if ((length & 0xFFFFFE00u) == 0x80000000u)
        return "command_length has the form of a response's command_id: the stream lost its "
               "framing";
    if (length < header_size)
        return "command_length is below the 16-octet header";
    return "command_length is above the maximum PDU size";
}

} // namespace

frame_result frame(std::span<const std::uint8_t> octets, std::size_t max_length) noexcept
{
    std::size_t have = octets.size();
    if (have < 4)
        return {frame_status::incomplete, 0, header_size - have, 0, {}};
    std::uint32_t length = load32(octets.data());
    if (length < header_size || length > max_length)
        return {frame_status::unframable, 0, 0, length, unframable_reason(length)};
    if (have < length)
        return {frame_status::incomplete, 0, length - have, length, {}};
    return {frame_status::complete, length, 0, length, {}};
}

} // namespace tarvex
