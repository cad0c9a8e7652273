// The clients against a scripted fake SMSC that answers with exactly the
// bytes of each case: refusals, broken framing, split segments, PDUs of the
// wrong type or sequence_number, silence, a slow drip, enquire_link on the
// way, and connections that fail. After a connection attempt the exit
// status is 0 when every message was accepted and the unbind answered, 1
// when the session failed, whose last line counts the messages accepted;
// each wait lasts the configured timeout (1 s here).
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "checks.h"
#include "fake_smsc.h"
#include "support.h"
#include "tarvex_structs.h"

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
    std::vector<Seen> requests;         // what reached the SMSC
    std::string tally;                  // the last line of a failed run
    std::vector<std::string> printed{}; // texts the trace must hold too, in order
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

// No answer at all: the fake reads on, the client waits.
const Answer silence{};

// An enquire_link of the SMSC with `sequence`, then the awaited answer.
Answer enquire_links_then(std::vector<uint32_t> sequences, Bytes answer)
{
    Answer a;
    for (uint32_t seq : sequences)
        a.segments.push_back(Segment{0, header(0x10, 0x00000015, 0, seq)});
    a.segments.push_back(Segment{0, answer});
    return a;
}

// A bind_transmitter_resp with system_id "fake" and 30 vendor TLVs of one
// octet (tags 0x1400 to 0x141D, values 1 to 30): 16 + 5 + 30 * 5 = 171
// octets, whose record text is longer than 2048 characters.
Bytes bind_resp_30_tlvs()
{
    Bytes b = header(171, 0x80000002, 0, 1);
    b.insert(b.end(), {'f', 'a', 'k', 'e', 0x00});
    for (uint8_t i = 0; i < 30; ++i)
        b.insert(b.end(), {0x14, i, 0x00, 0x01, static_cast<uint8_t>(i + 1)}); // tag 0x14ii, length 1
    return b;
}

// A submit_sm_resp for sequence_number 2, message_id "1", and a TLV that
// its record has no list for: tag 0x1400, length 1, value 0x07.
Bytes submit_resp_with_tlv()
{
    Bytes b = header(0x17, 0x80000004, 0, 2);
    b.insert(b.end(), {'1', 0x00, 0x14, 0x00, 0x00, 0x01, 0x07});
    return b;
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
    // The last line of a failed run: the messages accepted, and the one
    // whose answer never came.
    auto tally = [](int accepted, int of, int unanswered = 0) {
        std::string t = "Messages accepted: " + std::to_string(accepted) + " of " +
                        std::to_string(of);
        if (unanswered)
            t += "; message " + std::to_string(unanswered) +
                 " was sent and not answered: the SMSC may have accepted it";
        return t;
    };
    const std::string none_of_one = tally(0, 1);
    return {
        // A refusal that is the header alone: the response is printed, and
        // the refusal names the status.
        {"BindRefusedWithoutBody", sub, one, {{0, reply(header(0x10, 0x80000002, 0x0D, 1))}},
         bind_fails("bind_transmitter refused: ESME_RBINDFAIL (0x0000000D)"), {bind1}, none_of_one,
         {"   00 00 00 10 80 00 00 02   00 00 00 0D 00 00 00 01"}},
        // A connection that the SMSC closes says so, and nothing more is
        // sent on it.
        {"ClosedInsteadOfBindResponse", sub, one, {{0, Answer{{}, true}}},
         bind_fails("Error in recv(): the SMSC closed the connection before bind_transmitter_resp "
                    "(sequence_number 1) came"),
         {bind1}, none_of_one},
        {"ClosedWithinTheLength", sub, one,
         {{0, Answer{{Segment{0, first(bind_resp_ok(), 2)}}, true}}},
         bind_fails("Error in recv(): the SMSC closed the connection after 2 octets of a PDU"),
         {bind1}, none_of_one},
        {"ClosedWithinTheBody", sub, one,
         {{0, Answer{{Segment{0, first(bind_resp_ok(), 18)}}, true}}},
         bind_fails(
             "Error in recv(): the SMSC closed the connection after 18 of the 21 octets of a PDU"),
         {bind1}, none_of_one},
        {"ClosedInsteadOfSubmitResponse", bat, three, {{2, Answer{{}, true}}},
         {"Error in recv(): the SMSC closed the connection before submit_sm_resp "
          "(sequence_number 3) came",
          "Error in smpp send message."},
         {bind1, submit2, {0x00000004, 3}}, tally(1, 3, 2)},
        // TCP may deliver a PDU in pieces: each split is waited for.
        {"SplitWithinTheLength", sub, one, {{0, split_at(2)}}, {}, {bind1, submit2, unbind3}, ""},
        {"SplitAfterTheHeader", sub, one, {{0, split_at(16)}}, {}, {bind1, submit2, unbind3}, ""},
        {"SplitWithinTheBody", sub, one, {{0, split_at(18)}}, {}, {bind1, submit2, unbind3}, ""},
        // command_length outside 16 to 1024 is refused before reading on.
        {"CommandLength8", sub, one, {{0, reply(first(header(8, 0x80000002, 0, 1), 8))}},
         bind_fails("Error in recv(): command_length 8 is outside 16 to 1024 octets, PDU refused"),
         {bind1}, none_of_one},
        {"CommandLength15", sub, one, {{0, reply(first(header(15, 0x80000002, 0, 1), 15))}},
         bind_fails("Error in recv(): command_length 15 is outside 16 to 1024 octets, PDU refused"),
         {bind1}, none_of_one},
        {"CommandLength1025", sub, one, {{0, reply(header(1025, 0x80000002, 0, 1))}},
         bind_fails(
             "Error in recv(): command_length 1025 is outside 16 to 1024 octets, PDU refused"),
         {bind1}, none_of_one},
        {"CommandLength70000", sub, one, {{0, reply(header(70000, 0x80000002, 0, 1))}},
         bind_fails(
             "Error in recv(): command_length 70000 is outside 16 to 1024 octets, PDU refused"),
         {bind1}, none_of_one},
        {"CommandLengthAllOnes", sub, one, {{0, reply(header(0xFFFFFFFF, 0x80000002, 0, 1))}},
         bind_fails("Error in recv(): command_length 4294967295 is outside 16 to 1024 octets, "
                    "PDU refused"),
         {bind1}, none_of_one},
        // A deliver_sm, which a transmitter does not take, is refused and
        // ends the session: no answer to it, no unbind.
        {"DeliverSmForSubmit", sub, one,
         {{1, reply([] {
               Bytes b = header(0x21, 0x00000005, 0, 8); // 16 + 17 octets of fields
               // service_type, ton, npi, source_addr, ton, npi, destination_addr,
               // esm_class, protocol_id, priority_flag, two times, four flags, sm_length
               b.insert(b.end(), 17, 0x00);
               return b;
           }())}},
         {"Error in recv(): deliver_sm (command_id 0x00000005) is neither the awaited "
          "submit_sm_resp nor generic_nack, PDU refused",
          "Error in smpp send message."},
         {bind1, submit2}, tally(0, 1, 1)},
        // A length refused after the bind ends the session at once: the
        // octets that follow the length are not read as the next PDU, and
        // no unbind is sent.
        {"CommandLength1025ForSubmit", sub, one,
         {{1, reply([] {
               Bytes b = header(1025, 0x80000004, 0, 2);
               Bytes unbind_resp = header(0x10, 0x80000006, 0, 3); // looks like an answer
               b.insert(b.end(), unbind_resp.begin(), unbind_resp.end());
               return b;
           }())}},
         {"Error in recv(): command_length 1025 is outside 16 to 1024 octets, PDU refused",
          "Error in smpp send message."},
         {bind1, submit2}, tally(0, 1, 1)},
        // A generic_nack decodes and refuses; any other PDU than the
        // awaited response is refused before decoding.
        {"GenericNackForBind", sub, one, {{0, reply(header(0x10, 0x80000000, 0x03, 1))}},
         bind_fails("bind_transmitter refused by generic_nack: ESME_RINVCMDID (0x00000003)"),
         {bind1}, none_of_one},
        // An enquire_link instead of the answer is answered, and the wait
        // for the bind response goes on to its end.
        {"EnquireLinkOnlyForBind", sub, one, {{0, reply(header(0x10, 0x00000015, 0, 7))}},
         bind_fails("Error in recv(): no bind_transmitter_resp (sequence_number 1) within 1 s"),
         {bind1, {0x80000015, 7}}, none_of_one},
        {"SubmitRespForBind", sub, one,
         {{0, reply([] {
               Bytes b = header(0x12, 0x80000004, 0, 1);
               b.insert(b.end(), {'9', 0x00});
               return b;
           }())}},
         bind_fails("Error in recv(): submit_sm_resp (command_id 0x80000004) is neither the "
                    "awaited bind_transmitter_resp nor generic_nack, PDU refused"),
         {bind1}, none_of_one},
        {"UnknownCommandIdForBind", sub, one, {{0, reply(header(0x10, 0x00000123, 0, 1))}},
         bind_fails("Error in recv(): PDU 0x00000123 (command_id 0x00000123) is neither the "
                    "awaited bind_transmitter_resp nor generic_nack, PDU refused"),
         {bind1}, none_of_one},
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
         bind_fails("Error in tarvex_unpack():..."), {bind1}, none_of_one},
        // Only the answer with the request's sequence_number is taken.
        {"OtherSequenceNumberForBind", sub, one,
         {{0, reply([] {
               Bytes b = header(0x15, 0x80000002, 0, 99);
               b.insert(b.end(), {'f', 'a', 'k', 'e', 0x00});
               return b;
           }())}},
         bind_fails("Error in recv(): bind_transmitter_resp with sequence_number 99 does not "
                    "answer sequence_number 1, PDU refused"),
         {bind1}, none_of_one},
        // A refused PDU ends the session at once: no unbind follows, and
        // nothing more is read.
        {"EarlierSequenceNumberForSubmit", sub, one,
         {{1, reply([] {
               Bytes b = header(0x12, 0x80000004, 0, 1);
               b.insert(b.end(), {'9', 0x00});
               return b;
           }())}},
         {"Error in recv(): submit_sm_resp with sequence_number 1 does not answer "
          "sequence_number 2, PDU refused",
          "Error in smpp send message."},
         {bind1, submit2}, tally(0, 1, 1)},
        {"GenericNackOfOtherSequenceNumber", bat, three,
         {{1, reply(header(0x10, 0x80000000, 0x03, 0))}},
         {"Error in recv(): generic_nack with sequence_number 0 does not answer sequence_number "
          "2, PDU refused",
          "Error in smpp send message."},
         {bind1, submit2}, tally(0, 3, 1)},

        // A silent SMSC at each step: one line naming what was awaited, and
        // the session ends there, without an unbind after the bind or a
        // submission.
        {"SilentAtBind", sub, one, {{0, silence}},
         bind_fails("Error in recv(): no bind_transmitter_resp (sequence_number 1) within 1 s"),
         {bind1}, none_of_one},
        {"SilentAtSubmit", sub, one, {{1, silence}},
         {"Error in recv(): no submit_sm_resp (sequence_number 2) within 1 s",
          "Error in smpp send message."},
         {bind1, submit2}, tally(0, 1, 1)},
        {"SilentAtSecondOfThree", bat, three, {{2, silence}},
         {"Error in recv(): no submit_sm_resp (sequence_number 3) within 1 s",
          "Error in smpp send message."},
         {bind1, submit2, {0x00000004, 3}}, tally(1, 3, 2)},
        // The SMSC unbinds while a response is awaited: its unbind is
        // answered with unbind_resp, both show in the trace, and the run
        // fails with the message unanswered.
        {"UnbindOfTheSmscForSubmit", sub, one, {{1, reply(header(0x10, 0x00000006, 0, 9))}},
         {"Error in recv(): the SMSC unbound (sequence_number 9) before submit_sm_resp "
          "(sequence_number 2) came, unbind_resp sent",
          "Error in smpp send message."},
         {bind1, submit2, {0x80000006, 9}}, tally(0, 1, 1),
         {"RECEIVE BUFFER \n   00 00 00 10 00 00 00 06   00 00 00 00 00 00 00 09",
          "command_id              0x00000006 (6) unbind\n",
          "SENDING PDU \ncommand_length          0x00000000 (0)\n"
          "command_id              0x80000006 (2147483654) unbind_resp\n"
          "command_status          0x00000000 (0) ESME_ROK\n"
          "sequence_number         0x00000009 (9)\n",
          "SENDING BUFFER \n   00 00 00 10 80 00 00 06   00 00 00 00 00 00 00 09"}},
        {"UnbindOfTheSmscForSecondOfThree", bat, three, {{2, reply(header(0x10, 0x00000006, 0, 1))}},
         {"Error in recv(): the SMSC unbound (sequence_number 1) before submit_sm_resp "
          "(sequence_number 3) came, unbind_resp sent",
          "Error in smpp send message."},
         {bind1, submit2, {0x00000004, 3}, {0x80000006, 1}}, tally(1, 3, 2)},
        // Every message accepted, and still a failed run: a retry would
        // send the message again.
        {"SilentAtUnbind", sub, one, {{2, silence}},
         {"Error in recv(): no unbind_resp (sequence_number 3) within 1 s", "Error in smpp close."},
         {bind1, submit2, unbind3}, tally(1, 1)},
        // A slow drip holds the client no longer than the timeout either:
        // 4 octets every 400 ms, of 21.
        {"SlowDripOfBindResponse", sub, one,
         {{0, Answer{{Segment{0, first(bind_resp_ok(), 4)},
                      Segment{400, first(from(bind_resp_ok(), 4), 4)},
                      Segment{400, first(from(bind_resp_ok(), 8), 4)},
                      Segment{400, from(bind_resp_ok(), 12)}}}}},
         bind_fails("Error in recv(): no whole bind_transmitter_resp (sequence_number 1) within "
                    "1 s, ..."),
         {bind1}, none_of_one},
        // The SMSC's enquire_link while a response is awaited is answered
        // with its own sequence_number, both show in the trace, and the
        // wait goes on. Before the bind is answered SMPP v3.4 takes none:
        // the answer says so with ESME_RINVBNDSTS.
        {"EnquireLinkBeforeBindResponse", sub, one,
         {{0, enquire_links_then({7}, bind_resp_ok())}},
         {},
         {bind1, {0x80000015, 7}, submit2, unbind3},
         "",
         {"RECEIVE BUFFER \n   00 00 00 10 00 00 00 15   00 00 00 00 00 00 00 07",
          "command_id              0x00000015 (21) enquire_link\n",
          "SENDING PDU \ncommand_length          0x00000000 (0)\n"
          "command_id              0x80000015 (2147483669) enquire_link_resp\n"
          "command_status          0x00000004 (4) ESME_RINVBNDSTS\n"
          "sequence_number         0x00000007 (7)\n",
          "SENDING BUFFER \n   00 00 00 10 80 00 00 15   00 00 00 04 00 00 00 07",
          "RECEIVE BUFFER \n   00 00 00 15 80 00 00 02"}},
        // enquire_links that keep coming do not make a wait longer: each is
        // answered, and the wait ends at its time.
        {"HundredEnquireLinksForBind", sub, one,
         {{0, [] {
               Answer a;
               for (uint32_t seq = 1001; seq <= 1100; ++seq)
                   a.segments.push_back(Segment{0, header(0x10, 0x00000015, 0, seq)});
               return a;
           }()}},
         bind_fails("Error in recv(): no bind_transmitter_resp (sequence_number 1) within 1 s"),
         [] {
             std::vector<Seen> seen{bind1};
             for (uint32_t seq = 1001; seq <= 1100; ++seq)
                 seen.push_back({0x80000015, seq});
             return seen;
         }(),
         none_of_one},
        {"TwoEnquireLinksBeforeSubmitResponse", bat, three,
         {{1, enquire_links_then({8, 9}, [] {
               Bytes b = header(0x12, 0x80000004, 0, 2);
               b.insert(b.end(), {'1', 0x00});
               return b;
           }())}},
         {},
         {bind1, submit2, {0x80000015, 8}, {0x80000015, 9}, {0x00000004, 3},
          {0x00000004, 4}, {0x00000006, 5}},
         ""},
        // A trace never decides the session: a response whose text is
        // longer than 2048 characters is shown whole and accepted.
        {"BindResponseWith30Tlvs", sub, one, {{0, reply(bind_resp_30_tlvs())}}, {},
         {bind1, submit2, unbind3}, "",
         {"   00 00 00 AB 80 00 00 02",
          "tlv[0]                  tag 0x1400 (5120) vendor-specific, length 0x0001 (1), "
          "value 01\n",
          "tlv[29]                 tag 0x141D (5149) vendor-specific, length 0x0001 (1), "
          "value 1E\n"}},
        // Optional parameters that the response's record has no list for
        // are named in the trace, and shown as a list's entries are.
        {"SubmitResponseWithTlv", sub, one, {{1, reply(submit_resp_with_tlv())}}, {},
         {bind1, submit2, unbind3}, "",
         {"message_id              \"1\"\n"
          "tarvex_unpack2: submit_sm_resp has no optional parameter list: skipped 1 TLV: "
          "0x1400 (tarvex_unpack_tlvs decodes them)\n"
          "tlv[0]                  tag 0x1400 (5120) vendor-specific, length 0x0001 (1), "
          "value 07\n"
          "-----------------------------------------------------------\nSENDING PDU \n"}},
        // Refused submissions and unbind, the status by its name.
        {"SmsubmitRefused", sub, one, {{1, reply(header(0x10, 0x80000004, 0x45, 2))}},
         {"submit_sm refused: ESME_RSUBMITFAIL (0x00000045)", "Error in smpp send message."},
         {bind1, submit2, unbind3}, none_of_one},
        {"SmbatchSecondOfThreeRefused", bat, three, {{2, reply(header(0x10, 0x80000004, 0x45, 3))}},
         {"submit_sm refused: ESME_RSUBMITFAIL (0x00000045)", "Error in smpp send message."},
         {bind1, submit2, {0x00000004, 3}, {0x00000006, 4}}, tally(1, 3)},
        {"SmbatchThrottled", bat, three, {{1, reply(header(0x10, 0x80000004, 0x58, 2))}},
         {"submit_sm refused: ESME_RTHROTTLED (0x00000058)", "Error in smpp send message."},
         {bind1, submit2, {0x00000006, 3}}, tally(0, 3)},
        // A status that SMPP v3.4 does not name shows in hex alone.
        {"SmsubmitRefusedWithVendorStatus", sub, one,
         {{1, reply(header(0x10, 0x80000004, 0x401, 2))}},
         {"submit_sm refused: 0x00000401", "Error in smpp send message."},
         {bind1, submit2, unbind3}, none_of_one},
        // The unbind's answer in pieces is shown whole and accepted.
        {"SplitUnbindResponse", sub, one,
         {{2, Answer{{Segment{0, first(header(0x10, 0x80000006, 0, 3), 6)},
                      Segment{200, from(header(0x10, 0x80000006, 0, 3), 6)}}}}},
         {}, {bind1, submit2, unbind3}, "",
         {"RECEIVE BUFFER \n   00 00 00 10 80 00 00 06   00 00 00 00 00 00 00 03",
          "command_id              0x80000006 (2147483654) unbind_resp\n"}},
        {"UnbindRefused", sub, one, {{2, reply(header(0x10, 0x80000006, 0x08, 3))}},
         {"unbind refused: ESME_RSYSERR (0x00000008)", "Error in smpp close."},
         {bind1, submit2, unbind3}, tally(1, 1)},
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
    std::string config = dir.write("config.xml",
                                   config_xml(loopback(smsc.port()) + " timeout=\"1\"",
                                              "system_id=\"f\" password=\"p\"", c.messages));
    testutil::Run r = run_client(c.program, config);
    const std::vector<Bytes> &got = smsc.requests();

    EXPECT_EQ(r.status, c.failures.empty() ? 0 : 1);
    EXPECT_EQ(r.err, "");
    std::vector<std::string> failures = failure_lines(r.out);
    ASSERT_EQ(failures.size(), c.failures.size()) << r.out;
    for (size_t i = 0; i < failures.size(); ++i) {
        EXPECT_TRUE(line_matches(c.failures[i], failures[i]))
            << "want: " << c.failures[i] << "\ngot:  " << failures[i];
    }
    size_t from = 0;
    for (const auto &text : c.printed) {
        size_t at = r.out.find(text, from);
        EXPECT_NE(at, std::string::npos) << "no \"" << text << "\" in order in:\n" << r.out;
        from = at == std::string::npos ? from : at + text.size();
    }
    // A failed run ends with its tally. Before it stands the failure that
    // ended the session; after a failed submission the unbind's trace
    // follows, unless a wait ran out. A session that went right ends with
    // the unbind_resp's text, of the unbind's sequence_number.
    const Seen &end = c.requests.back();
    char unbind_seq[64];
    std::snprintf(unbind_seq, sizeof unbind_seq, "sequence_number         0x%08X (%u)\n",
                  end.sequence, end.sequence);
    std::string last = unbind_seq;
    if (!failures.empty() &&
        (failures.back() != "Error in smpp send message." || end.id != unbind3.id))
        last = failures.back() + "\n";
    if (!c.tally.empty())
        last += c.tally + "\n";
    ASSERT_GE(r.out.size(), last.size());
    EXPECT_EQ(r.out.substr(r.out.size() - last.size()), last) << r.out;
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
    int closed = 0;
    int holder = loopback_socket(&closed);
    ASSERT_GE(holder, 0);
    // A label longer than 63 octets cannot go into a DNS query, so the
    // lookup fails on this machine without asking any name server.
    const std::string unresolvable = std::string(70, 'a') + ".invalid";
    struct Case {
        std::string tcp;
        std::vector<std::string> failures;
    };
    const Case cases[] = {
        {loopback(closed),
         {"Error in connect(127.0.0.1:" + std::to_string(closed) + "): Connection refused",
          "Error in tcp connect."}},
        // The configured host text is shown, not an address.
        {"host=\"localhost\" port=\"" + std::to_string(closed) + "\"",
         {"Error in connect(localhost:" + std::to_string(closed) + "): Connection refused",
          "Error in tcp connect."}},
        // The host is named, with the resolver's reason (which depends on
        // the machine's resolver).
        {"host=\"" + unresolvable + "\" port=\"2775\"",
         {"Error in getaddrinfo(): host \"" + unresolvable + "\" does not resolve: ...",
          "Error in tcp connect."}},
        {"host=\"" + unresolvable + "\" port=\"2775\" src_addr=\"127.0.0.1\"",
         {"Error in getaddrinfo(): host \"" + unresolvable + "\" does not resolve: ...",
          "Error in tcp connect."}},
        {"host=\"127.0.0.1\" port=\"1\" src_addr=\"192.0.2.1\"",
         {"Error in bind(192.0.2.1:0): Cannot assign requested address", "Error in tcp connect."}},
    };
    TempDir dir;
    for (const std::string program : {SMSUBMIT_PATH, SMBATCH_PATH}) {
        for (const auto &c : cases) {
            SCOPED_TRACE(program + " conn_tcp " + c.tcp);
            testutil::Run r = run_client(
                program, dir.write("config.xml", config_xml(c.tcp, "system_id=\"x\"", "<smpp_msg/>\n")));
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.err, "");
            std::vector<std::string> lines = failure_lines(r.out);
            ASSERT_EQ(lines.size(), 2u) << r.out;
            EXPECT_TRUE(line_matches(c.failures[0], lines[0])) << lines[0];
            EXPECT_EQ(r.out, lines[0] + "\n" + c.failures[1] + "\nMessages accepted: 0 of 1\n");
        }
    }
    close(holder);
}

// A listener that takes no more connections: its queue is full and it
// accepts none, so the system drops the client's SYN and the connect waits,
// no longer than the timeout.
TEST(ConnectFault, ConnectionNeverAnsweredTimesOut)
{
    int port = 0;
    int listener = loopback_socket(&port);
    ASSERT_GE(listener, 0);
    ASSERT_EQ(listen(listener, 0), 0);
    struct sockaddr_in a;
    std::memset(&a, 0, sizeof a);
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    // Connections that fill the queue, made without waiting.
    std::vector<int> fillers;
    for (int i = 0; i < 3; ++i) {
        int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
        fillers.push_back(fd);
    }
    // The first one made takes the only place in the queue: the queue is
    // full once it is up (writable), however long the machine takes.
    pollfd up{fillers[0], POLLOUT, 0};
    ASSERT_EQ(poll(&up, 1, 10000), 1);
    TempDir dir;
    testutil::Run r = run_client(
        SMSUBMIT_PATH,
        dir.write("config.xml", config_xml(loopback(port) + " timeout=\"1\"", "system_id=\"x\"",
                                           "<smpp_msg/>\n")));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "Error in connect(127.0.0.1:" + std::to_string(port) +
                         "): no answer within 1 s\nError in tcp connect.\n"
                         "Messages accepted: 0 of 1\n");
    for (int fd : fillers)
        close(fd);
    close(listener);
}

} // namespace
