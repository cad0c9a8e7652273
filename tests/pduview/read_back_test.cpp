// What pduview and the clients print reads back exactly: pduview's output,
// given to pduview again, shows the same PDUs for every PDU length (so
// every length of the dump's last line), with its lines' trailing blanks
// cut or CRLF line ends, and beside record texts in any characters; the
// clients' traces likewise. And how standard input that is empty reads.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "pdu_bytes.h"
#include "run.h"
#include "tarvex_structs.h"

namespace {

using namespace pdubytes;

const std::string prog = PDUVIEW_PATH;

std::string read_text(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A data_sm header and `length` - 16 octets of a fixed pseudo-random mix
// in which blanks, NULs, DEL, 0xFF and letters come in runs, so that lines
// end in blanks, begin with them, or hold nothing else.
Bytes pdu_of_length(size_t length)
{
    static const uint8_t kinds[] = {0x20, 0x00, 0x7F, 0xFF, 'A', '~'};
    Bytes body;
    uint32_t seed = static_cast<uint32_t>(length) * 2654435761u;
    while (body.size() + 16 < length) {
        seed = seed * 1103515245u + 12345u;
        uint8_t octet = (seed >> 28) < 6 ? kinds[seed >> 28] : static_cast<uint8_t>(seed >> 16);
        for (size_t run = 1 + (seed >> 8) % 9; run > 0 && body.size() + 16 < length; --run)
            body.push_back(octet);
    }
    return pdu(DATA_SM, body);
}

// Every line of `text` without its trailing blanks.
std::string cut_trailing_blanks(const std::string &text)
{
    std::istringstream in(text);
    std::string line, out;
    while (std::getline(in, line)) {
        size_t end = line.find_last_not_of(' ');
        out += (end == std::string::npos ? "" : line.substr(0, end + 1)) + "\n";
    }
    return out;
}

std::string crlf(const std::string &text)
{
    std::string out;
    for (char c : text)
        out += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return out;
}

// pduview's output `first` given back to it, as printed, with trailing
// blanks cut and with CRLF line ends: each time the same output.
void expect_reads_back(const testutil::Run &first)
{
    for (const auto &[how, text] : {std::pair{"as printed", first.out},
                                    std::pair{"trailing blanks cut", cut_trailing_blanks(first.out)},
                                    std::pair{"CRLF", crlf(first.out)}}) {
        SCOPED_TRACE(how);
        testutil::Run again = testutil::run({prog}, text);
        EXPECT_EQ(again.err, "");
        EXPECT_EQ(again.status, first.status);
        EXPECT_TRUE(again.out == first.out) << "differs, " << again.out.size() << " against "
                                            << first.out.size() << " characters";
    }
}

// All lengths at once: a stream of one PDU of each length from 16 to 300.
TEST(PduviewReadBack, EveryLengthFrom16To300)
{
    Bytes stream;
    for (size_t length = 16; length <= 300; ++length)
        stream = stream + pdu_of_length(length);
    testutil::Run first = testutil::run({prog, "-f", "-"}, as_string(stream));
    ASSERT_EQ(first.err, "");
    ASSERT_NE(first.out.find("=== PDU 285 at octet 44730, 300 octets\n"), std::string::npos);
    expect_reads_back(first);
}

TEST(PduviewReadBack, LargePdus)
{
    for (size_t length : {2048u, 2049u, 4103u, 65536u}) {
        SCOPED_TRACE(length);
        testutil::Run first = testutil::run({prog, "-f", "-"}, as_string(pdu_of_length(length)));
        ASSERT_EQ(first.err, "");
        ASSERT_NE(first.out.find("parse tarvex_dumpBuf()"), std::string::npos) << first.out;
        expect_reads_back(first);
    }
}

// submit_sm from ACME to 447700900123 with the short message `message` in
// data_coding `coding`.
Bytes submit_sm(uint8_t coding, const Bytes &message)
{
    return pdu(SUBMIT_SM, cstr("") + Bytes{1, 1} + cstr("ACME") + Bytes{1, 1} +
                              cstr("447700900123") + Bytes{0, 0, 0} + cstr("") + cstr("") +
                              Bytes{0, 0, coding, 0, static_cast<uint8_t>(message.size())} +
                              message);
}

// Record texts whose decoded message is not ASCII.
TEST(PduviewReadBack, DecodedTextOfAnyCharacters)
{
    struct Case {
        const char *name;
        Bytes pdu;
        std::string shown; // the decoded text, as UTF-8
    };
    const Case cases[] = {
        // "Привет 😀" in UCS-2: Cyrillic, a space, a surrogate pair.
        {"ucs2",
         submit_sm(0x08, {0x04, 0x1F, 0x04, 0x40, 0x04, 0x38, 0x04, 0x32, 0x04, 0x35, 0x04, 0x42,
                          0x00, 0x20, 0xD8, 0x3D, 0xDE, 0x00}),
         "Привет 😀"},
        // GSM 03.38: Δ Φ Γ Λ Ω Π Ψ Σ Θ Ξ are 0x10 to 0x1A but 0x11 and 0x1B.
        {"gsm_greek", submit_sm(0x00, {0x10, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1A}),
         "ΔΦΓΛΩΠΨΣΘΞ"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        testutil::Run first = testutil::run({prog, "-f", "-"}, as_string(c.pdu));
        ASSERT_EQ(first.status, 0) << first.out;
        ASSERT_NE(first.out.find(c.shown), std::string::npos) << first.out;
        expect_reads_back(first);
    }
}

// The clients' traces of the sample configurations, as a user pastes them
// from a log: smsubmit's, and smbatch's with its UCS-2 message.
TEST(PduviewReadBack, ClientTraces)
{
    struct Case {
        const char *file;
        size_t pdus;
        std::string key;
    };
    const Case cases[] = {
        {TRACE_FILE, 6, "password                \"******\""},
        {SMBATCH_TRACE_FILE, 10, "short_message.text      \"Hi \xE2\x98\xBA\""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        std::string trace = read_text(c.file);
        ASSERT_NE(trace.find(c.key), std::string::npos);
        testutil::Run first = testutil::run({prog}, trace);
        EXPECT_EQ(first.status, 0);
        EXPECT_EQ(first.err, "");
        EXPECT_NE(first.out.find(c.key), std::string::npos);
        EXPECT_NE(first.out.find("=== PDU " + std::to_string(c.pdus) + " at octet"), std::string::npos);
        EXPECT_EQ(first.out.find("=== PDU " + std::to_string(c.pdus + 1) + " at octet"), std::string::npos);
        expect_reads_back(first);
    }
}

// A pipe that gives nothing was given empty; so was an empty file; a job
// with /dev/null for its input forgot -f.
TEST(PduviewEmptyInput, PipeFileAndNothing)
{
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    close(fds[1]);
    testutil::Run from_pipe = testutil::run_with_input({prog}, fds[0]);
    EXPECT_EQ(from_pipe.status, 255);
    EXPECT_EQ(from_pipe.out, "Capture standard input is empty.\n");

    testutil::Run json_pipe = testutil::run({prog, "--json"}, "");
    EXPECT_EQ(json_pipe.status, 255);
    EXPECT_EQ(json_pipe.out, "{\"error\":\"Capture standard input is empty.\"}\n");

    testutil::Run nothing = testutil::run({prog});
    EXPECT_EQ(nothing.status, 255);
    EXPECT_EQ(nothing.out.rfind("Error in parameters\n", 0), 0u) << nothing.out;
}

} // namespace
