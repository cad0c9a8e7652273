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

// The text at p, of at most `width` octets with its NUL, where it stands.
inline bool see_cstr(const uint8_t *&p, const uint8_t *end, size_t width, std::string_view &s)
{
    size_t left = static_cast<size_t>(end - p);
    size_t span = width < left ? width : left;
    size_t i = 0;
    for (; i + 8 <= span; i += 8) {
        uint64_t w;
        std::memcpy(&w, p + i, 8);
        if (uint64_t z = (w - 0x0101010101010101u) & ~w & 0x8080808080808080u) {
            i += static_cast<size_t>(__builtin_ctzll(z)) >> 3;
            s = {reinterpret_cast<const char *>(p), i};
            p += i + 1;
            return true;
        }
    }
    for (; i < span; ++i)
        if (p[i] == 0) {
            s = {reinterpret_cast<const char *>(p), i};
            p += i + 1;
            return true;
        }
    return false;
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

namespace {

// The header and the mandatory body into `r` (submit_sm_t's field names),
// each text taken by take(p, end, width, member) and the short message by
// take_sm(p, n, r); returns where the TLVs start, or null.
template <class Rec, class Take, class TakeSm>
inline const uint8_t *body_fields(const uint8_t *buf, size_t len, Rec &r, Take take,
                                  TakeSm take_sm)
{
    constexpr submit_sm_t w{}; // the widths of the texts
    if (len < 16 || load32(buf) != len || load32(buf + 4) != SUBMIT_SM)
        return nullptr;
    r.command_length = static_cast<uint32_t>(len);
    r.command_id = SUBMIT_SM;
    r.command_status = load32(buf + 8);
    r.sequence_number = load32(buf + 12);
    const uint8_t *p = buf + 16;
    const uint8_t *end = buf + len;
    if (!take(p, end, sizeof w.service_type, r.service_type) || end - p < 2)
        return nullptr;
    r.source_addr_ton = p[0];
    r.source_addr_npi = p[1];
    p += 2;
    if (!take(p, end, sizeof w.source_addr, r.source_addr) || end - p < 2)
        return nullptr;
    r.dest_addr_ton = p[0];
    r.dest_addr_npi = p[1];
    p += 2;
    if (!take(p, end, sizeof w.destination_addr, r.destination_addr) || end - p < 3)
        return nullptr;
    r.esm_class = p[0];
    r.protocol_id = p[1];
    r.priority_flag = p[2];
    p += 3;
    if (!take(p, end, sizeof w.schedule_delivery_time, r.schedule_delivery_time) ||
        !take(p, end, sizeof w.validity_period, r.validity_period) || end - p < 5)
        return nullptr;
    r.registered_delivery = p[0];
    r.replace_if_present_flag = p[1];
    r.data_coding = p[2];
    r.sm_default_msg_id = p[3];
    r.sm_length = p[4];
    p += 5;
    if (r.sm_length > sizeof w.short_message || end - p < r.sm_length)
        return nullptr;
    take_sm(p, r.sm_length, r);
    return p + r.sm_length;
}

// The TLVs from p to end, each checked to lie within the PDU and given to
// f(tag, value, length), which may refuse it.
template <class F> inline bool each_tlv(const uint8_t *p, const uint8_t *end, F f)
{
    while (p != end) {
        if (end - p < 4)
            return false;
        uint16_t tag = load16(p);
        uint16_t n = load16(p + 2);
        p += 4;
        if (end - p < n || !f(tag, p, n))
            return false;
        p += n;
    }
    return true;
}

} // namespace

bool hand_decode(const uint8_t *buf, size_t len, HandSubmitSm &m)
{
    const uint8_t *p = body_fields(
        buf, len, m.body,
        [](const uint8_t *&at, const uint8_t *end, size_t, auto &field) {
            return get_cstr(at, end, field);
        },
        [](const uint8_t *sm, size_t n, submit_sm_t &b) { std::memcpy(b.short_message, sm, n); });
    if (!p)
        return false;
    m.has_user_message_reference = false;
    m.payload_length = 0;
    return each_tlv(p, buf + len, [&](uint16_t tag, const uint8_t *value, uint16_t n) {
        if (tag == tag_user_message_reference) {
            if (n != 2)
                return false;
            m.has_user_message_reference = true;
            m.user_message_reference = load16(value);
        } else if (tag == tag_message_payload) {
            if (n > sizeof m.payload)
                return false;
            std::memcpy(m.payload, value, n);
            m.payload_length = n;
        }
        return true;
    });
}

bool hand_view_decode(const uint8_t *buf, size_t len, HandSubmitSmView &v)
{
    const uint8_t *p = body_fields(buf, len, v, see_cstr,
                                   [](const uint8_t *sm, size_t, HandSubmitSmView &r) {
                                       r.short_message = sm;
                                   });
    if (!p)
        return false;
    v.tlvs = p;
    v.tlv_count = 0;
    return each_tlv(p, buf + len, [&](uint16_t tag, const uint8_t *, uint16_t n) {
        ++v.tlv_count;
        return tag != tag_user_message_reference || n == 2;
    });
}

} // namespace bench
