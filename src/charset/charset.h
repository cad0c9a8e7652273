// Character sets of SMS user data to and from UTF-8: the GSM 03.38 default
// alphabet with its extension table (septets one per octet, and the packed
// 7-bit form), UCS-2 / UTF-16BE, Latin-1 and IA5.
//
// A leaf module: it depends on the C++ standard library alone, so that the
// codec's record dump and the text helpers can both call it. Every
// conversion writes into the caller's buffer and allocates nothing; nothing
// here has state. Input is untrusted: nothing is read past `n` octets or
// written past `cap`.
#ifndef TARVEX_CHARSET_H
#define TARVEX_CHARSET_H

#include <cstddef>
#include <cstdint>

namespace tarvex::charset {

enum class fault : std::uint8_t {
    none,
    no_room,   // the output is full; `read` says how far the input got
    bad_utf8,  // encode: the input is not UTF-8 at octet `read`
    unmapped,  // encode: character `ch` at octet `read` has no form in the set
    bad_code,  // decode: octet `read` starts a code the set does not define
               // (a septet above 0x7F, a lone surrogate, an odd last octet)
};

// How a conversion ended. On success `read` is the whole input.
struct outcome {
    fault f = fault::none;
    std::size_t read = 0;    // input octets used; at a fault, where it lies
    std::size_t written = 0; // output octets written
    char32_t ch = 0;         // the character of an `unmapped` fault
    explicit operator bool() const { return f == fault::none; }
};

// What replaces what cannot be converted, when the caller asks for it: '?'
// in an SMS character set, U+FFFD in UTF-8.
constexpr std::uint8_t gsm7_replacement = 0x3F;
constexpr char32_t utf8_replacement = 0xFFFD;

// The largest output for `n` input octets, so that a caller can size a buffer.
constexpr std::size_t gsm7_max_from_utf8(std::size_t n) { return 2 * n; }
constexpr std::size_t utf8_max_from_gsm7(std::size_t n) { return 3 * n; }
constexpr std::size_t utf16_max_from_utf8(std::size_t n) { return 2 * n; }
constexpr std::size_t utf8_max_from_utf16(std::size_t n) { return 3 * ((n + 1) / 2); }
constexpr std::size_t latin1_max_from_utf8(std::size_t n) { return n; }
constexpr std::size_t utf8_max_from_latin1(std::size_t n) { return 2 * n; }

// --- GSM 03.38, one septet per octet -------------------------------------
// A character of the extension table becomes 0x1B and its septet. With
// `replace`, a character outside both tables becomes '?'.
outcome utf8_to_gsm7(const std::uint8_t *in, std::size_t n, std::uint8_t *out,
                     std::size_t cap, bool replace);
// 0x1B followed by a septet the extension table lacks gives that septet's
// character of the default table, 0x1B 0x1B and a 0x1B at the end give a
// space (TS 23.038 6.2.1.1). A septet above 0x7F is a bad_code, or U+FFFD
// with `replace`.
outcome gsm7_to_utf8(const std::uint8_t *in, std::size_t n, char *out, std::size_t cap,
                     bool replace);

// Septets of a UTF-8 text in GSM 03.38, counting two for an extension
// character: `septets` receives the count; the outcome is bad_utf8 or
// unmapped (with `septets` counted up to there) when the text does not fit.
outcome gsm7_septets(const std::uint8_t *in, std::size_t n, std::size_t *septets);

// --- GSM 03.38 packed 7-bit (TS 23.038 6.1.2.1) ---------------------------
// Septet i occupies bits fill + 7i onwards of the output, least significant
// bit first; the `fill` bits (0 to 6) before the first septet realign the
// text after a user data header and are zero. Spare bits at the end are
// zero, except that seven spare bits carry a CR, and a text whose last
// septet is a CR ending on an octet boundary gets a second CR, so that the
// unpacker can tell padding from text (TS 23.038 6.1.2.3.1).
constexpr std::size_t packed_octets(std::size_t septets, unsigned fill)
{
    return (fill + 7 * septets + 7) / 8;
}
// Septets that pack_septets writes for `n` septets: n, or n + 1 with the
// second CR.
std::size_t packed_septet_count(const std::uint8_t *septets, std::size_t n, unsigned fill);
// Writes packed_octets(packed_septet_count(...), fill) octets to `out`.
std::size_t pack_septets(const std::uint8_t *septets, std::size_t n, unsigned fill,
                         std::uint8_t *out);
// Septets in `octets` octets after `fill` bits: `count` when the caller
// knows it (from TP-UDL), else all that fit, less a last one that ends on
// the octet boundary and is CR: the padding of seven spare bits. (Seven
// zero bits read as '@': without the count they are text, as TS 23.038
// has it.)
// Writes them to `out`, one an octet, and returns how many; `out` has room
// for (8 * octets) / 7. Septets past the octets are not invented: a `count`
// above what the octets hold is cut to it.
std::size_t unpack_septets(const std::uint8_t *in, std::size_t octets, unsigned fill,
                           std::uint8_t *out, std::size_t count = SIZE_MAX);
constexpr std::size_t unpacked_max(std::size_t octets) { return (8 * octets) / 7; }

// Fill bits after a user data header of `udh_octets` octets (its length
// octet included), so that the first character starts on a septet boundary.
constexpr unsigned fill_bits_after(std::size_t udh_octets)
{
    return static_cast<unsigned>((7 - (udh_octets * 8) % 7) % 7);
}

// --- UCS-2 / UTF-16BE -----------------------------------------------------
// A character above U+FFFF becomes a surrogate pair (UTF-16BE, as phones
// send emoji under data_coding 8). Nothing is unmapped.
outcome utf8_to_utf16be(const std::uint8_t *in, std::size_t n, std::uint8_t *out,
                        std::size_t cap);
// A surrogate pair becomes its one character; a lone surrogate or an odd
// last octet is a bad_code, or U+FFFD with `replace`.
outcome utf16be_to_utf8(const std::uint8_t *in, std::size_t n, char *out, std::size_t cap,
                        bool replace);

// --- Latin-1 (ISO 8859-1) and IA5 (ASCII) ---------------------------------
// `limit` is the last character of the set: 0xFF for Latin-1, 0x7F for IA5.
outcome utf8_to_8bit(const std::uint8_t *in, std::size_t n, std::uint8_t *out,
                     std::size_t cap, char32_t limit, bool replace);
outcome bit8_to_utf8(const std::uint8_t *in, std::size_t n, char *out, std::size_t cap,
                     char32_t limit, bool replace);

// --- data_coding ----------------------------------------------------------
enum class alphabet : std::uint8_t { gsm7, ia5, latin1, ucs2, binary, unknown };
// The alphabet of an SMPP data_coding value: 0 GSM 03.38 (the SMSC default
// alphabet as nearly every SMSC takes it), 1 IA5, 3 Latin-1, 8 UCS-2,
// 2 and 4 binary, and the TS 23.038 message-class group 0xF0 to 0xFF (bit 2:
// 8-bit data, else GSM 03.38). Other values: unknown.
constexpr alphabet alphabet_of(std::uint8_t data_coding)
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
// Decodes user data of `data_coding` into UTF-8 (GSM 03.38 one septet an
// octet). binary and unknown alphabets are a bad_code at octet 0.
outcome to_utf8(std::uint8_t data_coding, const std::uint8_t *in, std::size_t n, char *out,
                std::size_t cap, bool replace);
constexpr std::size_t utf8_max_from(std::size_t n) { return 3 * n; }

} // namespace tarvex::charset

#endif
