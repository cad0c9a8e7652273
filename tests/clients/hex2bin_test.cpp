// hex2bin and unhex, called directly: the hex text of smbatch's messages.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "config_hex.h"
#include "support.h"

namespace {

using clients::Bytes;

struct Decoded {
    int result;
    Bytes bytes;
    std::string printed;
    std::string text_after; // the text as hex2bin left it
};

// Decodes into a buffer that ends exactly at the room the text may need
// (one byte per two characters, rounded up), so that a write past it is
// caught under AddressSanitizer; the buffer starts filled with 0xEE to show
// what was written.
Decoded decode(const std::string &text)
{
    std::string copy = text;
    size_t room = (text.size() + 1) / 2;
    auto bin = std::make_unique<unsigned char[]>(room ? room : 1);
    std::memset(bin.get(), 0xEE, room ? room : 1);
    testing::internal::CaptureStdout();
    int n = hex2bin(copy.data(), bin.get());
    Decoded d{n, Bytes(bin.get(), bin.get() + room), testing::internal::GetCapturedStdout(),
              std::string(copy.c_str())};
    if (n >= 0)
        d.bytes.resize(static_cast<size_t>(n));
    return d;
}

struct Example {
    const char *text;
    const char *bytes; // hex of the bytes expected
};

TEST(Hex2bin, DecodesDigitsSeparatorsAndComments)
{
    const Example examples[] = {
        {"48656c6c6f", "48656c6c6f"},
        {"48-65 6c,6C 6f", "48656c6c6f"},
        {"1 2 3", "010203"},
        {"abc", "ab0c"},
        {"41 # greeting", "41"},
        {"41", "41"},
        {"4 1", "0401"},
        {"f", "0f"},
        {"FfAa", "ffaa"},
        {"", ""},
        {" -./,\t\n!\"$%&()+", ""},
        {"# only a comment 0x", ""},
        {"41*42", "41"},
        {"41'42", "41"},
        // The first '#' cuts first, then the first '*' and '\'' of the rest.
        {"abcd#ef*gh'x", "abcd"},
        {"ab'cd#ef", "ab"},
        {"ab*cd'ef#", "ab"},
        // Bytes of 0x80 and above are negative as signed chars: separators.
        {"4\x80" "1\xff" "2", "040102"},
        {"\xc3\xa9" "ab", "ab"},
        // Control characters separate too.
        {"1\x01" "2\x1f" "3", "010203"},
    };
    for (const auto &e : examples) {
        SCOPED_TRACE(std::string("text \"") + e.text + "\"");
        Decoded d = decode(e.text);
        EXPECT_EQ(d.result, static_cast<int>(std::strlen(e.bytes) / 2));
        EXPECT_EQ(clients::hex_of(d.bytes), e.bytes);
        EXPECT_EQ(d.printed, "");
    }
}

TEST(Hex2bin, CutsTheTextAtItsComment)
{
    EXPECT_EQ(decode("41 # note").text_after, "41 ");
    EXPECT_EQ(decode("41 42").text_after, "41 42");
    EXPECT_EQ(decode("a'b*c").text_after, "a");
}

TEST(Hex2bin, LongestTextFillsItsRoomExactly)
{
    // 511 characters: 255 pairs and a lone digit give 256 bytes, the room
    // of one byte per two characters rounded up.
    std::string text(510, '7');
    text += 'f';
    Decoded d = decode(text);
    ASSERT_EQ(d.result, 256);
    EXPECT_EQ(d.bytes.back(), 0x0F);
    EXPECT_EQ(d.bytes.front(), 0x77);
}

TEST(Hex2bin, RefusesABytePastTheSlashThatIsNoDigit)
{
    const char *refused[] = {
        "0x41",     // the x
        "4g",       //
        "41 :",     // 0x3A, just above the digits
        "41 @",     // 0x40, just below A
        "G",        //
        "`",        // 0x60, just below a
        "41\x7f",   // DEL
        "41 ~",     //
        "12 34 zz", // the first bad byte is late in the text
    };
    for (const char *text : refused) {
        SCOPED_TRACE(std::string("text \"") + text + "\"");
        Decoded d = decode(text);
        EXPECT_EQ(d.result, -1);
        EXPECT_EQ(d.printed, "Bad hex digit encountered.\n");
        // Nothing was written: every byte still holds the fill.
        for (uint8_t b : d.bytes)
            EXPECT_EQ(b, 0xEE);
    }
}

TEST(Hex2bin, ABadByteInsideTheCommentIsNotLookedAt)
{
    Decoded d = decode("41 42 # 0xZZ");
    EXPECT_EQ(d.result, 2);
    EXPECT_EQ(clients::hex_of(d.bytes), "4142");
}

TEST(Unhex, GivesDigitValuesAndMinusOneForEverythingElse)
{
    const std::string lower = "0123456789abcdef";
    const std::string upper = "0123456789ABCDEF";
    for (int c = -128; c < 128; ++c) {
        char ch = static_cast<char>(c);
        size_t at = lower.find(ch);
        if (at == std::string::npos)
            at = upper.find(ch);
        int want = at == std::string::npos ? -1 : static_cast<int>(at);
        EXPECT_EQ(unhex(ch), want) << "character " << c;
    }
}

} // namespace
