// The clients' pdu_watch: each arrival split where a PDU ends, whatever the
// chunking of the stream, with what came of the PDU in progress.
#include "pdu_watch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support.h"

namespace {

using clients::Bytes;

// An enquire_link (16 octets) then a bind_transmitter_resp with system_id
// "fake" (21 octets).
Bytes two_pdus()
{
    return {0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x15, // command_length 16, enquire_link
            0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x07, // status 0, sequence_number 7
            0x00, 0x00, 0x00, 0x15, 0x80, 0x00, 0x00, 0x02, // command_length 21, bind_transmitter_resp
            0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, // status 0, sequence_number 1
            'f',  'a',  'k',  'e',  0x00};                  // system_id "fake"
}

struct Step {
    size_t chunk;          // octets that arrive
    std::vector<size_t> taken; // the parts take() gives of them, in order
    size_t got;            // of the PDU in progress after them
    uint32_t announced;
    size_t last;           // octets of the last whole PDU
};

struct WatchCase {
    std::string name;
    Bytes stream;
    std::vector<Step> steps;
};

std::vector<WatchCase> watch_cases()
{
    Bytes bad = {0x00, 0x00, 0x04, 0x01, 0x80, 0x00, 0x00, 0x04}; // command_length 1025
    const Bytes both = two_pdus();
    return {
        {"Whole", two_pdus(), {{37, {4, 12, 4, 17}, 0, 0, 21}}},
        {"OneOctetAtATime", Bytes(both.begin(), both.begin() + 6),
         {{1, {1}, 1, 0, 0}, {1, {1}, 2, 0, 0}, {1, {1}, 3, 0, 0}, {1, {1}, 4, 16, 0},
          {1, {1}, 5, 16, 0}, {1, {1}, 6, 16, 0}}},
        {"SplitWithinTheSecondLength", two_pdus(), {{18, {4, 12, 2}, 2, 0, 16}, {19, {2, 17}, 0, 0, 21}}},
        {"SplitWithinTheSecondBody", two_pdus(), {{30, {4, 12, 4, 10}, 14, 21, 16}, {7, {7}, 0, 0, 21}}},
        // Once the stream cannot be framed, everything goes to the engine,
        // which refuses it.
        {"LengthAboveTheMaximum", bad, {{8, {8}, 4, 1025, 0}}},
    };
}

class Watch : public testing::TestWithParam<WatchCase> {};

TEST_P(Watch, SplitsWherePdusEnd)
{
    const WatchCase &c = GetParam();
    pdu_watch w(1024);
    size_t at = 0;
    for (const Step &s : c.steps) {
        std::span<const uint8_t> in(c.stream.data() + at, s.chunk);
        std::vector<size_t> taken;
        while (!in.empty()) {
            std::span<const uint8_t> part = w.take(in);
            ASSERT_FALSE(part.empty());
            ASSERT_EQ(part.data(), in.data());
            taken.push_back(part.size());
            in = in.subspan(part.size());
        }
        at += s.chunk;
        EXPECT_EQ(taken, s.taken) << "after " << at << " octets";
        EXPECT_EQ(w.got(), s.got) << "after " << at << " octets";
        EXPECT_EQ(w.announced(), s.announced) << "after " << at << " octets";
        EXPECT_EQ(w.last().size(), s.last) << "after " << at << " octets";
    }
    // The last whole PDU is the bind_transmitter_resp, copied whole.
    if (c.name == "Whole") {
        EXPECT_EQ(Bytes(w.last().begin(), w.last().end()),
                  Bytes(c.stream.begin() + 16, c.stream.end()));
    }
}

INSTANTIATE_TEST_SUITE_P(Stream, Watch, testing::ValuesIn(watch_cases()),
                         [](const testing::TestParamInfo<WatchCase> &i) { return i.param.name; });

} // namespace
