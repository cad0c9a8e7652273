/* Bounded big-endian reader over untrusted bytes. Every fetch checks the
 * octets left itself and, when they are not there, fails without moving and
 * reads nothing past the end, so that no caller can forget a check. Bounds
 * are written as `n > left()`, which cannot overflow. */
#ifndef TARVEX_CODEC_READER_H
#define TARVEX_CODEC_READER_H

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "codec_cstr.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tarvex {

inline uint32_t load32(const uint8_t *p)
{
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
           static_cast<uint32_t>(p[2]) << 8 | p[3];
}

#if defined(__SSE2__)
// One bit per octet of the 64 at `p`, lowest for p[0], set where it is 0:
// four SSE2 compares (SSE2 is part of every x86-64).
[[gnu::always_inline]] inline uint64_t nul_bitmap(const uint8_t *p)
{
    const __m128i zero = _mm_setzero_si128();
    auto mask = [&](int k) {
        __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 16 * k));
        return static_cast<uint64_t>(static_cast<uint16_t>(
            _mm_movemask_epi8(_mm_cmpeq_epi8(w, zero))));
    };
    return mask(0) | mask(1) << 16 | mask(2) << 32 | mask(3) << 48;
}
#endif

struct Reader {
    const uint8_t *start;
    const uint8_t *p;
    const uint8_t *end;
    // find_cstr's window: the address of 64 octets of the PDU whose NULs
    // `nuls` marks (one bit per octet), as a number, so that p's offset in
    // it is one subtraction; at first none, an address that no octet of the
    // PDU lies within 64 octets after.
    uintptr_t window = reinterpret_cast<uintptr_t>(start) - 128;
    uint64_t nuls = 0;

    size_t left() const { return static_cast<size_t>(end - p); }
    long offset() const { return static_cast<long>(p - start); }

    [[gnu::always_inline]] bool get8(uint8_t &v)
    {
        if (1 > left()) [[unlikely]]
            return false;
        v = *p++;
        return true;
    }
    [[gnu::always_inline]] bool get16(uint16_t &v)
    {
        if (2 > left()) [[unlikely]]
            return false;
        v = static_cast<uint16_t>(p[0] << 8 | p[1]);
        p += 2;
        return true;
    }
    [[gnu::always_inline]] bool get32(uint32_t &v)
    {
        if (4 > left()) [[unlikely]]
            return false;
        v = load32(p);
        p += 4;
        return true;
    }
    // The big-endian integer of the type of `v`.
    [[gnu::always_inline]] bool get_be(uint8_t &v) { return get8(v); }
    [[gnu::always_inline]] bool get_be(uint16_t &v) { return get16(v); }
    [[gnu::always_inline]] bool get_be(uint32_t &v) { return get32(v); }
    // The same, where the caller has checked that the octets are there.
    [[gnu::always_inline]] void take_be(uint8_t &v) { v = *p++; }
    [[gnu::always_inline]] void take_be(uint16_t &v)
    {
        v = static_cast<uint16_t>(p[0] << 8 | p[1]);
        p += 2;
    }
    [[gnu::always_inline]] void take_be(uint32_t &v)
    {
        v = load32(p);
        p += 4;
    }
    // Copies `n` octets to `dst`.
    [[gnu::always_inline]] bool get(void *dst, size_t n)
    {
        if (n > left()) [[unlikely]]
            return false;
        copy_octets(static_cast<uint8_t *>(dst), p, n);
        p += n;
        return true;
    }
    // Steps over `n` octets, giving where they start.
    [[gnu::always_inline]] bool skip(size_t n, const uint8_t *&at)
    {
        if (n > left()) [[unlikely]]
            return false;
        at = p;
        p += n;
        return true;
    }
    // Copies a C-Octet String and its NUL to `dst` (room for `width`
    // octets), looking at no more than `width` octets or the octets left.
    // Returns the octets taken, NUL included, or 0 when no NUL stands there.
    [[gnu::always_inline]] size_t cstr(uint8_t *dst, size_t width)
    {
        size_t n = copy_cstr(dst, p, width < left() ? width : left());
        p += n;
        return n;
    }
    // The same without a copy: the length of the string (its NUL not
    // counted), p past its NUL; no_nul, and p where it was, when no NUL
    // stands there. The texts of a body follow each other, and the search for each NUL
    // would be a chain of loads, each waiting for the text before. In a PDU
    // of 64 octets or more the NULs of 64 octets are found at once and kept
    // (the window: it starts at the text, or ends with the PDU), so that each
    // text within it costs a subtraction, a shift and a bit scan; it is read
    // again only for a text that starts past it. As the window lies inside
    // the PDU, a NUL found in it is one of the PDU's, and only the width is
    // left to check. Past the window, and in short PDUs, word_cstr searches.
    [[gnu::always_inline]] size_t find_cstr(size_t width)
    {
#if defined(__SSE2__)
        size_t shift = reinterpret_cast<uintptr_t>(p) - window;
        if (shift >= 64) [[unlikely]] { // no window holds p yet
            const size_t size = static_cast<size_t>(end - start);
            if (size < 64 || p == end) // at the end, no window holds p
                return word_cstr(width, 0);
            size_t at = static_cast<size_t>(p - start);
            size_t from = at < size - 64 ? at : size - 64;
            window = reinterpret_cast<uintptr_t>(start + from);
            nuls = nul_bitmap(start + from);
            shift = at - from; // below 64, as p is before the end
        }
        uint64_t m = nuls >> shift;
        if (m) [[likely]] {
            // the octets before the NUL (through unsigned, which widens
            // without a sign extension on the way to the next text)
            size_t k = static_cast<unsigned>(std::countr_zero(m));
            if (k >= width)
                return no_nul;
            p += k + 1;
            return k;
        }
        // No NUL from p to the window's end: the search goes on after it.
        return 64 - shift >= width ? no_nul : word_cstr(width, 64 - shift);
#else
        return word_cstr(width, 0);
#endif
    }

    // find_cstr's search from octet i after p, none of those before being a
    // NUL: eight octets a step while eight remain within the span (the
    // width, or the octets left): in (w - 0x01...01) & ~w & 0x80...80 the
    // lowest bit set marks the first zero octet of w (read little-endian);
    // the octets past the last whole step are looked at one at a time, and
    // nothing past the span is read.
    [[gnu::always_inline]] size_t word_cstr(size_t width, size_t i)
    {
        const size_t span = width < left() ? width : left();
        constexpr uint64_t ones = 0x0101010101010101u, highs = 0x8080808080808080u;
        for (; i + 8 <= span; i += 8) {
            uint64_t w;
            std::memcpy(&w, p + i, 8);
            if (uint64_t zero = (w - ones) & ~w & highs) {
                if constexpr (std::endian::native == std::endian::little)
                    i += static_cast<size_t>(std::countr_zero(zero)) >> 3;
                else
                    while (p[i] != 0)
                        ++i;
                p += i + 1;
                return i;
            }
        }
        for (; i < span; ++i)
            if (p[i] == 0) {
                p += i + 1;
                return i;
            }
        return no_nul;
    }
    static constexpr size_t no_nul = static_cast<size_t>(-1);
};

} // namespace tarvex

#endif
