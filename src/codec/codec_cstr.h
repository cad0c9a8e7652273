/* The copies of the encoder and the decoder: C-Octet Strings and octet
 * strings. */
#ifndef TARVEX_CODEC_CSTR_H
#define TARVEX_CODEC_CSTR_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace tarvex {

#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
// Stores the first `n` (1 to 8) octets of `w`, read little-endian, at
// `dst`: two stores that overlap in the middle, none past the n octets.
[[gnu::always_inline]] inline void store_head(uint8_t *dst, uint64_t w, size_t n)
{
    if (n >= 4) {
        uint32_t a = static_cast<uint32_t>(w), b = static_cast<uint32_t>(w >> (8 * (n - 4)));
        std::memcpy(dst, &a, 4);
        std::memcpy(dst + n - 4, &b, 4);
    } else if (n >= 2) {
        uint16_t a = static_cast<uint16_t>(w), b = static_cast<uint16_t>(w >> (8 * (n - 2)));
        std::memcpy(dst, &a, 2);
        std::memcpy(dst + n - 2, &b, 2);
    } else {
        dst[0] = static_cast<uint8_t>(w);
    }
}

// The `r` (1 to 7) octets at `src`, read little-endian the same way, with
// every octet past them set (so that none of those reads as a NUL).
[[gnu::always_inline]] inline uint64_t load_tail(const uint8_t *src, size_t r)
{
    uint64_t w;
    if (r >= 4) {
        uint32_t a, b;
        std::memcpy(&a, src, 4);
        std::memcpy(&b, src + r - 4, 4);
        w = a | static_cast<uint64_t>(b) << (8 * (r - 4));
    } else if (r >= 2) {
        uint16_t a, b;
        std::memcpy(&a, src, 2);
        std::memcpy(&b, src + r - 2, 2);
        w = a | static_cast<uint64_t>(b) << (8 * (r - 2));
    } else {
        w = src[0];
    }
    return w | ~uint64_t{0} << (8 * r);
}
#endif

// Copies the string at `src` and its NUL to `dst`, looking at no more than
// `span` octets of either. Returns the octets copied, NUL included, or 0
// when no NUL stands within `span` (the `span` octets are copied then).
// Eight octets at a time while eight remain within `span`, the rest of the
// span at once by two loads that overlap: a word with a NUL is found by the
// carry trick ((w - 0x01..01) & ~w & 0x80..80 marks the NUL octets, the
// lowest mark exactly) and only its octets up to the NUL are stored, so
// that `dst` gets exactly what an octet-by-octet copy gives.
[[gnu::always_inline]] inline size_t copy_cstr(uint8_t *dst, const uint8_t *src, size_t span)
{
    size_t i = 0;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    constexpr uint64_t ones = 0x0101010101010101u, highs = 0x8080808080808080u;
    // A count of whole words, which bounds the loop by the span for the
    // compiler as well (so that it sees no store past a field it unrolls).
    for (size_t words = span / 8; words > 0; --words, i += 8) {
        uint64_t w;
        std::memcpy(&w, src + i, 8);
        uint64_t nul = (w - ones) & ~w & highs;
        if (nul) {
            size_t n = static_cast<size_t>(__builtin_ctzll(nul)) / 8 + 1;
            store_head(dst + i, w, n);
            return i + n;
        }
        std::memcpy(dst + i, &w, 8);
    }
    if (i == span)
        return 0;
    uint64_t w = load_tail(src + i, span - i);
    uint64_t nul = (w - ones) & ~w & highs;
    if (nul) {
        size_t n = static_cast<size_t>(__builtin_ctzll(nul)) / 8 + 1;
        store_head(dst + i, w, n);
        return i + n;
    }
    store_head(dst + i, w, span - i);
    return 0;
#else
    for (; i < span; ++i) {
        uint8_t c = src[i];
        dst[i] = c;
        if (c == 0)
            return i + 1;
    }
    return 0;
#endif
}

// memcpy, called: inlined with the bound on `n` that the callers' checks
// give the compiler (a TLV value holds at most 1024 octets), GCC turns it
// into `rep movsq`, whose start costs more than a short copy.
void copy_long(uint8_t *dst, const uint8_t *src, size_t n);

// Copies `n` octets: those of a short message or a TLV value, mostly short.
// Up to 64 octets by fixed-size blocks that overlap where `n` leaves less
// than a whole one (16 octets a block: SSE2 moves); a longer one by memcpy.
[[gnu::always_inline]] inline void copy_octets(uint8_t *dst, const uint8_t *src, size_t n)
{
    auto block = [&](size_t at, auto size) {
        uint8_t b[decltype(size)::value];
        std::memcpy(b, src + at, sizeof b);
        std::memcpy(dst + at, b, sizeof b);
    };
    using b16 = std::integral_constant<size_t, 16>;
    using b8 = std::integral_constant<size_t, 8>;
    if (n > 64) {
        copy_long(dst, src, n);
    } else if (n > 32) { // two blocks at each end
        block(0, b16{});
        block(16, b16{});
        block(n - 32, b16{});
        block(n - 16, b16{});
    } else if (n > 16) {
        block(0, b16{});
        block(n - 16, b16{});
    } else if (n >= 8) {
        block(0, b8{});
        block(n - 8, b8{});
    } else {
        for (size_t i = 0; i < n; ++i)
            dst[i] = src[i];
    }
}

} // namespace tarvex

#endif
