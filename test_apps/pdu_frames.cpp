#include "pdu_frames.h"

#include "wire_be32.h"

pdu_frame next_frame(const uint8_t *data, size_t size, size_t offset)
{
    size_t left = size - offset;
    if (left < 4)
        return {pdu_frame::partial, offset, left, 0};
    uint32_t length = load_be32(data + offset);
    if (length < header_octets || length > max_pdu_octets)
        return {pdu_frame::bad_length, offset, left, length};
    if (length > left)
        return {pdu_frame::partial, offset, left, length};
    return {pdu_frame::whole, offset, length, length};
}
