// Latin-1 and IA5 to and from UTF-8 (each octet is the character of the
// same number), and the decoding by data_coding.
#include "charset.h"
#include "charset_loop.h"

namespace tarvex::charset {

outcome utf8_to_8bit(const std::uint8_t *in, std::size_t n, std::uint8_t *out,
                     std::size_t cap, char32_t limit, bool replace)
{
    return from_utf8_loop(in, n, replace, '?', no_run, [&](char32_t c, std::size_t w) {
        if (c > limit)
            return no_form;
        if (w == cap)
            return std::ptrdiff_t{0};
        out[w] = static_cast<std::uint8_t>(c);
        return std::ptrdiff_t{1};
    });
}

outcome bit8_to_utf8(const std::uint8_t *in, std::size_t n, char *out, std::size_t cap,
                     char32_t limit, bool replace)
{
    // Receipts and most texts are plain ASCII: runs of it copied at once.
    return to_utf8_loop(n, out, cap, replace, shared_to_utf8(in, n, out, cap),
                        [&](std::size_t i, char32_t &c) {
        c = in[i] > limit ? bad : in[i];
        return std::size_t{1};
    });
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
