// The hex dump, byte for byte: 16 octets a line, three spaces of indent,
// two groups of eight in upper-case hex, the character column from
// position 56; and the shortened text for a buffer that cannot hold it all.
#include <gtest/gtest.h>

#include <climits>

#include "record_util.h"

namespace unit {
namespace {

std::string sp(size_t n) { return std::string(n, ' '); }

struct HexDump {
    int rc;
    std::string text;
};

HexDump hexdump(const Bytes &src, int destL = 2048)
{
    Bytes dest(static_cast<size_t>(destL), 0xA5);
    TailCopy in(src);
    HexDump d;
    d.rc = tarvex_dumpBuf(dest.data(), destL, const_cast<uint8_t *>(in.data()), in.size());
    d.text = std::string(reinterpret_cast<char *>(dest.data()),
                         strnlen(reinterpret_cast<char *>(dest.data()), dest.size()));
    EXPECT_LT(d.text.size(), dest.size()) << "no NUL within destL";
    return d;
}

Bytes range(int from, int n)
{
    Bytes b;
    for (int i = 0; i < n; ++i)
        b.push_back(static_cast<uint8_t>(from + i));
    return b;
}

struct Exact {
    const char *what;
    Bytes src;
    std::string text;
};
void PrintTo(const Exact &e, std::ostream *os) { *os << e.what; }

class HexDumpText : public testing::TestWithParam<Exact> {};

TEST_P(HexDumpText, IsExact)
{
    HexDump d = hexdump(GetParam().src);
    EXPECT_EQ(d.rc, 0);
    EXPECT_EQ(d.text, GetParam().text);
    EXPECT_STREQ(tarvex_strerror, "");
}

const std::string line_40_4F =
    "   40 41 42 43 44 45 46 47   48 49 4A 4B 4C 4D 4E 4F   @ABCDEFG HIJKLMNO\n";

INSTANTIATE_TEST_SUITE_P(
    Layout, HexDumpText,
    testing::Values(
        // A bind_transceiver_resp with system_id "ABC".
        Exact{"worked_example",
              {0x00, 0x00, 0x00, 0x14, 0x80, 0x00, 0x00, 0x09, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
               0x00, 0x01, 0x41, 0x42, 0x43, 0x00},
              "   00 00 00 14 80 00 00 09   00 00 00 00 00 00 00 01   ........ ........\n"
              "   41 42 43 00" + sp(41) + "ABC.\n"},
        Exact{"zero_bytes", {}, ""},
        // Three spaces, two digits, 50 spaces, the character, "\n".
        Exact{"one_byte", {0x41}, "   41" + sp(50) + "A\n"},
        // The eighth character is followed by its group's space.
        Exact{"eight_bytes", range(0x30, 8),
              "   30 31 32 33 34 35 36 37" + sp(29) + "01234567 \n"},
        Exact{"sixteen_bytes", range(0x40, 16), line_40_4F},
        Exact{"seventeen_bytes", range(0x40, 17), line_40_4F + "   50" + sp(50) + "P\n"},
        Exact{"nine_bytes", range(0x61, 9),
              "   61 62 63 64 65 66 67 68   69" + sp(24) + "abcdefgh i\n"},
        // Printable are 0x20 to 0x7E only; '%' and '\\' are shown as they are.
        Exact{"character_column",
              {0x1F, 0x20, 0x7E, 0x7F, 0x80, 0xFF, 0x0A, 0x41, 0x00, 0x61, 0x7A, 0x30, 0x39, 0x5C,
               0x22, 0x25},
              "   1F 20 7E 7F 80 FF 0A 41   00 61 7A 30 39 5C 22 25   . ~....A .az09\\\"%\n"}),
    [](const testing::TestParamInfo<Exact> &i) { return std::string(i.param.what); });

// The sizes of the text: 73 octets a full line, 56 + k (+1 from k = 8) for a
// last line of k octets, and the NUL; 448 octets fill 2045 of 2048.
TEST(HexDumpSize, FollowsTheLineLayout)
{
    for (int n = 0; n <= 448; ++n) {
        SCOPED_TRACE(n);
        int k = n % 16;
        size_t want = static_cast<size_t>(n / 16) * 73 + (k ? 56 + k + (k >= 8) : 0);
        HexDump d = hexdump(range(0, n));
        ASSERT_EQ(d.rc, 0);
        ASSERT_EQ(d.text.size(), want);
    }
    HexDump d = hexdump(range(0, 448));
    EXPECT_EQ(d.text.size() + 1, 2045u);
    EXPECT_EQ(d.text.find("not shown"), std::string::npos);
}

// The call empties the whole error text and resets its cursor.
TEST(HexDumpStatus, IsEmptiedByTheCall)
{
    std::memset(tarvex_strerror, 'E', sizeof tarvex_strerror - 1);
    tarvex_strerror[sizeof tarvex_strerror - 1] = '\0';
    ptrerror = tarvex_strerror + 100;
    tarvex_errno = TARVEX_ECSTR;
    HexDump d = hexdump(range(0, 3));
    EXPECT_EQ(d.rc, 0);
    EXPECT_EQ(ptrerror, tarvex_strerror);
    for (size_t i = 0; i < sizeof tarvex_strerror; ++i)
        ASSERT_EQ(tarvex_strerror[i], '\0') << "at " << i;
}

std::string notice(int n) { return "   ... " + std::to_string(n) + " bytes not shown\n"; }

// 449 octets do not fit 2048: the whole lines that leave room for the
// notice, then the notice; the result is 0.
TEST(HexDumpShortened, FourHundredFortyNineIntoTwoKilobytes)
{
    Bytes src = range(0, 449);
    std::string full = hexdump(src, 4096).text;
    ASSERT_EQ(full.size(), 28u * 73 + 57);
    HexDump d = hexdump(src, 2048);
    EXPECT_EQ(d.rc, 0);
    EXPECT_STREQ(tarvex_strerror, "");
    // 28 lines and "... 1 bytes" would need 2070 octets; 27 lines leave 17.
    EXPECT_EQ(d.text, full.substr(0, 27 * 73) + notice(17));
}

// For every destL from 1 to the full size, the text and its NUL stay within
// destL: the full text when it fits, else the most whole lines that leave
// room for the notice; below room for the notice alone the call fails with
// an empty text.
TEST(HexDumpShortened, NeverExceedsDestL)
{
    for (int n : {17, 100, 449, 1000}) {
        Bytes src = range(0, n);
        std::string full = hexdump(src, 1 << 16).text;
        for (int destL = 1; destL <= static_cast<int>(full.size()) + 2; ++destL) {
            SCOPED_TRACE("srcL " + std::to_string(n) + ", destL " + std::to_string(destL));
            Bytes dest(static_cast<size_t>(destL) + 16, 0xA5);
            TailCopy in(src);
            int rc = tarvex_dumpBuf(dest.data(), destL, const_cast<uint8_t *>(in.data()), in.size());
            for (size_t i = static_cast<size_t>(destL); i < dest.size(); ++i)
                ASSERT_EQ(dest[i], 0xA5) << "written at " << i;
            std::string text(reinterpret_cast<char *>(dest.data()));
            if (static_cast<int>(full.size()) < destL) {
                ASSERT_EQ(rc, 0);
                ASSERT_EQ(text, full);
                continue;
            }
            int lines = 0;
            while ((lines + 1) * 73 + static_cast<int>(notice(n - (lines + 1) * 16).size()) + 1 <=
                       destL &&
                   (lines + 1) * 16 < n)
                ++lines;
            if (static_cast<int>(notice(n).size()) + 1 > destL) {
                ASSERT_NE(rc, 0);
                ASSERT_EQ(tarvex_errno, TARVEX_ENOSPC);
                ASSERT_EQ(text, "");
                ASSERT_STRNE(tarvex_strerror, "");
            } else {
                ASSERT_EQ(rc, 0);
                ASSERT_EQ(text, full.substr(0, static_cast<size_t>(lines) * 73) +
                                    notice(n - lines * 16));
            }
        }
    }
}

// Too small for even the notice: the whole text says how small for how much.
TEST(HexDumpShortened, TooSmallTextIsExact)
{
    Bytes src = range(0, 100);
    uint8_t dest[20];
    EXPECT_EQ(tarvex_dumpBuf(dest, sizeof dest, src.data(), 100), TARVEX_ENOSPC);
    EXPECT_STREQ(tarvex_strerror, "tarvex_dumpBuf: a text of 20 octets cannot show 100 bytes");
    EXPECT_EQ(dest[0], 0);
}

// A size near INT_MAX is shortened like any other (its line count must not
// overflow); only the lines shown are read, 27 of them here.
TEST(HexDumpShortened, SizeNearIntMax)
{
    Bytes src = range(0, 27 * 16);
    for (int n : {INT_MAX, INT_MAX - 15, INT_MAX - 16}) {
        SCOPED_TRACE(n);
        Bytes dest(2048, 0xA5);
        ASSERT_EQ(tarvex_dumpBuf(dest.data(), 2048, src.data(), n), 0);
        std::string text(reinterpret_cast<char *>(dest.data()));
        EXPECT_EQ(text, hexdump(src).text + notice(n - 27 * 16));
    }
}

} // namespace
} // namespace unit
