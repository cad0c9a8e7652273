// Latin-1 and IA5 to and from UTF-8 (each octet is the character of the
// same number), and the alphabet behind a data_coding value.
#include "charset.h"
#include "charset_utf8.h"

namespace tarvex::charset {

outcome utf8_to_8bit(const std::uint8_t *in, std::size_t n, std::uint8_t *out,
                     std::size_t cap, char32_t limit, bool replace)
{
    outcome o;
    std::size_t i = 0, w = 0;
    while (i < n) {
        char32_t c;
        std::size_t len = utf8_next(in, n, i, c);
        if (len == 0) {
            o.f = fault::bad_utf8;
            break;
        }
        if (c > limit) {
            if (!replace) {
                o.f = fault::unmapped;
                o.ch = c;
                break;
            }
            c = '?';
        }
        if (w == cap) {
            o.f = fault::no_room;
            break;
        }
        out[w++] = static_cast<std::uint8_t>(c);
        i += len;
    }
    o.read = i;
    o.written = w;
    return o;
}

outcome bit8_to_utf8(const std::uint8_t *in, std::size_t n, char *out, std::size_t cap,
                     char32_t limit, bool replace)
{
    outcome o;
    std::size_t i = 0, w = 0;
    for (; i < n; ++i) {
        char32_t c = in[i];
        if (c > limit) {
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
    }
    o.read = i;
    o.written = w;
    return o;
}

alphabet alphabet_of(std::uint8_t data_coding)
{
    switch (data_coding) {
    case 0x00: return alphabet::gsm7;
    case 0x01: return alphabet::ia5;
    case 0x02:
    case 0x04: return alphabet::binary;
    case 0x03: return alphabet::latin1;
    case 0x08: return alphabet::ucs2;
    default:
        if ((data_coding & 0xF0) == 0xF0)
            return data_coding & 0x04 ? alphabet::binary : alphabet::gsm7;
        return alphabet::unknown;
    }
}

outcome to_utf8(std::uint8_t data_coding, const std::uint8_t *in, std::size_t n, char *out,
                std::size_t cap, bool replace)
{
    switch (alphabet_of(data_coding)) {
    case alphabet::gsm7: return gsm7_to_utf8(in, n, out, cap, replace);
    case alphabet::ia5: return bit8_to_utf8(in, n, out, cap, 0x7F, replace);
    case alphabet::latin1: return bit8_to_utf8(in, n, out, cap, 0xFF, replace);
    case alphabet::ucs2: return utf16be_to_utf8(in, n, out, cap, replace);
    case alphabet::binary:
    case alphabet::unknown: break;
    }
    outcome o;
    o.f = fault::bad_code;
    return o;
}

} // namespace tarvex::charset
