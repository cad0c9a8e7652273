// UCS-2 / UTF-16BE to and from UTF-8. Runs of ASCII move eight characters
// at a time in 64-bit words; everything else goes one character at a time.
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
    auto ascii8 = [&](std::size_t i, std::size_t w) {
        if (!little || n - i < 8 || cap - w < 16)
            return run{};
        std::uint64_t v = load64(in + i);
        if (v & 0x8080808080808080ull)
            return run{};
        std::uint64_t lo = widen4(v), hi = widen4(v >> 32);
        std::memcpy(out + w, &lo, 8);
        std::memcpy(out + w + 8, &hi, 8);
        return run{8, 16};
    };
    return from_utf8_loop(in, n, false, 0, ascii8, [&](char32_t c, std::size_t w) {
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
    auto ascii8 = [&](std::size_t i, std::size_t w) {
        if (!little || n - i < 16 || cap - w < 8)
            return run{};
        std::uint64_t a = load64(in + i), b = load64(in + i + 8);
        // High octets (even positions) zero, low octets below 0x80.
        if ((a | b) & 0x80FF80FF80FF80FFull)
            return run{};
        std::uint64_t v = narrow4(a) | (narrow4(b) << 32);
        std::memcpy(out + w, &v, 8);
        return run{16, 8};
    };
    return to_utf8_loop(n, out, cap, replace, ascii8, [&](std::size_t i, char32_t &c) {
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
