// The fast path of the GSM 03.38 conversions: 16 octets checked at once for
// characters that GSM 03.38 and ASCII hold at the same value (space, digits,
// letters, most punctuation), which then convert by a plain copy. Written
// with the vector extension of GCC and Clang, so that it compiles to the
// target's vector instructions or to plain words where there are none.
#ifndef TARVEX_TEXT_CHARSET_BLOCK_H
#define TARVEX_TEXT_CHARSET_BLOCK_H

#include <cstdint>
#include <cstring>

namespace tarvex::charset {

constexpr std::size_t block = 16;

// True when each of the 16 octets at p is one of 0x20-0x23, 0x25-0x3F,
// 0x41-0x5A or 0x61-0x7A: the same character in ASCII (and UTF-8) and in
// the GSM 03.38 default alphabet.
inline bool shared_with_ascii(const std::uint8_t *p)
{
    typedef std::uint8_t v16 __attribute__((vector_size(16)));
    v16 v;
    std::memcpy(&v, p, sizeof v);
    // Below 0x20 or from 0x7B: v + 0x85 wraps into 0x00-0xA4.
    auto outside = (v + 0x85) < 0xA5;
    auto brackets = (v - 0x5B) < 6; // 0x5B-0x60
    auto odd = (v == 0x24) | (v == 0x40);
    auto any = outside | brackets | odd;
    std::uint64_t w[2];
    std::memcpy(w, &any, sizeof w);
    return (w[0] | w[1]) == 0;
}

} // namespace tarvex::charset

#endif
