// Decoding rules beyond the field lists: error responses without a body,
// optional parameters after the body of a record that has no list for them,
// and the status text after a success.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "record_util.h"
#include "rt_records.h"

namespace unit {
namespace {

using testing::HasSubstr;
using testing::StartsWith;

Bytes header(uint32_t id, uint32_t status, uint32_t seq)
{
    Bytes b(16, 0);
    put32(b, 0, 16);
    put32(b, 4, id);
    put32(b, 8, status);
    put32(b, 12, seq);
    return b;
}

struct ErrorResponse {
    uint32_t id;
    uint32_t status;
};
void PrintTo(const ErrorResponse &e, std::ostream *os)
{
    *os << "command_id " << e.id << ", command_status " << e.status;
}

class HeaderOnlyErrorResponse : public testing::TestWithParam<ErrorResponse> {};

// SMSCs answer a failed bind or submission with the header alone: the
// 16 octets decode into the header fields and an empty body.
TEST_P(HeaderOnlyErrorResponse, DecodesWithEmptyBody)
{
    const ErrorResponse &e = GetParam();
    Bytes wire = header(e.id, e.status, 7);
    Rec empty;
    empty.u.generic_nack.command_length = 16;
    empty.u.generic_nack.command_id = e.id;
    empty.u.generic_nack.command_status = e.status;
    empty.u.generic_nack.sequence_number = 7;

    TailCopy in(wire);
    Rec got;
    ASSERT_EQ(tarvex_unpack(e.id, got.ptr(), in.data(), in.size()), 0) << tarvex_strerror;
    EXPECT_STREQ(tarvex_strerror, "");
    EXPECT_EQ(fields(e.id, got.ptr(), true), fields(e.id, empty.ptr(), true));
    Rec got2;
    ASSERT_EQ(tarvex_unpack2(got2.ptr(), in.data(), in.size()), 0) << tarvex_strerror;
    EXPECT_EQ(fields(e.id, got2.ptr(), true), fields(e.id, empty.ptr(), true));

    // Without an error status the body is required.
    put32(wire, 8, 0);
    TailCopy ok_status(wire);
    Rec r3;
    EXPECT_EQ(tarvex_unpack(e.id, r3.ptr(), ok_status.data(), ok_status.size()), TARVEX_ETRUNC);
}

INSTANTIATE_TEST_SUITE_P(
    Responses, HeaderOnlyErrorResponse,
    testing::Values(ErrorResponse{BIND_TRANSMITTER_RESP, 0x0D}, ErrorResponse{BIND_RECEIVER_RESP, 0x0E},
                    ErrorResponse{BIND_TRANSCEIVER_RESP, 0x0F}, ErrorResponse{SUBMIT_SM_RESP, 0x45},
                    ErrorResponse{SUBMIT_MULTI_RESP, 0x33}, ErrorResponse{DATA_SM_RESP, 0xFE},
                    ErrorResponse{QUERY_SM_RESP, 0x67}, ErrorResponse{DELIVER_SM_RESP, 0x64}),
    [](const testing::TestParamInfo<ErrorResponse> &i) {
        for (auto &p : all_pdus())
            if (p.id == i.param.id)
                return std::string(p.name);
        return std::string("unknown");
    });

struct ErrorEncoding {
    uint32_t id;
    const char *wire; // hand-worked
};
void PrintTo(const ErrorEncoding &e, std::ostream *os) { *os << "command_id " << e.id; }

class ErrorResponseEncoding : public testing::TestWithParam<ErrorEncoding> {};

// SMPP v3.4 leaves out the body of a bind response and of a submit_sm_resp
// whose command_status is not 0: their records encode to the header alone,
// whatever the body and list hold. Other responses keep their bodies.
TEST_P(ErrorResponseEncoding, IsTheHeaderAloneForBindAndSubmitResponses)
{
    const ErrorEncoding &e = GetParam();
    Rec r(e.id);
    r.u.generic_nack.command_id = e.id;
    r.u.generic_nack.command_status = 0x45;
    r.u.generic_nack.sequence_number = 7;
    // message_id or system_id: the first field of each of these bodies
    set_text(r.u.submit_sm_resp.message_id, "M1");
    if (e.id != SUBMIT_SM_RESP && e.id != DATA_SM_RESP) {
        tlv_t t{};
        t.tag = 0x0210; // sc_interface_version
        t.length = 1;
        t.value.val08 = 0x34;
        ASSERT_EQ(build_tlv(&r.u.bind_transmitter_resp.tlv, &t), 0);
    }
    uint8_t buf[64];
    int len = 0;
    ASSERT_EQ(tarvex_pack(e.id, buf, sizeof buf, &len, r.ptr()), 0) << tarvex_strerror;
    EXPECT_EQ(testutil::to_hex(Bytes(buf, buf + len)), e.wire);
}

INSTANTIATE_TEST_SUITE_P(
    Responses, ErrorResponseEncoding,
    testing::Values(
        // command_length 16, command_id, command_status 0x45, sequence_number 7
        ErrorEncoding{BIND_TRANSMITTER_RESP, "00 00 00 10 80 00 00 02 00 00 00 45 00 00 00 07"},
        ErrorEncoding{BIND_RECEIVER_RESP, "00 00 00 10 80 00 00 01 00 00 00 45 00 00 00 07"},
        ErrorEncoding{BIND_TRANSCEIVER_RESP, "00 00 00 10 80 00 00 09 00 00 00 45 00 00 00 07"},
        ErrorEncoding{SUBMIT_SM_RESP, "00 00 00 10 80 00 00 04 00 00 00 45 00 00 00 07"},
        // command_length 19 and the body: message_id "M1\0"
        ErrorEncoding{DATA_SM_RESP,
                      "00 00 00 13 80 00 01 03 00 00 00 45 00 00 00 07 4D 31 00"}),
    [](const testing::TestParamInfo<ErrorEncoding> &i) {
        for (auto &p : all_pdus())
            if (p.id == i.param.id)
                return std::string(p.name);
        return std::string("unknown");
    });

// With command_status 0 the body goes out.
TEST(ErrorResponseEncoding, BodyGoesOutOnSuccess)
{
    Rec r(SUBMIT_SM_RESP);
    r.u.submit_sm_resp.command_id = SUBMIT_SM_RESP;
    r.u.submit_sm_resp.sequence_number = 7;
    set_text(r.u.submit_sm_resp.message_id, "M1");
    uint8_t buf[64];
    int len = 0;
    ASSERT_EQ(tarvex_pack(SUBMIT_SM_RESP, buf, sizeof buf, &len, r.ptr()), 0);
    EXPECT_EQ(testutil::to_hex(Bytes(buf, buf + len)),
              "00 00 00 13 80 00 00 04 00 00 00 00 00 00 00 07 4D 31 00");
}

// The rule is for responses only: a request with a status still needs its body.
TEST(HeaderOnlyErrorRequest, NeedsItsBody)
{
    Bytes wire = header(BIND_TRANSMITTER, 0x0D, 1);
    Rec r;
    EXPECT_EQ(tarvex_unpack(BIND_TRANSMITTER, r.ptr(), wire.data(), 16), TARVEX_ETRUNC);
    EXPECT_THAT(tarvex_strerror, StartsWith("tarvex_unpack: bind_transmitter.system_id at octet 16"));
}

// An error response that does carry its body is decoded whole.
TEST(ErrorResponseWithBody, IsDecodedWhole)
{
    Bytes wire = rt_vector("bind_transmitter_resp");
    put32(wire, 8, 0x0D);
    Rec r;
    ASSERT_EQ(tarvex_unpack(BIND_TRANSMITTER_RESP, r.ptr(), wire.data(), static_cast<int>(wire.size())),
              0);
    EXPECT_EQ(r.u.bind_transmitter_resp.command_status, 0x0Du);
    EXPECT_STREQ(reinterpret_cast<char *>(r.u.bind_transmitter_resp.system_id), "system_id");
    EXPECT_EQ(count_nodes(r.u.bind_transmitter_resp.tlv), 1);
}

struct Skipped {
    const char *base;
    Bytes tlvs;
    const char *count_text; // "skipped N TLV(s)"
    std::vector<const char *> tags;
};
void PrintTo(const Skipped &s, std::ostream *os) { *os << s.base << " and " << s.count_text; }

class TlvsAfterBody : public testing::TestWithParam<Skipped> {};

// Optional parameters after the body of a record without a list are checked
// and dropped; the decode succeeds and the status text says how many were
// skipped and which tags they had. The record encodes back to the body alone.
TEST_P(TlvsAfterBody, AreSkippedAndNamed)
{
    const Skipped &s = GetParam();
    const Bytes &plain = rt_vector(s.base);
    Bytes wire = vector_with(s.base, s.tlvs);
    uint32_t id = pdu_id(s.base);

    TailCopy in(wire);
    Rec r;
    ASSERT_EQ(tarvex_unpack(id, r.ptr(), in.data(), in.size()), 0) << tarvex_strerror;
    EXPECT_THAT(tarvex_strerror, StartsWith(std::string("tarvex_unpack: ") + s.base));
    EXPECT_THAT(tarvex_strerror, HasSubstr(s.count_text));
    for (const char *tag : s.tags)
        EXPECT_THAT(tarvex_strerror, HasSubstr(tag));

    Rec want;
    ASSERT_EQ(tarvex_unpack(id, want.ptr(), plain.data(), static_cast<int>(plain.size())), 0);
    EXPECT_EQ(fields(id, r.ptr()), fields(id, want.ptr()));
    uint8_t buf[256];
    int len = 0;
    ASSERT_EQ(tarvex_pack(id, buf, sizeof buf, &len, r.ptr()), 0);
    EXPECT_EQ(testutil::to_hex(Bytes(buf, buf + len)), testutil::to_hex(plain));
}

INSTANTIATE_TEST_SUITE_P(
    NoList, TlvsAfterBody,
    testing::Values(
        // additional_status_info_text "x\0", then a vendor tag of 5 octets
        Skipped{"submit_sm_resp",
                {0x00, 0x1D, 0x00, 0x02, 0x78, 0x00, 0x15, 0x01, 0x00, 0x05, 1, 2, 3, 4, 5},
                "skipped 2 TLVs",
                {"0x001D", "0x1501"}},
        // sc_interface_version 0x34
        Skipped{"data_sm_resp", {0x02, 0x10, 0x00, 0x01, 0x34}, "skipped 1 TLV", {"0x0210"}},
        // a vendor tag without value
        Skipped{"submit_multi_resp", {0x14, 0x00, 0x00, 0x00}, "skipped 1 TLV", {"0x1400"}}),
    [](const testing::TestParamInfo<Skipped> &i) { return std::string(i.param.base); });

// The warning lists the tags of at most 36 skipped TLVs, then " ...".
TEST(TlvsAfterBody, TheTagListIsCutAfter36)
{
    for (int count : {36, 40}) {
        SCOPED_TRACE(count);
        Bytes tlvs;
        std::string tags;
        for (int i = 0; i < count; ++i) {
            // vendor tags 0x1400, 0x1401, ... without value
            tlvs.insert(tlvs.end(), {0x14, static_cast<uint8_t>(i), 0x00, 0x00});
            if (i < 36) {
                char tag[8];
                std::snprintf(tag, sizeof tag, "0x14%02X", i);
                tags += (i ? " " : "") + std::string(tag);
            }
        }
        ASSERT_EQ(tags.size(), 36u * 7 - 1);
        Bytes wire = vector_with("submit_sm_resp", tlvs);
        Rec r;
        ASSERT_EQ(tarvex_unpack(SUBMIT_SM_RESP, r.ptr(), wire.data(), static_cast<int>(wire.size())),
                  0);
        EXPECT_EQ(std::string(tarvex_strerror),
                  "tarvex_unpack: submit_sm_resp has no optional parameter list: skipped " +
                      std::to_string(count) + " TLVs: " + tags + (count > 36 ? " ..." : "") +
                      " (tarvex_unpack_tlvs decodes them)");
    }
}

// After a success other than the skip above, the status text is empty,
// also when a failed call left a message there before.
TEST(StatusText, IsEmptyAfterASuccess)
{
    const Bytes &wire = rt_vector("submit_sm");
    auto fail_first = [] {
        Rec r;
        uint8_t b[4] = {0, 0, 0, 4};
        ASSERT_NE(tarvex_unpack(SUBMIT_SM, r.ptr(), b, 4), 0);
        ASSERT_STRNE(tarvex_strerror, "");
    };
    Rec rec;
    fail_first();
    ASSERT_EQ(tarvex_unpack(SUBMIT_SM, rec.ptr(), wire.data(), static_cast<int>(wire.size())), 0);
    EXPECT_STREQ(tarvex_strerror, "");
    EXPECT_EQ(tarvex_errno, 0);

    uint8_t buf[2048];
    int len = 0;
    fail_first();
    ASSERT_EQ(tarvex_pack(SUBMIT_SM, buf, sizeof buf, &len, rec.ptr()), 0);
    EXPECT_STREQ(tarvex_strerror, "");

    fail_first();
    ASSERT_EQ(tarvex_dumpPdu(SUBMIT_SM, buf, sizeof buf, rec.ptr()), 0);
    EXPECT_STREQ(tarvex_strerror, "");

    tlv_t node;
    std::memset(&node, 0, sizeof node);
    node.tag = 0x0005;
    node.length = 1;
    fail_first();
    ASSERT_EQ(build_tlv(&rec.u.submit_sm.tlv, &node), 0);
    EXPECT_STREQ(tarvex_strerror, "");
    EXPECT_EQ(count_nodes(rec.u.submit_sm.tlv), 3);
}

// Build appends a copy: the caller's node may be reused, its `next` ignored.
TEST(BuildList, AppendsCopiesInOrder)
{
    tlv_t *head = nullptr;
    tlv_t node;
    std::memset(&node, 0, sizeof node);
    node.next = reinterpret_cast<tlv_t *>(&node); // ignored
    for (uint16_t tag = 1; tag <= 3; ++tag) {
        node.tag = tag;
        build_tlv(&head, &node);
    }
    node.tag = 99;
    ASSERT_EQ(count_nodes(head), 3);
    ASSERT_EQ(head->next->next->next, nullptr);
    EXPECT_EQ(head->tag, 1);
    EXPECT_EQ(head->next->tag, 2);
    EXPECT_EQ(head->next->next->tag, 3);
    EXPECT_NE(head, &node);
    node.next = nullptr;
    destroy_tlv(head);
    EXPECT_EQ(destroy_tlv(nullptr), 0);
    EXPECT_EQ(destroy_dad(nullptr), 0);
    EXPECT_EQ(destroy_udad(nullptr), 0);
}

} // namespace
} // namespace unit

namespace unit {
namespace {

struct KeptAsOctets {
    const char *what;
    const char *base;  // vector section the TLV is appended to
    Bytes tlv;         // tag, length, value
    int index;         // of the node in the record's list
    const char *text;  // the whole status text after the decode
};
void PrintTo(const KeptAsOctets &k, std::ostream *os) { *os << k.what; }

class IntegerOfUnusualLength : public testing::TestWithParam<KeptAsOctets> {};

// A standard integer parameter whose length is not 1, 2 or 4 (receipts with
// an empty message_state are seen in the field) decodes: its octets are kept
// as they came, the status text warns, and encoding writes them back.
TEST_P(IntegerOfUnusualLength, IsKeptAsOctetsAndEncodedBack)
{
    const KeptAsOctets &k = GetParam();
    Bytes wire = vector_with(k.base, k.tlv);
    uint32_t id = pdu_id(k.base);
    TailCopy in(wire);
    Rec r;
    ASSERT_EQ(tarvex_unpack(id, r.ptr(), in.data(), in.size()), 0) << tarvex_strerror;
    EXPECT_EQ(tarvex_errno, 0);
    EXPECT_STREQ(tarvex_strerror, k.text);

    tlv_t *list = nullptr;
    tarvex::with_record(id, r.ptr(), [&](auto &rec) {
        if constexpr (requires { rec.tlv; })
            list = rec.tlv;
        return true;
    });
    if (list) {
        const tlv_t *t = list;
        for (int i = 0; i < k.index && t; ++i)
            t = t->next;
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->tag, k.tlv[0] << 8 | k.tlv[1]);
        ASSERT_EQ(t->length, k.tlv.size() - 4);
        EXPECT_EQ(testutil::to_hex(Bytes(t->value.octet, t->value.octet + t->length)),
                  testutil::to_hex(Bytes(k.tlv.begin() + 4, k.tlv.end())));

        uint8_t buf[512];
        int len = 0;
        ASSERT_EQ(tarvex_pack(id, buf, sizeof buf, &len, r.ptr()), 0) << tarvex_strerror;
        EXPECT_EQ(testutil::to_hex(Bytes(buf, buf + len)), testutil::to_hex(wire));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Tlvs, IntegerOfUnusualLength,
    testing::Values(
        // message_state (0x0427), length 0, after the 130 octets of the deliver_sm
        KeptAsOctets{"message_state_of_length_0", "deliver_sm", {0x04, 0x27, 0x00, 0x00}, 3,
                     "tarvex_unpack: deliver_sm.tlv[3] at octet 130: tag 0x0427 message_state: "
                     "length 0, kept as octets"},
        // message_state, length 3: 00 00 02
        KeptAsOctets{"message_state_of_length_3", "deliver_sm",
                     {0x04, 0x27, 0x00, 0x03, 0x00, 0x00, 0x02}, 3,
                     "tarvex_unpack: deliver_sm.tlv[3] at octet 130: tag 0x0427 message_state: "
                     "length 3, kept as octets"},
        // qos_time_to_live (0x0017), length 8, after the 79 octets of the data_sm
        KeptAsOctets{"qos_time_to_live_of_length_8", "data_sm",
                     {0x00, 0x17, 0x00, 0x08, 0, 0, 0, 0, 0, 0, 0x0E, 0x10}, 2,
                     "tarvex_unpack: data_sm.tlv[2] at octet 79: tag 0x0017 qos_time_to_live: "
                     "length 8, kept as octets"},
        // After a body without a list: the warning, then the skipped one.
        KeptAsOctets{"message_state_of_length_0_skipped", "data_sm_resp",
                     {0x04, 0x27, 0x00, 0x00}, 0,
                     "tarvex_unpack: data_sm_resp.tlv[0] at octet 28: tag 0x0427 message_state: "
                     "length 0, kept as octets\n"
                     "tarvex_unpack: data_sm_resp has no optional parameter list: skipped 1 TLV: "
                     "0x0427 (tarvex_unpack_tlvs decodes them)"}),
    [](const testing::TestParamInfo<KeptAsOctets> &i) { return std::string(i.param.what); });

} // namespace
} // namespace unit

namespace unit {
namespace {

// A warning of a decode that then fails stays on a line of its own, above
// the error: the message_state of length 0 (node 3), then a TLV cut after
// its tag (node 4).
TEST(WarningThenError, StandOnLinesOfTheirOwn)
{
    Bytes wire = vector_with("deliver_sm", {0x04, 0x27, 0x00, 0x00, 0x00, 0x05});
    TailCopy in(wire);
    Rec r;
    EXPECT_EQ(tarvex_unpack(DELIVER_SM, r.ptr(), in.data(), in.size()), TARVEX_ETRUNC);
    const std::string text = tarvex_strerror;
    const std::string warning = "tarvex_unpack: deliver_sm.tlv[3] at octet 130: tag 0x0427 "
                                "message_state: length 0, kept as octets\n";
    EXPECT_EQ(text.substr(0, warning.size()), warning);
    EXPECT_EQ(text.substr(warning.size(), 31), "tarvex_unpack: deliver_sm.tlv[4") << text;
}

} // namespace
} // namespace unit
