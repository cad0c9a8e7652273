// The view decoder against the record decoder on every PDU the tests hold:
// the hand-worked vectors (whole, asked for as each of the 27 types, and cut
// at every length), the sample captures and the fuzz seeds.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "one_decoder.h"

namespace unit {
namespace {

std::vector<std::pair<std::string, Bytes>> files_in(const std::string &dir, const std::string &ext)
{
    std::vector<std::pair<std::string, Bytes>> out;
    for (const auto &e : std::filesystem::directory_iterator(dir)) {
        if (!e.is_regular_file() || (!ext.empty() && e.path().extension() != ext))
            continue;
        std::ifstream f(e.path(), std::ios::binary);
        out.emplace_back(e.path().filename().string(),
                         Bytes(std::istreambuf_iterator<char>(f), {}));
    }
    std::sort(out.begin(), out.end());
    return out;
}

TEST(OneDecoder, HandWorkedVectors)
{
    for (const auto &[name, bytes] : rt_vectors()) {
        SCOPED_TRACE(name);
        expect_one_decoder(bytes);
        for (const PduInfo &p : all_pdus()) {
            SCOPED_TRACE(std::string("asked for as ") + p.name);
            expect_one_decoder(bytes, p.id);
        }
    }
}

// Cut at every length, with command_length as it was (framing errors) and
// saying the cut (the body decoder meets the end in every field).
TEST(OneDecoder, HandWorkedVectorsCutAtEveryLength)
{
    for (const auto &[name, whole] : rt_vectors()) {
        for (size_t n = 0; n < whole.size(); ++n) {
            SCOPED_TRACE(name + " cut to " + std::to_string(n) + " octets");
            Bytes b(whole.begin(), whole.begin() + static_cast<long>(n));
            expect_one_decoder(b);
            fix_length(b);
            expect_one_decoder(b);
        }
    }
}

TEST(OneDecoder, SampleCaptures)
{
    auto samples = files_in(TARVEX_SAMPLES_DIR, ".bin");
    ASSERT_FALSE(samples.empty());
    for (const auto &[name, bytes] : samples) {
        SCOPED_TRACE(name);
        expect_one_decoder(bytes);
    }
}

TEST(OneDecoder, FuzzSeeds)
{
    for (const char *dir : {TARVEX_CORPUS_DIR "/decode", TARVEX_CORPUS_DIR "/views"}) {
        auto seeds = files_in(dir, "");
        ASSERT_FALSE(seeds.empty()) << dir;
        for (const auto &[name, bytes] : seeds) {
            SCOPED_TRACE(std::string(dir) + "/" + name);
            expect_one_decoder(bytes);
        }
    }
}

} // namespace
} // namespace unit
