// pduview on inputs of many PDUs: a stream of captures in one file, cut
// off at the end or with a length that cannot be; the same as hex text on
// standard input; its own output and a client's trace pasted back. Each
// PDU of a stream must show exactly as it shows alone.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "../clients/json.h"
#include "pdu_bytes.h"
#include "temp_dir.h"
#include "run.h"
#include "tarvex_structs.h"

namespace {

using namespace pdubytes;

const std::string prog = PDUVIEW_PATH;

// The committed samples in the order of the library's PDU list.
std::vector<std::string> sample_paths()
{
    std::vector<std::string> v;
#define TVX_PDU(pdu, constant, id) v.push_back(std::string(SAMPLES_DIR) + "/" #pdu ".bin");
#include "def_frame/pdus.def"
    return v;
}

// What pduview prints for `pdu` alone, given on standard input.
std::string alone(const Bytes &pdu)
{
    return testutil::run({prog, "-f", "-"}, as_string(pdu)).out;
}

std::string header(int number, size_t offset, size_t length)
{
    return "=== PDU " + std::to_string(number) + " at octet " + std::to_string(offset) + ", " +
           std::to_string(length) + " octets\n";
}

// The stream of PDUs and what pduview must print for their whole PDUs.
struct Stream {
    Bytes bytes;
    std::string shown;
    void add(const Bytes &pdu, int number)
    {
        shown += header(number, bytes.size(), pdu.size()) + alone(pdu);
        bytes = bytes + pdu;
    }
};

TEST(PduviewStream, TwentySevenSamplesTheLastCutOff)
{
    std::vector<std::string> paths = sample_paths();
    ASSERT_EQ(paths.size(), 27u);
    Stream s;
    for (size_t i = 0; i + 1 < paths.size(); ++i)
        s.add(read_file(paths[i]), static_cast<int>(i + 1));
    Bytes last = read_file(paths.back());
    ASSERT_GT(last.size(), 5u);
    const size_t at = s.bytes.size();
    s.bytes = s.bytes + Bytes(last.begin(), last.end() - 5);

    std::string name = testutil::temp_path("pduview_stream.XXXXXX");
    char *file = name.data();
    int fd = mkstemp(file);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, s.bytes.data(), s.bytes.size()), static_cast<ssize_t>(s.bytes.size()));
    close(fd);
    testutil::Run r = testutil::run({prog, "-f", file});
    unlink(file);

    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, s.shown + "=== PDU 27 at octet " + std::to_string(at) + ": " +
                         std::to_string(last.size() - 5) + " of " + std::to_string(last.size()) +
                         " octets, 5 missing: the PDU is cut off\n");
}

TEST(PduviewStream, TwentySevenSamplesAsHexOnStandardInput)
{
    Stream s;
    int n = 0;
    for (const auto &path : sample_paths())
        s.add(read_file(path), ++n);
    // One line of hex a PDU, as `xxd -p` would not split them, lower case.
    std::string hex;
    static const char digits[] = "0123456789abcdef";
    for (uint8_t b : s.bytes)
        hex += std::string{digits[b >> 4], digits[b & 15]};
    testutil::Run r = testutil::run({prog}, hex + "\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, s.shown);
}

TEST(PduviewStream, EachPduShownWhateverTheOthersDo)
{
    // enquire_link; a bind_transmitter whose password has no NUL; unbind;
    // then what is left: a header with command_length 8, or 2 octets.
    const Bytes ok = pdu(ENQUIRE_LINK, {});
    const Bytes broken = pdu(BIND_TRANSMITTER, cstr("smppclient1") + octets("secr"));
    const Bytes end = pdu(UNBIND, {});
    struct Case {
        const char *name;
        Bytes tail;
        std::string note;
    };
    const Case cases[] = {
        {"nothing after", {}, ""},
        {"length 8", with_length(pdu(UNBIND, {}), 8),
         "=== PDU 4 at octet 64: command_length 8 cannot be: command_length is below the 16-octet "
         "header; the 16 octets from here are not shown\n"},
        {"length 2049", with_length(pdu(UNBIND, {}), 2049),
         "=== PDU 4 at octet 64: 16 of 2049 octets, 2033 missing: the PDU is cut off\n"},
        {"length 65537", with_length(pdu(UNBIND, {}), 65537),
         "=== PDU 4 at octet 64: command_length 65537 cannot be: command_length is above the "
         "maximum PDU size; the 16 octets from here are not shown\n"},
        {"HTTP", octets("HTTP/1.1 400 Bad Request\r\n"),
         "=== PDU 4 at octet 64: command_length 1213486160 cannot be: command_length 0x48545450 "
         "is \"HTTP\": the peer sends an HTTP response; the 26 octets from here are not shown\n"},
        // An unknown command_id is framed, and shows its octets.
        {"unknown command_id", pdu(0x00000112, {}),
         header(4, 64, 16) + alone(pdu(0x00000112, {}))},
        {"two octets", {0x00, 0x00},
         "=== PDU 4 at octet 64: only 2 octets, too few for a command_length: the PDU is cut "
         "off\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Stream s;
        s.add(ok, 1);
        s.add(broken, 2);
        s.add(end, 3);
        testutil::Run r = testutil::run({prog, "-f", "-"}, as_string(s.bytes + c.tail));
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.out, s.shown + c.note);
        EXPECT_NE(s.shown.find("Error in tarvex_unpack()"), std::string::npos);
    }
}

// With --json, a stream gives one object a line, each the PDU's in order.
TEST(PduviewStream, TwentySevenSamplesAsJson)
{
    Bytes all;
    std::vector<std::pair<std::string, size_t>> want; // name, command_length
#define TVX_PDU(pdu, constant, id)                                                                \
    {                                                                                             \
        Bytes b = read_file(std::string(SAMPLES_DIR) + "/" #pdu ".bin");                          \
        want.emplace_back(#pdu, b.size());                                                        \
        all = all + b;                                                                            \
    }
#include "def_frame/pdus.def"
    testutil::Run r = testutil::run({prog, "--json"}, as_string(all));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    std::istringstream lines(r.out);
    std::string line;
    size_t n = 0;
    for (; std::getline(lines, line); ++n) {
        ASSERT_LT(n, want.size()) << line;
        SCOPED_TRACE(want[n].first);
        json::Value v;
        std::string error;
        ASSERT_TRUE(json::Parser(line).parse(v, error)) << error << ": " << line;
        EXPECT_EQ(v["pdu"].text, want[n].first);
        EXPECT_EQ(v["command_length"].integer(), static_cast<long long>(want[n].second));
        EXPECT_EQ(v["tlv"].kind, json::Value::Array);
    }
    EXPECT_EQ(n, want.size());
}

// What pduview prints is hex text that it reads back: its hex dump lines
// give the PDU again, everything else is passed over.
TEST(PduviewHexDump, OwnOutputReadsBack)
{
    for (const auto &path : sample_paths()) {
        SCOPED_TRACE(path);
        testutil::Run first = testutil::run({prog, "-f", path});
        ASSERT_EQ(first.status, 0);
        testutil::Run again = testutil::run({prog}, first.out);
        EXPECT_EQ(again.status, 0);
        EXPECT_EQ(again.out, first.out);
    }
}

// A whole smsubmit trace as a user pastes it from a log: the hex dumps of
// the six PDUs of the session, among their record texts and headings.
TEST(PduviewHexDump, ClientTracePasted)
{
    testutil::Run r = testutil::run({prog, "-f", std::string(TRACE_FILE)});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    const std::vector<std::pair<std::string, std::string>> want = {
        {header(1, 0, 39), " bind_transmitter\n"},     {header(2, 39, 28), " bind_transmitter_resp\n"},
        {header(3, 67, 96), " submit_sm\n"},           {header(4, 163, 18), " submit_sm_resp\n"},
        {header(5, 181, 16), " unbind\n"},             {header(6, 197, 16), " unbind_resp\n"},
    };
    size_t from = 0;
    for (const auto &[head, name] : want) {
        size_t at = r.out.find(head, from);
        ASSERT_NE(at, std::string::npos) << head << r.out;
        size_t next = r.out.find("=== PDU", at + head.size());
        std::string block = r.out.substr(at, next == std::string::npos ? next : next - at);
        EXPECT_NE(block.find(name), std::string::npos) << block;
        EXPECT_NE(block.find("parse tarvex_dumpPdu()"), std::string::npos) << block;
        from = at + head.size();
    }
    // The bind's password shows as the trace printed it.
    EXPECT_NE(r.out.find("password                \"******\""), std::string::npos);
}

} // namespace
