// Framing a stream of SMPP v3.4 PDUs (a captured TCP stream, or the bytes
// of many hex dumps one after the other) by the command_length of each.
#ifndef TARVEX_APPS_PDU_FRAMES_H
#define TARVEX_APPS_PDU_FRAMES_H

#include <cstddef>
#include <cstdint>

#include "wire_be32.h" // header_octets

// The largest PDU that pduview takes, whether alone or in a stream: its
// capture buffer of 2048 octets, more than any PDU that the records can
// hold in practice, small enough that a wrong length cannot make it read
// far into what follows.
constexpr uint32_t max_pdu_octets = 2048;

struct pdu_frame {
    enum kind_t {
        whole,      // `length` octets, the PDU's command_length
        partial,    // the stream ends within the PDU: `length` octets are there
        bad_length, // command_length outside header_octets to max_pdu_octets
    } kind;
    size_t offset;           // where the PDU begins in the stream
    size_t length;           // octets of it in the stream
    uint32_t command_length; // 0 when fewer than its 4 octets are there
};

// The PDU that begins at `offset` (below `size`) of the `size` octets at
// `data`.
pdu_frame next_frame(const uint8_t *data, size_t size, size_t offset);

#endif
