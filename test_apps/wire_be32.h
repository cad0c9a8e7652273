// The 32-bit big-endian integers of the SMPP v3.4 header (command_length,
// command_id, command_status, sequence_number), read outside the library.
#ifndef TARVEX_APPS_WIRE_BE32_H
#define TARVEX_APPS_WIRE_BE32_H

#include <cstdint>

// The SMPP v3.4 header: four of them, the smallest PDU.
constexpr uint32_t header_octets = 16;

// The four octets at `p`, most significant first.
inline uint32_t load_be32(const uint8_t *p)
{
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
           static_cast<uint32_t>(p[2]) << 8 | static_cast<uint32_t>(p[3]);
}

#endif
