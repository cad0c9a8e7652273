// GSM 03.38 default alphabet and extension table to and from UTF-8, and the
// packed 7-bit form. Tables are built at compile time from gsm7_alphabet.def.
#include <algorithm>
#include <array>

#include "charset.h"
#include "charset_block.h"
#include "charset_loop.h"

namespace tarvex::charset {
namespace {

constexpr std::uint8_t escape = 0x1B;
constexpr std::uint8_t cr = 0x0D;

struct tables {
    std::array<char32_t, 128> main{}; // septet -> character
    std::array<char32_t, 128> ext{};  // septet after 0x1B -> character, 0: none
    // Character -> septet, 0x1B00 | septet for the extension table, 0xFFFF
    // for none: for U+0000 to U+00FF, where nearly all of them are.
    std::array<std::uint16_t, 256> from_latin1{};
};

constexpr tables make_tables()
{
    tables t;
    for (auto &a : t.from_latin1)
        a = 0xFFFF;
#define GSM7_CHAR(septet, unicode)                                            \
    t.main[septet] = unicode;                                                 \
    if ((unicode) < 0x100)                                                    \
        t.from_latin1[unicode] = septet;
#define GSM7_EXT(septet, unicode)                                             \
    t.ext[septet] = unicode;                                                  \
    if ((unicode) < 0x100)                                                    \
        t.from_latin1[unicode] = 0x1B00 | (septet);
#include "gsm7_alphabet.def"
    t.main[escape] = ' '; // an escape with nothing to escape shows as a space
    return t;
}

constexpr tables tab = make_tables();

// The GSM 03.38 form of a character: a septet, 0x1B00 | septet, or 0xFFFF.
// Above U+00FF (the Greek capitals, the euro sign) a switch from the same
// list; its entries that the table serves get labels past U+10FFFF, out of
// the way.
std::uint16_t gsm7_of(char32_t c)
{
    if (c < 0x100)
        return tab.from_latin1[c];
    switch (c) {
#define GSM7_CHAR(septet, unicode)                                            \
    case (unicode) < 0x100 ? 0x110000 + (septet) : (unicode):                 \
        return septet;
#define GSM7_EXT(septet, unicode)                                             \
    case (unicode) < 0x100 ? 0x110080 + (septet) : (unicode):                 \
        return 0x1B00 | (septet);
#include "gsm7_alphabet.def"
    default:
        return 0xFFFF;
    }
}

// Septets of c's form (1 or 2), or no_form.
std::ptrdiff_t cost(std::uint16_t g) { return g == 0xFFFF ? no_form : g > 0xFF ? 2 : 1; }

} // namespace

outcome utf8_to_gsm7(const std::uint8_t *in, std::size_t n, std::uint8_t *out,
                     std::size_t cap, bool replace)
{
    auto shared = [&](std::size_t i, std::size_t w) {
        std::size_t k = copy_shared_run(in + i, n - i, out + w, cap - w);
        return run{k, k};
    };
    return from_utf8_loop(in, n, replace, '?', shared, [&](char32_t c, std::size_t w) {
        std::uint16_t g = gsm7_of(c);
        std::ptrdiff_t k = cost(g);
        if (k == no_form || cap - w < static_cast<std::size_t>(k))
            return k == no_form ? k : 0;
        if (k == 2)
            out[w++] = escape;
        out[w] = static_cast<std::uint8_t>(g);
        return k;
    });
}

outcome gsm7_septets(const std::uint8_t *in, std::size_t n, std::size_t *septets)
{
    // The encoding loop with nothing written: its output offset is the count.
    auto shared = [&](std::size_t i, std::size_t) {
        std::size_t k = shared_run(in + i, n - i);
        return run{k, k};
    };
    outcome o = from_utf8_loop(in, n, false, 0, shared,
                               [](char32_t c, std::size_t) { return cost(gsm7_of(c)); });
    *septets = o.written;
    o.written = 0;
    return o;
}

outcome gsm7_to_utf8(const std::uint8_t *in, std::size_t n, char *out, std::size_t cap,
                     bool replace)
{
    return to_utf8_loop(n, out, cap, replace, shared_to_utf8(in, n, out, cap),
                        [&](std::size_t i, char32_t &c) {
        std::uint8_t s = in[i];
        if (s > 0x7F) {
            c = bad;
            return std::size_t{1};
        }
        if (s == escape && i + 1 < n && in[i + 1] < 0x80) {
            // An unknown extension shows the default table's character; a
            // second escape is reserved and shows as a space.
            std::uint8_t x = in[i + 1];
            c = tab.ext[x] ? tab.ext[x] : tab.main[x];
            return std::size_t{2};
        }
        c = tab.main[s];
        return std::size_t{1};
    });
}

std::size_t packed_septet_count(const std::uint8_t *septets, std::size_t n, unsigned fill)
{
    // A wanted CR last, ending on an octet boundary, would read as padding.
    bool cr_on_boundary = n > 0 && septets[n - 1] == cr && (fill + 7 * n) % 8 == 0;
    return cr_on_boundary ? n + 1 : n;
}

std::size_t pack_septets(const std::uint8_t *septets, std::size_t n, unsigned fill,
                         std::uint8_t *out)
{
    std::size_t total = packed_septet_count(septets, n, fill);
    std::size_t octets = packed_octets(total, fill);
    // Seven spare bits at the end carry a CR rather than zeros, which an
    // unpacker would take for '@'.
    bool cr_pad = (fill + 7 * total) % 8 == 1;
    std::uint32_t acc = 0; // bits not yet written, least significant first
    unsigned bits = fill;
    std::size_t w = 0;
    for (std::size_t i = 0; i < total + (cr_pad ? 1 : 0); ++i) {
        std::uint8_t s = i < n ? septets[i] & 0x7F : cr;
        acc |= static_cast<std::uint32_t>(s) << bits;
        bits += 7;
        while (bits >= 8 && w < octets) {
            out[w++] = static_cast<std::uint8_t>(acc);
            acc >>= 8;
            bits -= 8;
        }
    }
    if (w < octets)
        out[w++] = static_cast<std::uint8_t>(acc);
    return w;
}

std::size_t unpack_septets(const std::uint8_t *in, std::size_t octets, unsigned fill,
                           std::uint8_t *out, std::size_t count)
{
    if (fill > 6 || 8 * octets < fill)
        return 0;
    std::size_t bits_total = 8 * octets - fill;
    std::size_t avail = bits_total / 7;
    std::size_t take = count < avail ? count : avail;
    std::uint32_t acc = 0;
    unsigned bits = 0;
    std::size_t r = 0, w = 0;
    // Drop the fill bits of the first octet.
    if (fill && octets) {
        acc = in[r++] >> fill;
        bits = 8 - fill;
    }
    while (w < take) {
        if (bits < 7) {
            acc |= static_cast<std::uint32_t>(in[r++]) << bits;
            bits += 8;
        }
        out[w++] = static_cast<std::uint8_t>(acc & 0x7F);
        acc >>= 7;
        bits -= 7;
    }
    if (count == SIZE_MAX && w > 0 && bits_total % 7 == 0 && (out[w - 1] == cr))
        --w;
    return w;
}

} // namespace tarvex::charset
