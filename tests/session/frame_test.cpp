// tarvex::frame: complete, incomplete and unframable heads of a stream, and
// every cut of a stream of two PDUs.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <tarvex/frame.hpp>

namespace {

using Bytes = std::vector<std::uint8_t>;
using tarvex::frame_status;

// enquire_link, sequence_number 1.
const Bytes enquire_link = {
    0x00, 0x00, 0x00, 0x10, // command_length 16
    0x00, 0x00, 0x00, 0x15, // command_id enquire_link
    0x00, 0x00, 0x00, 0x00, // command_status
    0x00, 0x00, 0x00, 0x01, // sequence_number 1
};

// submit_sm_resp, sequence_number 2, message_id "AB".
const Bytes submit_sm_resp = {
    0x00, 0x00, 0x00, 0x13, // command_length 19
    0x80, 0x00, 0x00, 0x04, // command_id submit_sm_resp
    0x00, 0x00, 0x00, 0x00, // command_status
    0x00, 0x00, 0x00, 0x02, // sequence_number 2
    0x41, 0x42, 0x00,       // message_id "AB"
};

// One row of the table: the octets handed to frame, the limit they are held to, and the result
// expected. The expected command_length is the first four octets read big-endian, so {0x00, 0x00,
// 0x04, 0x01} gives 1025; a refused head still reports the number that was read.
struct unframable_case {
    const char *name;
    Bytes head;
    std::size_t max_length;
    std::uint32_t command_length;
    std::string reason;
};

class Unframable : public testing::TestWithParam<unframable_case> {};

// An unframable result has length and missing both 0, since there is no PDU to take off the stream
// and no number of further octets would complete one. The reason is compared as a whole, so a
// change of wording in the library has to be made in the table too.
TEST_P(Unframable, NamesWhatArrived)
{
    const unframable_case &c = GetParam();
    tarvex::frame_result r = tarvex::frame(c.head, c.max_length);
    EXPECT_EQ(r.status, frame_status::unframable);
    EXPECT_EQ(r.command_length, c.command_length);
    EXPECT_EQ(r.length, 0u);
    EXPECT_EQ(r.missing, 0u);
    EXPECT_EQ(std::string(r.reason), c.reason);
}

// The limits are tested one octet outside: 15 is below the 16-octet header, 65537 above 65536,
// 1025 above 1024. Heads longer than four octets show that what follows the length field does not
// alter the verdict. The last two rows differ although both hold a command_id in the length's
// place: 0x80000009 is reported as lost framing, while 4 gets only the reason for a short length.
// Each name becomes part of a gtest test name, so it must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(
    Heads, Unframable,
    testing::Values(
        unframable_case{"zero", {0x00, 0x00, 0x00, 0x00}, 65536, 0,
                        "command_length is below the 16-octet header"},
        unframable_case{"fifteen", {0x00, 0x00, 0x00, 0x0F, 0x00}, 65536, 15,
                        "command_length is below the 16-octet header"},
        unframable_case{"above_default", {0x00, 0x01, 0x00, 0x01}, 65536, 65537,
                        "command_length is above the maximum PDU size"},
        unframable_case{"above_set_maximum", {0x00, 0x00, 0x04, 0x01}, 1024, 1025,
                        "command_length is above the maximum PDU size"},
        unframable_case{"http_response", {'H', 'T', 'T', 'P', '/', '1', '.', '1'}, 65536,
                        0x48545450,
                        "command_length 0x48545450 is \"HTTP\": the peer sends an HTTP response"},
        unframable_case{"http_get", {'G', 'E', 'T', ' ', '/'}, 65536, 0x47455420,
                        "command_length 0x47455420 is \"GET \": the peer sends an HTTP request"},
        unframable_case{"http_post", {'P', 'O', 'S', 'T'}, 65536, 0x504F5354,
                        "command_length 0x504F5354 is \"POST\": the peer sends an HTTP request"},
        unframable_case{"amqp", {'A', 'M', 'Q', 'P', 0x00, 0x00, 0x09, 0x01}, 65536, 0x414D5150,
                        "command_length 0x414D5150 is \"AMQP\": the peer speaks AMQP"},
        unframable_case{"ssh", {'S', 'S', 'H', '-', '2'}, 65536, 0x5353482D,
                        "command_length 0x5353482D is \"SSH-\": the peer speaks SSH"},
        // A ClientHello record: content type 22, version 3.1, length 0x00C8.
        unframable_case{"tls_client_hello", {0x16, 0x03, 0x01, 0x00, 0xC8, 0x01}, 65536,
                        0x16030100,
                        "command_length starts 0x16 0x03: a TLS handshake (the peer speaks TLS)"},
        unframable_case{"tls_alert", {0x15, 0x03, 0x03, 0x00, 0x02}, 65536, 0x15030300,
                        "command_length starts 0x15 0x03: a TLS alert (the peer speaks TLS)"},
        unframable_case{"rdp", {0x03, 0x00, 0x00, 0x2F, 0x2A}, 65536, 0x0300002F,
                        "command_length starts 0x03 0x00: a TPKT header (the peer speaks RDP)"},
        unframable_case{"response_id_as_length", {0x80, 0x00, 0x00, 0x09}, 65536, 0x80000009,
                        "command_length has the form of a response's command_id: the stream "
                        "lost its framing"},
        unframable_case{"request_id_as_length", {0x00, 0x00, 0x00, 0x04}, 65536, 4,
                        "command_length is below the 16-octet header"}),
    [](const testing::TestParamInfo<unframable_case> &i) { return std::string(i.param.name); });

// Before the length field is whole there is no command_length to count towards, so it is reported
// as 0 and missing counts up to the 16-octet header: 16 for an empty span, 13 after three octets.
TEST(Frame, FewerThanFourOctetsNeedTheHeader)
{
    for (std::size_t n = 0; n < 4; ++n) {
        tarvex::frame_result r = tarvex::frame(std::span(enquire_link).first(n));
        EXPECT_EQ(r.status, frame_status::incomplete) << n;
        EXPECT_EQ(r.missing, 16 - n) << n;
        EXPECT_EQ(r.command_length, 0u) << n;
        EXPECT_EQ(r.length, 0u) << n;
        EXPECT_TRUE(r.reason.empty());
    }
}

// The verdict must not wait for a full header: a peer that sends four wrong octets and then stops
// would otherwise look like one whose PDU is still arriving.
TEST(Frame, GarbageIsKnownOnceItsFourOctetsAreThere)
{
    const Bytes http = {'H', 'T', 'T', 'P'};
    for (std::size_t n = 0; n < 4; ++n)
        EXPECT_EQ(tarvex::frame(std::span(http).first(n)).status, frame_status::incomplete);
    EXPECT_EQ(tarvex::frame(http).status, frame_status::unframable);
}

// From the fourth octet on, the length is known and missing counts to the end of the PDU, not of
// the header: 15 after 4 octets, 3 after 16, 1 after 18. A reader can therefore ask for exactly
// the rest.
TEST(Frame, EveryCutOfAPdu)
{
    for (std::size_t n = 4; n < submit_sm_resp.size(); ++n) {
        tarvex::frame_result r = tarvex::frame(std::span(submit_sm_resp).first(n));
        EXPECT_EQ(r.status, frame_status::incomplete) << n;
        EXPECT_EQ(r.missing, submit_sm_resp.size() - n) << n;
        EXPECT_EQ(r.command_length, 19u);
    }
    tarvex::frame_result r = tarvex::frame(submit_sm_resp);
    EXPECT_EQ(r.status, frame_status::complete);
    EXPECT_EQ(r.length, 19u);
    EXPECT_EQ(r.missing, 0u);
    EXPECT_TRUE(r.reason.empty());
}

// The stream holds 16 + 19 + 2 = 37 octets. Each complete result gives the length to step over,
// and the two octets left at the end are too few for a length field, so 16 - 2 = 14 are missing.
TEST(Frame, AStreamOfPdusFramesOneAtATime)
{
    Bytes stream = enquire_link;
    stream.insert(stream.end(), submit_sm_resp.begin(), submit_sm_resp.end());
    stream.insert(stream.end(), {0x00, 0x00}); // the start of a third
    std::span<const std::uint8_t> rest(stream);
    std::vector<std::size_t> lengths;
    // The loop ends at the first head that is not complete. It relies on a complete result having
    // a length above 0, because rest would not move forward otherwise.
    for (;;) {
        tarvex::frame_result r = tarvex::frame(rest);
        if (r.status != frame_status::complete) {
            EXPECT_EQ(r.status, frame_status::incomplete);
            EXPECT_EQ(r.missing, 14u);
            break;
        }
        lengths.push_back(r.length);
        rest = rest.subspan(r.length);
    }
    EXPECT_EQ(lengths, (std::vector<std::size_t>{16, 19}));
}

// The maximum is inclusive. The first call leaves it to the default, and 65536 is accepted with
// 65536 - 4 = 65532 octets still to come.
TEST(Frame, TheMaximumIsALengthThatFrames)
{
    Bytes head = {0x00, 0x01, 0x00, 0x00}; // 65536
    tarvex::frame_result r = tarvex::frame(head);
    EXPECT_EQ(r.status, frame_status::incomplete);
    EXPECT_EQ(r.missing, 65532u);
    Bytes sixteen = enquire_link;
    // The same 16-octet PDU frames under a maximum of 16 and is refused under 15.
    EXPECT_EQ(tarvex::frame(sixteen, 16).status, frame_status::complete);
    EXPECT_EQ(tarvex::frame(sixteen, 15).status, frame_status::unframable);
}

// The same four octets are refused in the table under a maximum of 65536, so the protocol guess
// must apply only to a length that is out of range. Here 0x48545450 is 1213486160, and four octets
// of it have arrived.
TEST(Frame, ALengthThatFitsIsFramedWhateverItsOctetsSpell)
{
    // With a maximum above it, "HTTP" as a length is just a length.
    Bytes head = {'H', 'T', 'T', 'P'};
    tarvex::frame_result r = tarvex::frame(head, 0xFFFFFFFFu);
    EXPECT_EQ(r.status, frame_status::incomplete);
    EXPECT_EQ(r.missing, 0x48545450u - 4);
}

} // namespace
