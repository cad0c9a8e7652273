// UCS-2 / UTF-16BE to and from UTF-8. Runs of characters below U+0800 go
// 16 octets at a time (charset_utf16_block.h), their ends in a tight loop;
// everything else one character at a time.
#include "charset.h"
#include "charset_loop.h"
#include "charset_utf16_block.h"

namespace tarvex::charset {

outcome utf8_to_utf16be(const std::uint8_t *in, std::size_t n, std::uint8_t *out,
                        std::size_t cap)
{
    // Runs of characters below U+0800 (ASCII, Latin, Greek, Cyrillic, Hebrew,
    // Arabic...) in blocks, then to the run's end in a tight loop; the rest,
    // and every fault, one at a time in the loop below.
    auto below800 = [&](std::size_t i0, std::size_t w0) {
        block_run b = utf8_to_utf16be_blocks(in + i0, n - i0, out + w0, cap - w0);
        std::size_t i = i0 + b.read, w = w0 + b.written;
        while (i < n && cap - w >= 2) {
            std::uint8_t c = in[i];
            if (c < 0x80) {
                out[w] = 0;
                out[w + 1] = c;
                i += 1;
            } else if (c >= 0xC2 && c <= 0xDF && n - i >= 2 && (in[i + 1] & 0xC0) == 0x80) {
                out[w] = static_cast<std::uint8_t>((c >> 2) & 0x07);
                out[w + 1] = static_cast<std::uint8_t>((c << 6) | (in[i + 1] & 0x3F));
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
    // Runs of units below 0x0800 in blocks, then to the run's end in a tight
    // loop.
    auto below800 = [&](std::size_t i0, std::size_t w0) {
        block_run b = utf16be_to_utf8_blocks(in + i0, n - i0, out + w0, cap - w0);
        std::size_t i = i0 + b.read, w = w0 + b.written;
        while (n - i >= 2) {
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
