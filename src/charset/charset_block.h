// The fast path of the GSM 03.38 conversions: the run of octets that are the
// same character in ASCII (and UTF-8) and in the GSM 03.38 default alphabet
// (line feed, carriage return, space, digits, letters, most punctuation),
// found (and copied) 16 octets at a time. Written with
// the vector extension of GCC and Clang, so that it compiles to the
// target's vector instructions, or to plain words where there are none.
#ifndef TARVEX_CHARSET_BLOCK_H
#define TARVEX_CHARSET_BLOCK_H

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace tarvex::charset {

// Whether octet b is shared: 0x0A, 0x0D, 0x20-0x23, 0x25-0x3F, 0x41-0x5A,
// 0x61-0x7A.
constexpr bool shared_octet(std::uint8_t b)
{
    return b == 0x0A || b == 0x0D || (b >= 0x20 && b <= 0x7A && b != 0x24 && b != 0x40 &&
                                      !(b >= 0x5B && b <= 0x60));
}

namespace block_detail {

typedef std::uint8_t v16 __attribute__((vector_size(16)));
typedef signed char s16 __attribute__((vector_size(16)));

// 0xFF in each lane whose octet is not shared (line feed and carriage
// return, rare in messages, are left to the caller's scalar step). Signed
// compares, which SSE2 has: octets from 0x80 are negative and fall below
// 0x20 with the controls.
inline s16 not_shared(v16 v)
{
    s16 s = reinterpret_cast<s16>(v);
    auto outside = (s < 0x20) | (s > 0x7A);
    // 0x5B-0x60 moved to -128..-123 by adding 0x25.
    auto brackets = reinterpret_cast<s16>(v + 0x25) < -122;
    auto odd = (s == 0x24) | (s == 0x40);
    return reinterpret_cast<s16>(outside | brackets | odd);
}

// One bit per lane of a mask, lane 0 lowest: one instruction with SSE2,
// a few word operations elsewhere.
inline unsigned bits(s16 m)
{
#if defined(__SSE2__)
    typedef char c16 __attribute__((vector_size(16)));
    return static_cast<unsigned>(__builtin_ia32_pmovmskb128(reinterpret_cast<c16>(m)));
#else
    unsigned out = 0;
    for (int i = 0; i < 16; ++i)
        out |= (m[i] & 1u) << i;
    return out;
#endif
}

inline unsigned not_shared_bits(const std::uint8_t *p)
{
    v16 v;
    std::memcpy(&v, p, sizeof v);
    return bits(not_shared(v));
}

} // namespace block_detail

// The length of the run of shared octets at the start of p[0, n).
inline std::size_t shared_run(const std::uint8_t *p, std::size_t n)
{
    using namespace block_detail;
    std::size_t i = 0;
    for (; n - i >= 16; i += 16)
        if (unsigned m = not_shared_bits(p + i))
            return i + static_cast<std::size_t>(std::countr_zero(m));
    while (i < n && shared_octet(p[i]))
        ++i;
    return i;
}

// Copies the run of shared octets at the start of in[0, n) to out (room for
// `cap`) and returns its length. Whole blocks are stored as they are
// checked, so up to 15 octets past the run may be written too, never past
// `cap`: the caller's next writes replace them.
inline std::size_t copy_shared_run(const std::uint8_t *in, std::size_t n, std::uint8_t *out,
                                   std::size_t cap)
{
    using namespace block_detail;
    std::size_t i = 0;
    std::size_t m = n < cap ? n : cap;
    for (; m - i >= 16; i += 16) {
        std::memcpy(out + i, in + i, 16);
        if (unsigned bad = not_shared_bits(in + i))
            return i + static_cast<std::size_t>(std::countr_zero(bad));
    }
    while (i < m && shared_octet(in[i])) {
        out[i] = in[i];
        ++i;
    }
    return i;
}

} // namespace tarvex::charset

#endif
