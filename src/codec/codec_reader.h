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

namespace tarvex {

inline uint32_t load32(const uint8_t *p)
{
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
           static_cast<uint32_t>(p[2]) << 8 | p[3];
}

struct Reader {
    const uint8_t *start;
    const uint8_t *p;
    const uint8_t *end;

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
    // The same without a copy: the octets of the string and its NUL. The
    // search takes eight octets a step while eight remain within the span:
    // in (w - 0x01...01) & ~w & 0x80...80 the lowest bit set marks the first
    // zero octet of w (read little-endian); the octets past the last whole
    // step are looked at one at a time, and nothing past the span is read.
    // For the short fields of a PDU this beats a call of memchr.
    [[gnu::always_inline]] size_t find_cstr(size_t width)
    {
        const size_t span = width < left() ? width : left();
        constexpr uint64_t ones = 0x0101010101010101u, highs = 0x8080808080808080u;
        size_t i = 0;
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
                return i + 1;
            }
        }
        for (; i < span; ++i)
            if (p[i] == 0) {
                p += i + 1;
                return i + 1;
            }
        return 0;
    }
};

} // namespace tarvex

#endif
