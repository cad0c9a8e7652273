// Character sets against vectors worked out by hand from 3GPP TS 23.038:
// the default alphabet and its extension table (6.2.1, 6.2.1.1), 7-bit
// packing (6.1.2.1) with its padding rules (6.1.2.3.1), UCS-2 / UTF-16BE
// and Latin-1.
#include <gtest/gtest.h>

#include "text.hpp"
#include "text_util.h"

namespace {

using namespace tarvex::text;
using textutil::Bytes;
using textutil::hex;
using textutil::unhex;

struct Case {
    const char *utf8;
    const char *octets;
};

// Characters of the default alphabet away from their ASCII places, and the
// nine of the extension table, each behind the escape 0x1B.
const Case gsm7_cases[] = {
    {"@£$¥èéùìòÇ", "00 01 02 03 04 05 06 07 08 09"},
    {"\nØø\rÅå", "0A 0B 0C 0D 0E 0F"},
    {"Δ_ΦΓΛΩΠΨΣΘΞ", "10 11 12 13 14 15 16 17 18 19 1A"},
    {"ÆæßÉ", "1C 1D 1E 1F"},
    {" !\"#¤%&'()*+,-./", "20 21 22 23 24 25 26 27 28 29 2A 2B 2C 2D 2E 2F"},
    {"¡ÄÖÑÜ§¿", "40 5B 5C 5D 5E 5F 60"},
    {"äöñüà", "7B 7C 7D 7E 7F"},
    {"€", "1B 65"},
    {"[", "1B 3C"},
    {"]", "1B 3E"},
    {"{", "1B 28"},
    {"}", "1B 29"},
    {"~", "1B 3D"},
    {"^", "1B 14"},
    {"\\", "1B 2F"},
    {"|", "1B 40"},
    {"\f", "1B 0A"}, // form feed: the page break
    // Runs long enough for the 16-octet fast path, with a character off
    // the ASCII places inside one block and at the end of another.
    {"aaaaaaaaaaaaaaaaaaaa@aaaaaaaaaaaaaaaaaaa$",
     "61 61 61 61 61 61 61 61 61 61 61 61 61 61 61 61 61 61 61 61 00 "
     "61 61 61 61 61 61 61 61 61 61 61 61 61 61 61 61 61 61 61 02"},
};

TEST(Gsm7, EncodesAndDecodesTheTables)
{
    for (const Case &c : gsm7_cases) {
        auto enc = to_gsm7(c.utf8);
        ASSERT_TRUE(enc) << c.utf8 << ": " << enc.error().text();
        EXPECT_EQ(hex(*enc), c.octets) << c.utf8;
        auto dec = from_gsm7(unhex(c.octets));
        ASSERT_TRUE(dec) << c.octets << ": " << dec.error().text();
        EXPECT_EQ(*dec, c.utf8) << c.octets;
    }
}

TEST(Gsm7, ExtensionCharactersCostTwoSeptets)
{
    gsm7_fit f = fits_gsm7("€[]{}~^\\|");
    EXPECT_TRUE(f.fits);
    EXPECT_EQ(f.septets, 18u);
    EXPECT_EQ(fits_gsm7("hello").septets, 5u);
    EXPECT_EQ(fits_gsm7("").septets, 0u);
    EXPECT_EQ(data_coding_for("Grüße aus Köln, 5€"), gsm7_coding);
    EXPECT_EQ(data_coding_for("Привет"), ucs2_coding);
}

TEST(Gsm7, ReportsWhatDoesNotFit)
{
    gsm7_fit f = fits_gsm7("ab中c");
    EXPECT_FALSE(f);
    EXPECT_TRUE(f.utf8);
    EXPECT_EQ(f.offset, 2u);
    EXPECT_EQ(f.character, U'中');
    EXPECT_EQ(f.septets, 2u); // counted up to it

    f = fits_gsm7("ab\xC3");
    EXPECT_FALSE(f);
    EXPECT_FALSE(f.utf8);
    EXPECT_EQ(f.offset, 2u);
}

// Decoding rules of TS 23.038 6.2.1.1 for escapes that the table lacks.
TEST(Gsm7, DecodesStrayEscapesAsTheStandardSays)
{
    const Case cases[] = {
        {" ", "1B 1B"},  // reserved second escape: a space
        {"A", "1B 41"},  // unknown extension: the default table's character
        {"A ", "41 1B"}, // escape at the end: a space
    };
    for (const Case &c : cases) {
        auto dec = from_gsm7(unhex(c.octets));
        ASSERT_TRUE(dec) << c.octets;
        EXPECT_EQ(*dec, c.utf8) << c.octets;
    }
}

// "hellohello": h 0x68, e 0x65, l 0x6C, o 0x6F. Septet i takes bits 7i to
// 7i + 6 of the octet stream, least significant bit first, so octet k of a
// group of eight septets is (s[k] >> k) | (s[k+1] << (7 - k)):
//   s0 h >> 0 | s1 e << 7 = 68 | 80 = E8
//   s1 e >> 1 | s2 l << 6 = 32 | 00 = 32
//   s2 l >> 2 | s3 l << 5 = 1B | 80 = 9B
//   s3 l >> 3 | s4 o << 4 = 0D | F0 = FD
//   s4 o >> 4 | s5 h << 3 = 06 | 40 = 46
//   s5 h >> 5 | s6 e << 2 = 03 | 94 = 97
//   s6 e >> 6 | s7 l << 1 = 01 | D8 = D9
// then septets 8 and 9 in 14 bits: s8 l | s9 o << 7 = 6C | 80 = EC, and
// s9 o >> 1 = 37 with two zero spare bits.
TEST(Gsm7, HelloHelloPacks)
{
    auto packed = to_gsm7("hellohello", true);
    ASSERT_TRUE(packed) << packed.error().text();
    EXPECT_EQ(hex(*packed), "E8 32 9B FD 46 97 D9 EC 37");
    auto back = from_gsm7(*packed, true);
    ASSERT_TRUE(back) << back.error().text();
    EXPECT_EQ(*back, "hellohello");
}

// 160 characters fill the 140 octets of one SMS exactly. "ABCDEFGH"
// (0x41 to 0x48) packs, by the rule above, to
//   41 | 42 << 7 = 41;  42 >> 1 | 43 << 6 = 21 | C0 = E1;
//   43 >> 2 | 44 << 5 = 10 | 80 = 90;  44 >> 3 | 45 << 4 = 08 | 50 = 58;
//   45 >> 4 | 46 << 3 = 04 | 30 = 34;  46 >> 5 | 47 << 2 = 02 | 1C = 1E;
//   47 >> 6 | 48 << 1 = 01 | 90 = 91
// and twenty of them to twenty times those seven octets.
TEST(Gsm7, A160CharacterTextFillsOneSms)
{
    std::string text;
    std::string want;
    for (int i = 0; i < 20; ++i) {
        text += "ABCDEFGH";
        want += i ? " 41 E1 90 58 34 1E 91" : "41 E1 90 58 34 1E 91";
    }
    auto packed = to_gsm7(text, true);
    ASSERT_TRUE(packed);
    EXPECT_EQ(packed->size(), 140u);
    EXPECT_EQ(hex(*packed), want);
    EXPECT_EQ(*from_gsm7(*packed, true), text);
    auto unpacked = to_gsm7(text);
    ASSERT_TRUE(unpacked);
    EXPECT_EQ(std::string(unpacked->begin(), unpacked->end()), text); // one septet an octet
}

// Seven characters leave seven spare bits, which carry a CR rather than
// zeros that would read as '@' (TS 23.038 6.1.2.3.1): "1234567" and CR,
//   31 | 32 << 7 = 31;  32 >> 1 | 33 << 6 = 19 | C0 = D9;
//   33 >> 2 | 34 << 5 = 0C | 80 = 8C;  34 >> 3 | 35 << 4 = 06 | 50 = 56;
//   35 >> 4 | 36 << 3 = 03 | B0 = B3;  36 >> 5 | 37 << 2 = 01 | DC = DD;
//   37 >> 6 | 0D << 1 = 00 | 1A = 1A.
TEST(Gsm7, PaddingOfSevenSpareBits)
{
    auto packed = to_gsm7("1234567", true);
    ASSERT_TRUE(packed);
    EXPECT_EQ(hex(*packed), "31 D9 8C 56 B3 DD 1A");
    EXPECT_EQ(*from_gsm7(*packed, true), "1234567");
    // Seven zero bits are an eighth character, '@', unless the septet count
    // (TP-UDL, where the caller has it) says there are seven.
    EXPECT_EQ(*from_gsm7(unhex("31 D9 8C 56 B3 DD 00"), true), "1234567@");
    EXPECT_EQ(*from_gsm7_packed(unhex("31 D9 8C 56 B3 DD 00"), 0, 7), "1234567");
    // With the count a padding CR is not read either.
    EXPECT_EQ(*from_gsm7_packed(unhex("31 D9 8C 56 B3 DD 1A"), 0, 7), "1234567");
    // A wanted CR ending on the octet boundary gets a second CR (and one
    // zero bit), which the receiver shows as one line end.
    packed = to_gsm7("1234567\r", true);
    ASSERT_TRUE(packed);
    EXPECT_EQ(hex(*packed), "31 D9 8C 56 B3 DD 1A 0D");
    EXPECT_EQ(*from_gsm7(*packed, true), "1234567\r\r");
}

// After a 6-octet UDH (48 bits) one fill bit brings the text to the septet
// boundary at bit 49 (TS 23.040 9.2.3.24). "hello" then takes bits 1-36 of
// the octets after the UDH:
//   h << 1 = D0;  e | l << 7 = 65 | 00 = 65;  l >> 1 | l << 6 = 36 | 00 = 36;
//   l >> 2 | o << 5 = 1B | E0 = FB;  o >> 3 = 0D.
TEST(Gsm7, FillBitsAfterAUdh)
{
    auto text = from_gsm7_packed(unhex("D0 65 36 FB 0D"), 1);
    ASSERT_TRUE(text) << text.error().text();
    EXPECT_EQ(*text, "hello");
    auto bad = from_gsm7_packed(unhex("D0"), 7);
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().code(), TARVEX_EARG);
    bad = from_gsm7_packed(unhex("D0 65"), 1, 3);
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().text(), "from_gsm7_packed: 3 septets asked for, 2 octets hold 2");
}

TEST(Gsm7, UnencodableCharactersAreReportedOrReplacedOnRequest)
{
    auto r = to_gsm7("ab中");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().code(), TARVEX_EUNMAPPED);
    EXPECT_EQ(r.error().text(), "to_gsm7: character 3 (U+4E2D at octet 2) has no GSM 03.38 form");
    r = to_gsm7("é😀", false);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text(), "to_gsm7: character 2 (U+1F600 at octet 2) has no GSM 03.38 form");
    r = to_gsm7("ab中", false, true);
    ASSERT_TRUE(r);
    EXPECT_EQ(hex(*r), "61 62 3F");

    auto d = from_gsm7(unhex("41 80"));
    ASSERT_FALSE(d);
    EXPECT_EQ(d.error().code(), TARVEX_ECHARSET);
    EXPECT_EQ(d.error().text(), "from_gsm7: octet 1 (0x80) is not a septet of GSM 03.38");
    d = from_gsm7(unhex("41 80"), false, true);
    ASSERT_TRUE(d);
    EXPECT_EQ(*d, "A\xEF\xBF\xBD"); // U+FFFD
}

TEST(Utf8, MalformedInputIsRefusedWhereItLies)
{
    const struct {
        const char *text;
        const char *error;
    } cases[] = {
        {"ab\xC3", "to_gsm7: the text is not UTF-8 at octet 2 (0xC3)"},          // cut short
        {"a\xC0\xAF", "to_gsm7: the text is not UTF-8 at octet 1 (0xC0)"},       // overlong '/'
        {"\xED\xA0\x80", "to_gsm7: the text is not UTF-8 at octet 0 (0xED)"},    // a surrogate
        {"\xF4\x90\x80\x80", "to_gsm7: the text is not UTF-8 at octet 0 (0xF4)"}, // above U+10FFFF
        {"a\x80", "to_gsm7: the text is not UTF-8 at octet 1 (0x80)"},           // stray continuation
    };
    for (const auto &c : cases) {
        auto r = to_gsm7(c.text);
        ASSERT_FALSE(r) << c.text;
        EXPECT_EQ(r.error().code(), TARVEX_EUTF8);
        EXPECT_EQ(r.error().text(), c.error);
        EXPECT_FALSE(to_gsm7(c.text, false, true)) << "replace covers characters, not bad UTF-8";
        EXPECT_FALSE(to_ucs2(c.text));
    }
}

// UTF-16BE: U+041F П ... as their code units; U+1F600 as the surrogate
// pair D83D DE00 (0x1F600 - 0x10000 = 0xF600: high 0xD800 + (0xF600 >> 10)
// = D83D, low 0xDC00 + (0xF600 & 0x3FF) = DE00).
TEST(Ucs2, EncodesAndDecodesWithSurrogatePairsWhole)
{
    const Case cases[] = {
        {"Привет", "04 1F 04 40 04 38 04 32 04 35 04 42"},
        {"a😀b", "00 61 D8 3D DE 00 00 62"},
        {"€", "20 AC"},
        {"Hello, world 0123", "00 48 00 65 00 6C 00 6C 00 6F 00 2C 00 20 00 77 00 6F 00 72 00 6C "
                              "00 64 00 20 00 30 00 31 00 32 00 33"},
    };
    for (const Case &c : cases) {
        auto enc = to_ucs2(c.utf8);
        ASSERT_TRUE(enc) << c.utf8;
        EXPECT_EQ(hex(*enc), c.octets) << c.utf8;
        auto dec = from_ucs2(unhex(c.octets));
        ASSERT_TRUE(dec) << c.octets << ": " << dec.error().text();
        EXPECT_EQ(*dec, c.utf8);
    }
}

TEST(Ucs2, LoneSurrogatesAndHalfUnitsAreErrors)
{
    auto d = from_ucs2(unhex("00 61 D8 3D 00 62"));
    ASSERT_FALSE(d);
    EXPECT_EQ(d.error().code(), TARVEX_ECHARSET);
    EXPECT_EQ(d.error().text(), "from_ucs2: octet 2: 0xD83D is a surrogate without its pair");
    d = from_ucs2(unhex("DE 00"));
    ASSERT_FALSE(d);
    EXPECT_EQ(d.error().text(), "from_ucs2: octet 0: 0xDE00 is a surrogate without its pair");
    d = from_ucs2(unhex("00 61 00"));
    ASSERT_FALSE(d);
    EXPECT_EQ(d.error().text(), "from_ucs2: 3 octets: the last one is half a UCS-2 unit");
    d = from_ucs2(unhex("D8 3D 00 62 00"), true);
    ASSERT_TRUE(d);
    EXPECT_EQ(*d, "\xEF\xBF\xBD" "b\xEF\xBF\xBD");
}

TEST(Latin1, EncodesAndDecodes)
{
    auto enc = to_latin1("café ÿ");
    ASSERT_TRUE(enc);
    EXPECT_EQ(hex(*enc), "63 61 66 E9 20 FF");
    EXPECT_EQ(from_latin1(unhex("63 61 66 E9 20 FF")), "café ÿ");
    auto r = to_latin1("5€");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text(), "to_latin1: character 2 (U+20AC at octet 1) has no Latin-1 form");
    EXPECT_EQ(hex(*to_latin1("5€", true)), "35 3F");
}

TEST(DataCoding, PicksTheCharacterSet)
{
    Bytes e9 = {0xE9};
    EXPECT_EQ(*decode(e9, latin1_coding), "é");
    EXPECT_EQ(*decode(unhex("00 E9"), ucs2_coding), "é");
    EXPECT_EQ(*decode(unhex("05"), gsm7_coding), "é");
    EXPECT_EQ(*decode(unhex("05"), 0xF0), "é"); // message class group, GSM 03.38
    EXPECT_FALSE(decode(e9, ia5_coding));     // IA5 stops at 0x7F
    auto bin = decode(e9, 0x04);
    ASSERT_FALSE(bin);
    EXPECT_EQ(bin.error().code(), TARVEX_ECHARSET);
    EXPECT_EQ(bin.error().text(), "decode: data_coding 0x04 carries no text this library reads");
    EXPECT_EQ(hex(*encode("é", ucs2_coding)), "00 E9");
    EXPECT_EQ(hex(*encode("é", latin1_coding)), "E9");
    EXPECT_FALSE(encode("é", ia5_coding));
}

// Runs of plain ASCII go at once: what stops a run, anywhere in a long
// text, still comes out as itself (or fails, or is replaced).
TEST(DataCoding, EightBitSetsReadPastTheirAsciiRuns)
{
    struct Row {
        const char *name;
        std::uint8_t coding;
        std::string octets; // the message's octets as text
        bool replace;
        std::optional<std::string> utf8;
    };
    const std::string abc = "abcdefghijklmnopqrstuvwxyz"; // past one block of 16
    const Row rows[] = {
        {"Latin-1 letter after a block", latin1_coding, abc.substr(0, 20) + "\xE9xyz", false,
         abc.substr(0, 20) + "\xC3\xA9xyz"},
        {"IA5 marks inside and after runs", ia5_coding, "ab$cd" + abc + "@[\\]^_`{|}~\n\r\x7F",
         false, "ab$cd" + abc + "@[\\]^_`{|}~\n\r\x7F"},
        {"IA5 stops at 0x80 after a block", ia5_coding, abc + "\x80", false, std::nullopt},
        {"IA5 replaces 0x80 after a block", ia5_coding, abc + "\x80z", true,
         abc + "\xEF\xBF\xBDz"},
        {"Latin-1 controls and NUL", latin1_coding, abc.substr(0, 17) + std::string(1, '\0') + "\t",
         false, abc.substr(0, 17) + std::string(1, '\0') + "\t"},
    };
    for (const Row &r : rows) {
        Bytes in(r.octets.begin(), r.octets.end());
        auto out = decode(in, r.coding, r.replace);
        ASSERT_EQ(out.has_value(), r.utf8.has_value()) << r.name;
        if (r.utf8) {
            EXPECT_EQ(*out, *r.utf8) << r.name;
        }
    }
}

} // namespace
