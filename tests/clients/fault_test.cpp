// The clients against a scripted fake SMSC that answers with exactly the
// bytes of each case: refusals, broken framing, split segments, PDUs of the
// wrong type, and connections that fail. After a connection attempt the
// exit status is 0 whatever the session gives; the failure shows in the
// messages.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "checks.h"
#include "fake_smsc.h"
#include "support.h"

namespace {

using namespace clients;

// A request as the fake read it: command_id and sequence_number.
struct Seen {
    uint32_t id, sequence;
    bool operator==(const Seen &o) const { return id == o.id && sequence == o.sequence; }
};
std::ostream &operator<<(std::ostream &os, const Seen &s)
{
    return os << "{0x" << std::hex << s.id << std::dec << ", " << s.sequence << "}";
}

const Seen bind1{0x00000002, 1}, submit2{0x00000004, 2}, unbind3{0x00000006, 3};

struct FaultCase {
    std::string name;
    std::string program;
    std::string messages;         // the smpp_msg elements
    std::map<int, Answer> answers; // by request index; the rest accepted
    // Every failure line, in order; one ending in "..." is matched by its
    // start (the library's own decode message follows it).
    std::vector<std::string> failures;
    std::vector<Seen> requests; // what reached the SMSC
    std::string printed = "";   // a text the trace must hold too
};

bool line_matches(const std::string &want, const std::string &got)
{
    const std::string dots = "...";
    if (want.size() >= dots.size() && want.compare(want.size() - 3, 3, dots) == 0)
        return got.compare(0, want.size() - 3, want, 0, want.size() - 3) == 0;
    return want == got;
}

// A bind_transmitter_resp for sequence_number 1 with system_id "fake",
// 21 octets.
Bytes bind_resp_ok()
{
    Bytes b = header(0x15, 0x80000002, 0, 1);
    b.insert(b.end(), {'f', 'a', 'k', 'e', 0x00});
    return b;
}

Bytes first(const Bytes &b, size_t n) { return Bytes(b.begin(), b.begin() + static_cast<long>(n)); }
Bytes from(const Bytes &b, size_t n) { return Bytes(b.begin() + static_cast<long>(n), b.end()); }

// The bind response in two segments, the second 200 ms after the first.
Answer split_at(size_t n)
{
    return Answer{{Segment{0, first(bind_resp_ok(), n)}, Segment{200, from(bind_resp_ok(), n)}}};
}

std::vector<FaultCase> fault_cases()
{
    const std::string one = "  <smpp_msg src=\"1\" dst=\"2\" msg=\"hi\" hex=\"41\"/>\n";
    const std::string three = "  <smpp_msg src=\"1\" hex=\"01\"/>\n"
                              "  <smpp_msg src=\"2\" hex=\"02\"/>\n"
                              "  <smpp_msg src=\"3\" hex=\"03\"/>\n";
    const std::string sub = SMSUBMIT_PATH, bat = SMBATCH_PATH;
    auto bind_fails = [&](std::string first_line) {
        return std::vector<std::string>{first_line, "Error in smpp connect."};
    };
    std::string too_long_256 = std::string(510, '0') + "1";
    std::string too_long_255 = std::string(510, 'a');
    return {
        // A refusal that is the header alone: the response is printed, and
        // the comparison reports it (command_id as a signed number).
        {"BindRefusedWithoutBody", sub, one, {{0, reply(header(0x10, 0x80000002, 0x0D, 1))}},
         bind_fails("Error in BIND(BIND_TRANSMITTER)[-2147483646:13]"), {bind1},
         "   00 00 00 10 80 00 00 02   00 00 00 0D 00 00 00 01"},
        {"ClosedInsteadOfBindResponse", sub, one, {{0, Answer{{}, true}}},
         bind_fails("Error in recv(PEEK)"), {bind1}},
        {"ClosedWithinTheLength", sub, one,
         {{0, Answer{{Segment{0, first(bind_resp_ok(), 2)}}, true}}},
         bind_fails("Error in recv(PEEK)"), {bind1}},
        {"ClosedWithinTheBody", sub, one,
         {{0, Answer{{Segment{0, first(bind_resp_ok(), 18)}}, true}}},
         bind_fails("Error in recv(21 bytes)"), {bind1}},
        // TCP may deliver a PDU in pieces: each split is waited for.
        {"SplitWithinTheLength", sub, one, {{0, split_at(2)}}, {}, {bind1, submit2, unbind3}},
        {"SplitAfterTheHeader", sub, one, {{0, split_at(16)}}, {}, {bind1, submit2, unbind3}},
        {"SplitWithinTheBody", sub, one, {{0, split_at(18)}}, {}, {bind1, submit2, unbind3}},
        // command_length outside 16 to 1024 is refused before reading on.
        {"CommandLength8", sub, one, {{0, reply(first(header(8, 0x80000002, 0, 1), 8))}},
         bind_fails("Error in recv(): command_length 8 is outside 16 to 1024 octets, PDU refused"),
         {bind1}},
        {"CommandLength15", sub, one, {{0, reply(first(header(15, 0x80000002, 0, 1), 15))}},
         bind_fails("Error in recv(): command_length 15 is outside 16 to 1024 octets, PDU refused"),
         {bind1}},
        {"CommandLength1025", sub, one, {{0, reply(header(1025, 0x80000002, 0, 1))}},
         bind_fails(
             "Error in recv(): command_length 1025 is outside 16 to 1024 octets, PDU refused"),
         {bind1}},
        {"CommandLength70000", sub, one, {{0, reply(header(70000, 0x80000002, 0, 1))}},
         bind_fails(
             "Error in recv(): command_length 70000 is outside 16 to 1024 octets, PDU refused"),
         {bind1}},
        {"CommandLengthAllOnes", sub, one, {{0, reply(header(0xFFFFFFFF, 0x80000002, 0, 1))}},
         bind_fails("Error in recv(): command_length 4294967295 is outside 16 to 1024 octets, "
                    "PDU refused"),
         {bind1}},
        // A generic_nack decodes and fails the comparison; any other PDU
        // than the awaited response is refused before decoding.
        {"GenericNackForBind", sub, one, {{0, reply(header(0x10, 0x80000000, 0x03, 1))}},
         bind_fails("Error in BIND(BIND_TRANSMITTER)[-2147483648:3]"), {bind1}},
        {"EnquireLinkForBind", sub, one, {{0, reply(header(0x10, 0x00000015, 0, 7))}},
         bind_fails("Error in recv(): command_id 0x00000015 is neither the awaited 0x80000002 "
                    "nor generic_nack, PDU refused"),
         {bind1}},
        {"SubmitRespForBind", sub, one,
         {{0, reply([] {
               Bytes b = header(0x12, 0x80000004, 0, 1);
               b.insert(b.end(), {'9', 0x00});
               return b;
           }())}},
         bind_fails("Error in recv(): command_id 0x80000004 is neither the awaited 0x80000002 "
                    "nor generic_nack, PDU refused"),
         {bind1}},
        // A bind response whose TLV runs past the PDU: a decode error, and
        // the nodes decoded so far are freed.
        {"BindResponseWithBrokenTlv", sub, one,
         {{0, reply([] {
               Bytes b = header(0x1F, 0x80000002, 0, 1);
               b.insert(b.end(), {'f', 'a', 'k', 'e', 0x00,     // system_id
                                  0x02, 0x10, 0x00, 0x01, 0x34, // sc_interface_version 0x34
                                  0x14, 0x00, 0x00, 0x09, 0x41}); // 9 octets announced, 1 there
               return b;
           }())}},
         bind_fails("Error in tarvex_unpack():..."), {bind1}},
        {"OtherSequenceNumberAccepted", sub, one,
         {{0, reply([] {
               Bytes b = header(0x15, 0x80000002, 0, 99);
               b.insert(b.end(), {'f', 'a', 'k', 'e', 0x00});
               return b;
           }())}},
         {}, {bind1, submit2, unbind3}},
        // Refused submissions and unbind.
        {"SmsubmitRefused", sub, one, {{1, reply(header(0x10, 0x80000004, 0x45, 2))}},
         {"Error in send(SUBMIT_SM)[80000004:00000045]", "Error in smpp send message."},
         {bind1, submit2, unbind3}},
        {"SmbatchSecondOfThreeRefused", bat, three, {{2, reply(header(0x10, 0x80000004, 0x45, 4))}},
         {"Error in send(SUBMIT_SM)[-2147483644:69]", "Error in smpp send message."},
         {bind1, {0x00000004, 3}, {0x00000004, 4}, unbind3}},
        {"UnbindRefused", sub, one, {{2, reply(header(0x10, 0x80000006, 0x08, 3))}},
         {"Error in send(UNBIND)[-2147483642:8]", "Error in smpp close."},
         {bind1, submit2, unbind3}},
        // Hex texts that are refused before anything is sent; the unbind
        // still goes.
        {"SmbatchBadHexDigit", bat, "  <smpp_msg hex=\"0x41\"/>\n  <smpp_msg hex=\"42\"/>\n", {},
         {"Bad hex digit encountered.", "Error in smpp send message."}, {bind1, unbind3}},
        {"SmbatchHexOf255Bytes", bat, "  <smpp_msg hex=\"" + too_long_255 + "\"/>\n", {},
         {"Error in hex text: it decodes to 255 bytes, short_message holds at most 254; "
          "message not sent",
          "Error in smpp send message."},
         {bind1, unbind3}},
        {"SmbatchHexOf256Bytes", bat, "  <smpp_msg hex=\"" + too_long_256 + "\"/>\n", {},
         {"Error in hex text: it decodes to 256 bytes, short_message holds at most 254; "
          "message not sent",
          "Error in smpp send message."},
         {bind1, unbind3}},
    };
}

void PrintTo(const FaultCase &c, std::ostream *os)
{
    *os << c.name;
}

class Fault : public testing::TestWithParam<FaultCase> {};

TEST_P(Fault, SessionEndsAsExpected)
{
    const FaultCase &c = GetParam();
    TempDir dir;
    FakeSmsc smsc(accept_but(c.answers));
    ASSERT_GT(smsc.port(), 0);
    std::string config = dir.write(
        "config.xml", config_xml(loopback(smsc.port()), "system_id=\"f\" password=\"p\"", c.messages));
    testutil::Run r = run_client(c.program, config);
    const std::vector<Bytes> &got = smsc.requests();

    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    std::vector<std::string> failures = failure_lines(r.out);
    ASSERT_EQ(failures.size(), c.failures.size()) << r.out;
    for (size_t i = 0; i < failures.size(); ++i) {
        EXPECT_TRUE(line_matches(c.failures[i], failures[i]))
            << "want: " << c.failures[i] << "\ngot:  " << failures[i];
    }
    if (!c.printed.empty()) {
        EXPECT_NE(r.out.find(c.printed), std::string::npos) << r.out;
    }
    // A failure that ends the session is the last line of the output; after
    // a failed submission the unbind's trace follows.
    if (!failures.empty() && failures.back() != "Error in smpp send message.") {
        std::string last = failures.back() + "\n";
        ASSERT_GE(r.out.size(), last.size());
        EXPECT_EQ(r.out.substr(r.out.size() - last.size()), last);
    }
    std::vector<Seen> seen;
    for (const auto &b : got)
        seen.push_back({be32(b, 4), be32(b, 12)});
    EXPECT_EQ(seen, c.requests);
}

INSTANTIATE_TEST_SUITE_P(FakeSmsc, Fault, testing::ValuesIn(fault_cases()),
                         [](const testing::TestParamInfo<FaultCase> &i) { return i.param.name; });

// No SMSC at all: the connection fails, nothing else is tried.
TEST(ConnectFault, RefusedConnectionAndUnresolvableHost)
{
    // A port held by a socket that does not listen: connections to it are
    // refused, and no other test can take it meanwhile.
    int holder = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    struct sockaddr_in a;
    std::memset(&a, 0, sizeof a);
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ASSERT_EQ(bind(holder, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
    ASSERT_EQ(getsockname(holder, reinterpret_cast<sockaddr *>(&a), &len), 0);
    const int closed = ntohs(a.sin_port);
    // A label longer than 63 octets cannot go into a DNS query, so the
    // lookup fails on this machine without asking any name server.
    const std::string unresolvable = std::string(70, 'a') + ".invalid";
    struct Case {
        std::string tcp;
        std::vector<std::string> failures;
    };
    const Case cases[] = {
        {loopback(closed),
         {"Error in connect(127.0.0.1:" + std::to_string(closed) + ")", "Error in tcp connect."}},
        // The configured host text is shown, not an address; no port is 0.
        {"host=\"localhost\"", {"Error in connect(localhost:0)", "Error in tcp connect."}},
        {"host=\"" + unresolvable + "\" port=\"2775\"",
         {"Error in gethostbyname_r().", "Error in tcp connect."}},
        {"host=\"" + unresolvable + "\" port=\"2775\" src_addr=\"127.0.0.1\"",
         {"Error in gethostbyname_r().", "Error in tcp connect."}},
        {"host=\"127.0.0.1\" port=\"1\" src_addr=\"192.0.2.1\"",
         {"Error in bind().", "Error in tcp connect."}},
    };
    TempDir dir;
    for (const std::string program : {SMSUBMIT_PATH, SMBATCH_PATH}) {
        for (const auto &c : cases) {
            SCOPED_TRACE(program + " conn_tcp " + c.tcp);
            testutil::Run r = run_client(
                program, dir.write("config.xml", config_xml(c.tcp, "system_id=\"x\"", "<smpp_msg/>\n")));
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(r.err, "");
            EXPECT_EQ(r.out, c.failures[0] + "\n" + c.failures[1] + "\n");
        }
    }
    close(holder);
}

} // namespace
