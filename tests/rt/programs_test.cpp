// The 27 round-trip programs, run as built: exit status, the rows of their
// output, the decoded record against the source record, and the encoded
// octets against the hand-worked PDUs of rt_pdus.txt. In the sanitizer build
// a leak of a list node makes a program fail at exit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <sstream>
#include <string>

#include "rt_output.h"
#include "rt_programs.h"
#include "run.h"
#include "vectors.h"

// Names the program in gtest's messages.
void PrintTo(const RtProgram &p, std::ostream *os) { *os << p.pdu << "_rt"; }

namespace {

const std::string vectors_file = std::string(TARVEX_VECTORS_DIR) + "/rt_pdus.txt";

// The dump without its command_length line, which only the decoded record
// fills in; `length_line` receives that line.
std::string without_length_line(const std::string &dump, std::string *length_line)
{
    std::istringstream in(dump);
    std::string line, rest;
    int found = 0;
    while (std::getline(in, line)) {
        if (line.rfind("command_length", 0) == 0) {
            *length_line = line;
            ++found;
        } else {
            rest += line + "\n";
        }
    }
    return found == 1 ? rest : "(" + std::to_string(found) + " command_length lines)\n" + rest;
}

// Whether `line` shows `n` in decimal, not as part of a longer number.
bool shows_number(const std::string &line, size_t n)
{
    const std::string digits = std::to_string(n);
    for (size_t at = line.find(digits); at != std::string::npos; at = line.find(digits, at + 1)) {
        size_t end = at + digits.size();
        if ((at == 0 || !std::isdigit(static_cast<unsigned char>(line[at - 1]))) &&
            (end == line.size() || !std::isdigit(static_cast<unsigned char>(line[end]))))
            return true;
    }
    return false;
}

class RoundTripProgram : public testing::TestWithParam<RtProgram> {};

TEST_P(RoundTripProgram, PrintsTheRoundTripOfItsPdu)
{
    const RtProgram &p = GetParam();
    auto vectors = testutil::vector_map(vectors_file);
    ASSERT_EQ(vectors.count(p.pdu), 1u) << "no section [" << p.pdu << "] in " << vectors_file;
    const testutil::Bytes &pdu = vectors[p.pdu];

    testutil::Run r = testutil::run({p.path});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, ""); // nothing on standard error, no sanitizer report either

    std::string why;
    auto text = rt::split_run(r.out, &why);
    ASSERT_TRUE(text) << why << "\n--- output:\n" << r.out;

    std::string source_length, decoded_length;
    ASSERT_NE(text->source_dump, "");
    EXPECT_EQ(without_length_line(text->decoded_dump, &decoded_length),
              without_length_line(text->source_dump, &source_length));
    // The decoded record holds the length of the whole PDU.
    EXPECT_TRUE(shows_number(decoded_length, pdu.size())) << decoded_length;

    auto octets = rt::hex_dump_octets(text->hex_dump, &why);
    ASSERT_TRUE(octets) << why;
    EXPECT_EQ(testutil::to_hex(*octets), testutil::to_hex(pdu));
}

INSTANTIATE_TEST_SUITE_P(All, RoundTripProgram, testing::ValuesIn(rt_programs),
                         [](const testing::TestParamInfo<RtProgram> &info) {
                             return std::string(info.param.pdu);
                         });

TEST(RoundTripPrograms, OneProgramForEachHandWorkedPdu)
{
    std::set<std::string> programs, sections;
    for (const RtProgram &p : rt_programs)
        programs.insert(p.pdu);
    for (auto &[name, bytes] : testutil::read_vectors(vectors_file))
        sections.insert(name);
    EXPECT_EQ(programs.size(), 27u);
    EXPECT_EQ(programs, sections);
}

// The hex dump is printed as the library renders it, with no line end added
// before the separator line: the 17 octets of deliver_sm_resp, worked by hand.
TEST(RoundTripPrograms, HexDumpRowsOfDeliverSmResp)
{
    auto p = std::find_if(std::begin(rt_programs), std::end(rt_programs),
                          [](const RtProgram &q) { return std::string(q.pdu) == "deliver_sm_resp"; });
    ASSERT_NE(p, std::end(rt_programs));
    testutil::Run r = testutil::run({p->path});
    const std::string rows = rt::parse_line("tarvex_dumpBuf") + rt::separator +
                             "   00 00 00 11 80 00 00 05   00 00 00 00 00 00 00 01   "
                             "........ ........\n"
                             "   00" + std::string(50, ' ') + ".\n" +
                             rt::separator + rt::parse_line("tarvex_unpack");
    EXPECT_NE(r.out.find(rows), std::string::npos) << r.out;
}

} // namespace
