// The codec's copies of a C-Octet String and of octets, against a plain
// octet-by-octet copy. C-Octet Strings:
// every span up to 40 octets, the NUL at every place in it and past it, and
// the source and destination at every alignment. What the copy writes must
// be exactly what the plain copy writes: the octets up to and with the NUL,
// or the whole span when no NUL stands there, and nothing else. Both buffers
// end with the span, so that a read or write past it shows under ASan.
#include <gtest/gtest.h>

#include <vector>

#include "codec_cstr.h"

namespace unit {
namespace {

TEST(CopyCstr, WritesWhatAnOctetByOctetCopyWrites)
{
    for (size_t align = 0; align < 8; ++align) {
        for (size_t span = 0; span <= 40; ++span) {
            for (size_t nul = 0; nul <= span + 1; ++nul) {
                std::vector<uint8_t> src(align + span);
                for (size_t k = 0; k < src.size(); ++k)
                    src[k] = static_cast<uint8_t>('a' + k % 26);
                if (nul < span)
                    src[align + nul] = 0;
                std::vector<uint8_t> want(align + span, 0xEE), got = want;
                size_t want_n = 0;
                for (size_t k = 0; k < span; ++k) {
                    want[align + k] = src[align + k];
                    if (src[align + k] == 0) {
                        want_n = k + 1;
                        break;
                    }
                }
                size_t n = tarvex::copy_cstr(got.data() + align, src.data() + align, span);
                ASSERT_EQ(n, want_n) << "align " << align << " span " << span << " nul " << nul;
                ASSERT_EQ(got, want) << "align " << align << " span " << span << " nul " << nul;
            }
        }
    }
}

// Octets: every length up to past the last block size, at every alignment,
// into a buffer that ends with them.
TEST(CopyOctets, WritesWhatAnOctetByOctetCopyWrites)
{
    for (size_t align = 0; align < 16; ++align) {
        for (size_t n = 0; n <= 80; ++n) {
            std::vector<uint8_t> src(align + n), got(align + n, 0xEE), want = got;
            for (size_t k = 0; k < n; ++k)
                src[align + k] = want[align + k] = static_cast<uint8_t>(k + 1);
            tarvex::copy_octets(got.data() + align, src.data() + align, n);
            ASSERT_EQ(got, want) << "align " << align << " n " << n;
        }
    }
}

} // namespace
} // namespace unit
