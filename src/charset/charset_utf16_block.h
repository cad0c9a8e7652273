// The block steps of the UTF-16BE conversions: characters below U+0800
// (ASCII, Latin, Greek, Cyrillic, Hebrew, Arabic: one or two octets of
// UTF-8, one unit of UTF-16) converted 16 input octets at a time.
//
// A text that mixes one- and two-octet characters (words and spaces) sends
// a loop that goes one character at a time down a different branch at every
// change, and guesses wrong there. Here every octet of a block is converted
// as if a character began there, and masks of where characters do begin
// pick what is kept, two units (or octets) at a time: the same steps
// whatever the text, and the next block's place does not wait on this
// one's octets.
//
// Written with the vector extension of GCC and Clang (SSE2 on x86-64, the
// target's vector instructions or plain words elsewhere). Each step only
// takes what it can check whole; anything else (a longer character, a fault,
// the end of the room) is left at a character boundary for the caller's
// character-at-a-time step, which decides it as before.
#ifndef TARVEX_CHARSET_UTF16_BLOCK_H
#define TARVEX_CHARSET_UTF16_BLOCK_H

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "charset_block.h"

namespace tarvex::charset {

namespace utf16_block_detail {

using block_detail::v16;
typedef std::uint16_t u16x8 __attribute__((vector_size(16)));

// The lanes below read a pair of octets as a number, the lower one in its
// low half: so on little-endian targets only (elsewhere the caller's step
// does it all).
constexpr bool lanes_little = std::endian::native == std::endian::little;

inline u16x8 load_units(const std::uint8_t *p)
{
    u16x8 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

typedef std::int32_t i32x4 __attribute__((vector_size(16)));
typedef std::uint32_t u32x4 __attribute__((vector_size(16)));
typedef std::uint64_t u64x2 __attribute__((vector_size(16)));

// Stores the four 32-bit lanes of `pairs` one after the other, each moving
// `w` on by its length: Scale times its field of `Bits` bits in `fields`,
// so that a lane's octets past its length are overwritten by the next.
template <unsigned Bits, unsigned Scale>
inline void store_pairs(u64x2 pairs, unsigned fields, std::uint8_t *out, std::size_t &w)
{
    constexpr unsigned mask = (1u << Bits) - 1;
    for (int h = 0; h < 2; ++h) {
        std::uint64_t two = pairs[h];
        auto a = static_cast<std::uint32_t>(two), b = static_cast<std::uint32_t>(two >> 32);
        std::memcpy(out + w, &a, 4);
        w += Scale * ((fields >> (2 * h * Bits)) & mask);
        std::memcpy(out + w, &b, 4);
        w += Scale * ((fields >> ((2 * h + 1) * Bits)) & mask);
    }
}

inline v16 interleave_lo(v16 a, v16 b)
{
    return __builtin_shufflevector(a, b, 0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23);
}
inline v16 interleave_hi(v16 a, v16 b)
{
    return __builtin_shufflevector(a, b, 8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29, 14, 30,
                                   15, 31);
}

// Stores the units of the characters among eight octets: `units` holds the
// unit of each octet as if a character began there, `cont` 0xFFFF for each
// octet that continues one, `starts` (its low 8 bits) where characters
// begin. Of each two octets at least one begins a character: the pair is
// first made to hold its units first, then stored whole, 4 octets, of
// which the next pair's store keeps only the units.
inline void emit_pairs(v16 units, v16 cont, unsigned starts, std::uint8_t *out, std::size_t &w)
{
    // A pair whose first octet continues a character has its unit second.
    i32x4 first_cont = (reinterpret_cast<i32x4>(cont) << 16) >> 16;
    u32x4 u = reinterpret_cast<u32x4>(units);
    u32x4 m = reinterpret_cast<u32x4>(first_cont);
    u64x2 pairs = reinterpret_cast<u64x2>((u & ~m) | ((u >> 16) & m));
    // Units per pair, two bits each, of two octets.
    unsigned counts = (starts & 0x55) + ((starts >> 1) & 0x55);
    store_pairs<2, 2>(pairs, counts, out, w);
}

} // namespace utf16_block_detail

// What a block step took: input octets read, output octets written.
struct block_run {
    std::size_t read = 0, written = 0;
};

// UTF-8 to UTF-16BE from in[0, n) into out[0, cap) while 17 octets are left
// to read (the 17th completes a character begun at the 16th) and 32 octets
// of room. Stops before the first octet that does not begin a valid
// character below U+0800 (or continue one), with every character before it
// written. Octets past those written, up to 32 past the last block's start,
// may be stored too, never past `cap`.
inline block_run utf8_to_utf16be_blocks(const std::uint8_t *in, std::size_t n,
                                        std::uint8_t *out, std::size_t cap)
{
    using namespace block_detail;
    using namespace utf16_block_detail;
    std::size_t i = 0, w = 0;
    if constexpr (!lanes_little)
        return {};
    // 1 when in[i] ends the character begun at the last octet of the block
    // before, written with it.
    unsigned carry = 0;
    while (n - i >= 17 && cap - w >= 32) {
        v16 v;
        std::memcpy(&v, in + i, sizeof v);
        s16 s = reinterpret_cast<s16>(v);
        unsigned ascii = ~bits(s) & 0xFFFF;
        s16 cont_lanes = s < -0x40;                    // 0x80-0xBF
        s16 lead_lanes = (s > -0x3F) & (s < -0x20);    // 0xC2-0xDF
        unsigned cont = bits(cont_lanes);
        unsigned lead = bits(lead_lanes);
        unsigned next_cont = (in[i + 16] & 0xC0) == 0x80; // in[i + 16] continues
        unsigned good = ascii | (lead & ((cont >> 1) | (next_cont << 15))) |
                        (cont & ((lead << 1) | carry));
        unsigned bad = ~good & 0xFFFF;
        unsigned end = bad ? static_cast<unsigned>(std::countr_zero(bad)) : 16;
        if (end == 0) // at a character the caller's step decides (CJK, say)
            return {i, w};
        unsigned starts = (ascii | lead) & ((1u << end) - 1);
        // Each octet as the unit of a character beginning there: its high
        // octet and its low one (with the octet after it), then the two in
        // turn for octets 0-7 and 8-15.
        v16 after;
        std::memcpy(&after, in + i + 1, sizeof after);
        v16 l = reinterpret_cast<v16>(lead_lanes);
        v16 hi = (v >> 2) & 0x07 & l;
        // (Shifted as 16-bit lanes: SSE2 has no shift of octets.)
        v16 low2 = reinterpret_cast<v16>(reinterpret_cast<u16x8>(v) << 6) & 0xC0;
        v16 lo = (((low2 | (after & 0x3F)) & l) | (v & ~l));
        v16 c = reinterpret_cast<v16>(cont_lanes);
        emit_pairs(interleave_lo(hi, lo), interleave_lo(c, c), starts, out, w);
        emit_pairs(interleave_hi(hi, lo), interleave_hi(c, c), starts >> 8, out, w);
        if (bad)
            return {i + end, w};
        carry = lead >> 15;
        i += 16;
    }
    return {i + carry, w};
}

// UTF-16BE to UTF-8 from in[0, n) into out[0, cap) while 16 octets are left
// to read and 16 octets of room: units below 0x0800, each one or two octets
// of UTF-8. Stops before the first unit from 0x0800 (surrogates among
// them), with every unit before it written; octets past those written, up
// to 16 past the last block's start, may be stored too, never past `cap`.
inline block_run utf16be_to_utf8_blocks(const std::uint8_t *in, std::size_t n, char *out,
                                        std::size_t cap)
{
    using namespace block_detail;
    using namespace utf16_block_detail;
    std::size_t i = 0, w = 0;
    if constexpr (!lanes_little)
        return {};
    while (n - i >= 16 && cap - w >= 16) {
        u16x8 x = load_units(in + i);
        u16x8 u = (x >> 8) | (x << 8); // the units' values
        u16x8 one = reinterpret_cast<u16x8>((u & 0xFF80) == 0);
        u16x8 two = (0xC0 | (u >> 6)) | ((0x80 | (u & 0x3F)) << 8);
        u16x8 utf8 = (u & one) | (two & ~one);
        // Two bits per unit in these masks: unit k at bit 2k.
        unsigned big = bits(reinterpret_cast<s16>((u & 0xF800) != 0));
        unsigned single = bits(reinterpret_cast<s16>(one));
        unsigned end = big ? static_cast<unsigned>(std::countr_zero(big)) / 2 : 8;
        if (end == 0)
            return {i, w};
        unsigned taken = ((1u << (2 * end)) - 1) & 0x5555; // bit 2k: unit k is taken
        // Octets per unit (two bits each), then per pair of units (four).
        unsigned per_unit = taken + (taken & ~single);
        unsigned lengths = (per_unit & 0x3333) + ((per_unit >> 2) & 0x3333);
        // A pair whose first unit is ASCII has the second one's octets
        // right after it.
        u32x4 p = reinterpret_cast<u32x4>(utf8);
        u32x4 m = reinterpret_cast<u32x4>((reinterpret_cast<i32x4>(one) << 16) >> 16);
        u32x4 pairs = (p & ~m) | (((p & 0xFF) | ((p >> 8) & 0xFFFFFF00)) & m);
        store_pairs<4, 1>(reinterpret_cast<u64x2>(pairs), lengths,
                          reinterpret_cast<std::uint8_t *>(out), w);
        if (big)
            return {i + 2 * end, w};
        i += 16;
    }
    return {i, w};
}

} // namespace tarvex::charset

#endif
