// UCS-2 / UTF-16BE to and from UTF-8. Runs of ASCII move eight characters
// at a time in 64-bit words; everything else goes one character at a time.
#include <bit>
#include <cstring>

#include "charset.h"
#include "charset_utf8.h"

namespace tarvex::charset {
namespace {

constexpr bool little = std::endian::native == std::endian::little;

std::uint64_t load64(const std::uint8_t *p)
{
    std::uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Four ASCII octets (the low half of `x`, in memory order) as four UTF-16BE
// units: each octet spread to every second position, after its zero octet.
std::uint64_t widen4(std::uint64_t x)
{
    x &= 0xFFFFFFFFu;
    x = (x | (x << 16)) & 0x0000FFFF0000FFFFull;
    x = (x | (x << 8)) & 0x00FF00FF00FF00FFull;
    return x << 8;
}

// Four UTF-16BE units of ASCII characters as their four octets (the
// inverse of widen4).
std::uint64_t narrow4(std::uint64_t x)
{
    x = (x >> 8) & 0x00FF00FF00FF00FFull;
    x = (x | (x >> 8)) & 0x0000FFFF0000FFFFull;
    return (x | (x >> 16)) & 0xFFFFFFFFu;
}

} // namespace

outcome utf8_to_utf16be(const std::uint8_t *in, std::size_t n, std::uint8_t *out,
                        std::size_t cap)
{
    outcome o;
    std::size_t i = 0, w = 0;
    while (i < n) {
        if (little && n - i >= 8 && cap - w >= 16) {
            std::uint64_t v = load64(in + i);
            if ((v & 0x8080808080808080ull) == 0) {
                std::uint64_t lo = widen4(v), hi = widen4(v >> 32);
                std::memcpy(out + w, &lo, 8);
                std::memcpy(out + w + 8, &hi, 8);
                i += 8;
                w += 16;
                continue;
            }
        }
        char32_t c;
        std::size_t len = utf8_next(in, n, i, c);
        if (len == 0) {
            o.f = fault::bad_utf8;
            break;
        }
        std::size_t need = c > 0xFFFF ? 4 : 2;
        if (cap - w < need) {
            o.f = fault::no_room;
            break;
        }
        if (need == 4) {
            char32_t v = c - 0x10000;
            char32_t hi = 0xD800 | (v >> 10), lo = 0xDC00 | (v & 0x3FF);
            out[w++] = static_cast<std::uint8_t>(hi >> 8);
            out[w++] = static_cast<std::uint8_t>(hi);
            out[w++] = static_cast<std::uint8_t>(lo >> 8);
            out[w++] = static_cast<std::uint8_t>(lo);
        } else {
            out[w++] = static_cast<std::uint8_t>(c >> 8);
            out[w++] = static_cast<std::uint8_t>(c);
        }
        i += len;
    }
    o.read = i;
    o.written = w;
    return o;
}

outcome utf16be_to_utf8(const std::uint8_t *in, std::size_t n, char *out, std::size_t cap,
                        bool replace)
{
    outcome o;
    std::size_t i = 0, w = 0;
    while (i < n) {
        if (little && n - i >= 16 && cap - w >= 8) {
            std::uint64_t a = load64(in + i), b = load64(in + i + 8);
            // High octets (even positions) zero, low octets below 0x80.
            if (((a | b) & 0x80FF80FF80FF80FFull) == 0) {
                std::uint64_t v = narrow4(a) | (narrow4(b) << 32);
                std::memcpy(out + w, &v, 8);
                i += 16;
                w += 8;
                continue;
            }
        }
        char32_t c;
        std::size_t used = 2;
        if (n - i < 2) {
            used = 1;
            c = 0xD800; // an odd last octet: no character
        } else {
            c = static_cast<char32_t>(in[i] << 8 | in[i + 1]);
        }
        if (c >= 0xD800 && c <= 0xDBFF && used == 2 && n - i >= 4) {
            char32_t lo = static_cast<char32_t>(in[i + 2] << 8 | in[i + 3]);
            if (lo >= 0xDC00 && lo <= 0xDFFF) {
                c = 0x10000 + ((c - 0xD800) << 10) + (lo - 0xDC00);
                used = 4;
            }
        }
        if (c >= 0xD800 && c <= 0xDFFF) {
            if (!replace) {
                o.f = fault::bad_code;
                break;
            }
            c = utf8_replacement;
        }
        std::size_t len = utf8_length(c);
        if (cap - w < len) {
            o.f = fault::no_room;
            break;
        }
        w += utf8_put(c, out + w);
        i += used;
    }
    o.read = i;
    o.written = w;
    return o;
}

} // namespace tarvex::charset
