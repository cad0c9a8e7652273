// UCS-2 / UTF-16BE to and from UTF-8. Runs of characters below U+0800 go
// in a tight loop (ASCII eight at a time in 64-bit words); everything else
// one character at a time.
#include <bit>
#include <cstring>

#include "charset.h"
#include "charset_loop.h"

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
    // Runs of characters below U+0800 (ASCII, Latin, Greek, Cyrillic, Hebrew,
    // Arabic...) in one tight loop, ASCII eight at a time; the rest, and
    // every fault, one at a time in the loop below.
    auto below800 = [&](std::size_t i0, std::size_t w0) {
        std::size_t i = i0, w = w0;
        while (i < n && cap - w >= 2) {
            if (little && in[i] < 0x80 && n - i >= 8 && cap - w >= 16) {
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
            std::uint8_t b = in[i];
            if (b < 0x80) {
                out[w] = 0;
                out[w + 1] = b;
                i += 1;
            } else if (b >= 0xC2 && b <= 0xDF && n - i >= 2 && (in[i + 1] & 0xC0) == 0x80) {
                out[w] = static_cast<std::uint8_t>((b >> 2) & 0x07);
                out[w + 1] = static_cast<std::uint8_t>((b << 6) | (in[i + 1] & 0x3F));
                i += 2;
            } else {
                break;
            }
            w += 2;
        }
        return run{i - i0, w - w0};
    };
    return from_utf8_loop(in, n, false, 0, below800, [&](char32_t c, std::size_t w) {
        std::ptrdiff_t need = c > 0xFFFF ? 4 : 2;
        if (cap - w < static_cast<std::size_t>(need))
            return std::ptrdiff_t{0};
        char32_t units[2] = {c, 0};
        if (need == 4) {
            char32_t v = c - 0x10000;
            units[0] = 0xD800 | (v >> 10);
            units[1] = 0xDC00 | (v & 0x3FF);
        }
        for (std::ptrdiff_t k = 0; k < need / 2; ++k) {
            out[w++] = static_cast<std::uint8_t>(units[k] >> 8);
            out[w++] = static_cast<std::uint8_t>(units[k]);
        }
        return need;
    });
}

outcome utf16be_to_utf8(const std::uint8_t *in, std::size_t n, char *out, std::size_t cap,
                        bool replace)
{
    // Runs of units below 0x0800 in one tight loop, ASCII eight at a time.
    auto below800 = [&](std::size_t i0, std::size_t w0) {
        std::size_t i = i0, w = w0;
        while (n - i >= 2) {
            if (little && in[i] == 0 && in[i + 1] < 0x80 && n - i >= 16 && cap - w >= 8) {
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
            unsigned u = static_cast<unsigned>(in[i] << 8 | in[i + 1]);
            if (u < 0x80 && cap - w >= 1) {
                out[w] = static_cast<char>(u);
                w += 1;
            } else if (u >= 0x80 && u < 0x800 && cap - w >= 2) {
                out[w] = static_cast<char>(0xC0 | (u >> 6));
                out[w + 1] = static_cast<char>(0x80 | (u & 0x3F));
                w += 2;
            } else {
                break;
            }
            i += 2;
        }
        return run{i - i0, w - w0};
    };
    return to_utf8_loop(n, out, cap, replace, below800, [&](std::size_t i, char32_t &c) {
        if (n - i < 2) {
            c = bad; // an odd last octet
            return std::size_t{1};
        }
        c = static_cast<char32_t>(in[i] << 8 | in[i + 1]);
        if (c < 0xD800 || c > 0xDFFF)
            return std::size_t{2};
        char32_t lo = n - i >= 4 ? static_cast<char32_t>(in[i + 2] << 8 | in[i + 3]) : 0;
        if (c <= 0xDBFF && lo >= 0xDC00 && lo <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (lo - 0xDC00);
            return std::size_t{4};
        }
        c = bad; // a surrogate without its pair
        return std::size_t{2};
    });
}

} // namespace tarvex::charset
