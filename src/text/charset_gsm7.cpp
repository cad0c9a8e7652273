// GSM 03.38 default alphabet and extension table to and from UTF-8, and the
// packed 7-bit form. Tables are built at compile time from gsm7_alphabet.def.
#include <array>

#include "charset.h"
#include "charset_block.h"
#include "charset_utf8.h"

namespace tarvex::charset {
namespace {

constexpr std::uint8_t escape = 0x1B;
constexpr std::uint8_t cr = 0x0D;

// A septet's character as UTF-8 octets (len 0: none).
struct utf8_form {
    std::uint8_t len = 0;
    char b[3] = {};
};

constexpr utf8_form form_of(char32_t c)
{
    utf8_form f;
    char buf[4] = {};
    // utf8_put is not constexpr (it writes through a pointer it is given);
    // spell the at most three octets out.
    if (c < 0x80) {
        buf[0] = static_cast<char>(c);
        f.len = 1;
    } else if (c < 0x800) {
        buf[0] = static_cast<char>(0xC0 | (c >> 6));
        buf[1] = static_cast<char>(0x80 | (c & 0x3F));
        f.len = 2;
    } else {
        buf[0] = static_cast<char>(0xE0 | (c >> 12));
        buf[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        buf[2] = static_cast<char>(0x80 | (c & 0x3F));
        f.len = 3;
    }
    for (int i = 0; i < 3; ++i)
        f.b[i] = buf[i];
    return f;
}

struct tables {
    std::array<utf8_form, 128> main{};
    std::array<utf8_form, 128> ext{};
    // ASCII character -> septet, 0x1B00 | septet for the extension table,
    // 0xFFFF for none.
    std::array<std::uint16_t, 128> from_ascii{};
};

constexpr tables make_tables()
{
    tables t;
    for (auto &a : t.from_ascii)
        a = 0xFFFF;
#define GSM7_CHAR(septet, unicode)                                            \
    t.main[septet] = form_of(unicode);                                        \
    if ((unicode) < 0x80)                                                     \
        t.from_ascii[unicode] = septet;
#define GSM7_EXT(septet, unicode)                                             \
    t.ext[septet] = form_of(unicode);                                         \
    if ((unicode) < 0x80)                                                     \
        t.from_ascii[unicode] = 0x1B00 | (septet);
#include "gsm7_alphabet.def"
    return t;
}

constexpr tables tab = make_tables();

// The GSM 03.38 form of a character: a septet, 0x1B00 | septet, or 0xFFFF.
std::uint16_t gsm7_of(char32_t c)
{
    if (c < 0x80)
        return tab.from_ascii[c];
    switch (c) {
#define GSM7_CHAR(septet, unicode)                                            \
    case (unicode) < 0x80 ? 0x110000 + (septet) : (unicode):                  \
        return septet;
#define GSM7_EXT(septet, unicode)                                             \
    case (unicode) < 0x80 ? 0x110080 + (septet) : (unicode):                  \
        return 0x1B00 | (septet);
#include "gsm7_alphabet.def"
    default:
        return 0xFFFF;
    }
}

} // namespace

outcome utf8_to_gsm7(const std::uint8_t *in, std::size_t n, std::uint8_t *out,
                     std::size_t cap, bool replace)
{
    outcome o;
    std::size_t i = 0, w = 0;
    while (i < n) {
        if (n - i >= block && cap - w >= block && shared_with_ascii(in + i)) {
            std::memcpy(out + w, in + i, block);
            i += block;
            w += block;
            continue;
        }
        char32_t c;
        std::size_t len = utf8_next(in, n, i, c);
        if (len == 0) {
            o.f = fault::bad_utf8;
            break;
        }
        std::uint16_t g = gsm7_of(c);
        if (g == 0xFFFF) {
            if (!replace) {
                o.f = fault::unmapped;
                o.ch = c;
                break;
            }
            g = gsm7_replacement;
        }
        std::size_t need = g > 0xFF ? 2 : 1;
        if (cap - w < need) {
            o.f = fault::no_room;
            break;
        }
        if (need == 2)
            out[w++] = escape;
        out[w++] = static_cast<std::uint8_t>(g);
        i += len;
    }
    o.read = i;
    o.written = w;
    return o;
}

outcome gsm7_septets(const std::uint8_t *in, std::size_t n, std::size_t *septets)
{
    outcome o;
    std::size_t i = 0, count = 0;
    while (i < n) {
        if (n - i >= block && shared_with_ascii(in + i)) {
            i += block;
            count += block;
            continue;
        }
        char32_t c;
        std::size_t len = utf8_next(in, n, i, c);
        if (len == 0) {
            o.f = fault::bad_utf8;
            break;
        }
        std::uint16_t g = gsm7_of(c);
        if (g == 0xFFFF) {
            o.f = fault::unmapped;
            o.ch = c;
            break;
        }
        count += g > 0xFF ? 2 : 1;
        i += len;
    }
    o.read = i;
    *septets = count;
    return o;
}

outcome gsm7_to_utf8(const std::uint8_t *in, std::size_t n, char *out, std::size_t cap,
                     bool replace)
{
    outcome o;
    std::size_t i = 0, w = 0;
    while (i < n) {
        if (n - i >= block && cap - w >= block && shared_with_ascii(in + i)) {
            std::memcpy(out + w, in + i, block);
            i += block;
            w += block;
            continue;
        }
        std::uint8_t s = in[i];
        std::size_t used = 1;
        utf8_form f;
        if (s == escape) {
            if (i + 1 < n && in[i + 1] < 0x80) {
                std::uint8_t x = in[i + 1];
                // An unknown extension shows the default table's character;
                // a second escape is reserved and shows as a space.
                f = x == escape ? tab.main[0x20] : tab.ext[x].len ? tab.ext[x] : tab.main[x];
                used = 2;
            } else {
                f = tab.main[0x20];
            }
        } else if (s < 0x80) {
            f = tab.main[s];
        } else if (replace) {
            f = form_of(utf8_replacement);
        } else {
            o.f = fault::bad_code;
            break;
        }
        if (cap - w < f.len) {
            o.f = fault::no_room;
            break;
        }
        for (std::size_t k = 0; k < f.len; ++k)
            out[w + k] = f.b[k];
        w += f.len;
        i += used;
    }
    o.read = i;
    o.written = w;
    return o;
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
    if (count == SIZE_MAX && w > 0 && bits_total % 7 == 0 && (out[w - 1] == cr || out[w - 1] == 0))
        --w;
    return w;
}

} // namespace tarvex::charset
