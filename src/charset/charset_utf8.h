// UTF-8 steps shared by the conversions of the charset module: one
// character read with full validation, one written.
#ifndef TARVEX_CHARSET_UTF8_H
#define TARVEX_CHARSET_UTF8_H

#include <cstddef>
#include <cstdint>

namespace tarvex::charset {

// Reads the character at in[i] (i < n) into `c` and returns its length, or
// 0 when the octets there are not UTF-8: a stray continuation octet, a
// sequence cut short, an overlong form, a surrogate, or above U+10FFFF.
inline std::size_t utf8_next(const std::uint8_t *in, std::size_t n, std::size_t i, char32_t &c)
{
    std::uint8_t b = in[i];
    if (b < 0x80) {
        c = b;
        return 1;
    }
    std::size_t len;
    char32_t min;
    if ((b & 0xE0) == 0xC0) {
        len = 2, min = 0x80, c = b & 0x1F;
    } else if ((b & 0xF0) == 0xE0) {
        len = 3, min = 0x800, c = b & 0x0F;
    } else if ((b & 0xF8) == 0xF0) {
        len = 4, min = 0x10000, c = b & 0x07;
    } else {
        return 0;
    }
    if (len > n - i)
        return 0;
    for (std::size_t k = 1; k < len; ++k) {
        std::uint8_t t = in[i + k];
        if ((t & 0xC0) != 0x80)
            return 0;
        c = (c << 6) | (t & 0x3F);
    }
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return 0;
    return len;
}

constexpr std::size_t utf8_length(char32_t c)
{
    return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
}

// Writes `c` (a valid character) at out; the caller has checked the room.
inline std::size_t utf8_put(char32_t c, char *out)
{
    if (c < 0x80) {
        out[0] = static_cast<char>(c);
        return 1;
    }
    if (c < 0x800) {
        out[0] = static_cast<char>(0xC0 | (c >> 6));
        out[1] = static_cast<char>(0x80 | (c & 0x3F));
        return 2;
    }
    if (c < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (c >> 12));
        out[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (c & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (c >> 18));
    out[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (c & 0x3F));
    return 4;
}

} // namespace tarvex::charset

#endif
