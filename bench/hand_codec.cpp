// Straight-line submit_sm codec; see hand_codec.h. Kept in a file of its own
// so that, like the library, it is an out-of-line call for the benchmark.
#include "hand_codec.h"

#include <cstring>

namespace bench {
namespace {

constexpr uint16_t tag_user_message_reference = 0x0204;
constexpr uint16_t tag_message_payload = 0x0424;

inline void store16(uint8_t *p, uint16_t v)
{
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v);
}
inline void store32(uint8_t *p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}
inline uint16_t load16(const uint8_t *p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
inline uint32_t load32(const uint8_t *p)
{
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
           static_cast<uint32_t>(p[2]) << 8 | p[3];
}

template <size_t N> inline bool put_cstr(uint8_t *&p, const uint8_t *end, const uint8_t (&s)[N])
{
    const void *nul = std::memchr(s, 0, N);
    if (!nul)
        return false;
    size_t n = static_cast<size_t>(static_cast<const uint8_t *>(nul) - s) + 1;
    if (n > static_cast<size_t>(end - p))
        return false;
    std::memcpy(p, s, n);
    p += n;
    return true;
}

template <size_t N> inline bool get_cstr(const uint8_t *&p, const uint8_t *end, uint8_t (&d)[N])
{
    size_t left = static_cast<size_t>(end - p);
    const void *nul = std::memchr(p, 0, left < N ? left : N);
    if (!nul)
        return false;
    size_t n = static_cast<size_t>(static_cast<const uint8_t *>(nul) - p) + 1;
    std::memcpy(d, p, n);
    p += n;
    return true;
}

} // namespace

size_t hand_encode(const HandSubmitSm &m, uint8_t *buf, size_t size)
{
    const submit_sm_t &b = m.body;
    uint8_t *p = buf;
    const uint8_t *end = buf + size;
    if (size < 16)
        return 0;
    store32(p + 4, SUBMIT_SM);
    store32(p + 8, b.command_status);
    store32(p + 12, b.sequence_number);
    p += 16;
    if (!put_cstr(p, end, b.service_type))
        return 0;
    if (end - p < 2)
        return 0;
    p[0] = b.source_addr_ton;
    p[1] = b.source_addr_npi;
    p += 2;
    if (!put_cstr(p, end, b.source_addr))
        return 0;
    if (end - p < 2)
        return 0;
    p[0] = b.dest_addr_ton;
    p[1] = b.dest_addr_npi;
    p += 2;
    if (!put_cstr(p, end, b.destination_addr))
        return 0;
    if (end - p < 3)
        return 0;
    p[0] = b.esm_class;
    p[1] = b.protocol_id;
    p[2] = b.priority_flag;
    p += 3;
    if (!put_cstr(p, end, b.schedule_delivery_time) || !put_cstr(p, end, b.validity_period))
        return 0;
    if (b.sm_length > sizeof b.short_message || end - p < 5 + b.sm_length)
        return 0;
    p[0] = b.registered_delivery;
    p[1] = b.replace_if_present_flag;
    p[2] = b.data_coding;
    p[3] = b.sm_default_msg_id;
    p[4] = b.sm_length;
    std::memcpy(p + 5, b.short_message, b.sm_length);
    p += 5 + b.sm_length;
    if (m.has_user_message_reference) {
        if (end - p < 6)
            return 0;
        store16(p, tag_user_message_reference);
        store16(p + 2, 2);
        store16(p + 4, m.user_message_reference);
        p += 6;
    }
    if (m.payload_length) {
        if (m.payload_length > sizeof m.payload || end - p < 4 + m.payload_length)
            return 0;
        store16(p, tag_message_payload);
        store16(p + 2, m.payload_length);
        std::memcpy(p + 4, m.payload, m.payload_length);
        p += 4 + m.payload_length;
    }
    size_t len = static_cast<size_t>(p - buf);
    store32(buf, static_cast<uint32_t>(len));
    return len;
}

bool hand_decode(const uint8_t *buf, size_t len, HandSubmitSm &m)
{
    submit_sm_t &b = m.body;
    if (len < 16 || load32(buf) != len || load32(buf + 4) != SUBMIT_SM)
        return false;
    b.command_length = static_cast<uint32_t>(len);
    b.command_id = SUBMIT_SM;
    b.command_status = load32(buf + 8);
    b.sequence_number = load32(buf + 12);
    const uint8_t *p = buf + 16;
    const uint8_t *end = buf + len;
    if (!get_cstr(p, end, b.service_type) || end - p < 2)
        return false;
    b.source_addr_ton = p[0];
    b.source_addr_npi = p[1];
    p += 2;
    if (!get_cstr(p, end, b.source_addr) || end - p < 2)
        return false;
    b.dest_addr_ton = p[0];
    b.dest_addr_npi = p[1];
    p += 2;
    if (!get_cstr(p, end, b.destination_addr) || end - p < 3)
        return false;
    b.esm_class = p[0];
    b.protocol_id = p[1];
    b.priority_flag = p[2];
    p += 3;
    if (!get_cstr(p, end, b.schedule_delivery_time) ||
        !get_cstr(p, end, b.validity_period) || end - p < 5)
        return false;
    b.registered_delivery = p[0];
    b.replace_if_present_flag = p[1];
    b.data_coding = p[2];
    b.sm_default_msg_id = p[3];
    b.sm_length = p[4];
    p += 5;
    if (b.sm_length > sizeof b.short_message || end - p < b.sm_length)
        return false;
    std::memcpy(b.short_message, p, b.sm_length);
    p += b.sm_length;
    m.has_user_message_reference = false;
    m.payload_length = 0;
    while (p != end) {
        if (end - p < 4)
            return false;
        uint16_t tag = load16(p);
        uint16_t n = load16(p + 2);
        p += 4;
        if (end - p < n)
            return false;
        if (tag == tag_user_message_reference) {
            if (n != 2)
                return false;
            m.has_user_message_reference = true;
            m.user_message_reference = load16(p);
        } else if (tag == tag_message_payload) {
            if (n > sizeof m.payload)
                return false;
            std::memcpy(m.payload, p, n);
            m.payload_length = n;
        }
        p += n;
    }
    return true;
}

} // namespace bench
