// The tag table against SMPP v3.4, written out by hand here: every standard
// optional parameter with its tag, name, kind and size (integers) or maximum
// (strings). A slip in one row would change what the codec makes of every
// PDU carrying that parameter (sar_msg_ref_num read as one octet would keep
// the reference of each concatenated part as unknown octets).
#include <gtest/gtest.h>

#include <cstring>

#include "cpp_support.h"

namespace cpptest {
namespace {

using tarvex::tlv_kind;

struct Row {
    std::uint16_t tag;
    const char *name;
    tlv_kind kind;
    std::uint16_t size; // integer: its octets; strings: the most octets
};

constexpr tlv_kind I = tlv_kind::integer, C = tlv_kind::cstring, O = tlv_kind::octets;

const Row standard[] = {
    {0x0005, "dest_addr_subunit", I, 1},
    {0x0006, "dest_network_type", I, 1},
    {0x0007, "dest_bearer_type", I, 1},
    {0x0008, "dest_telematics_id", I, 2},
    {0x000D, "source_addr_subunit", I, 1},
    {0x000E, "source_network_type", I, 1},
    {0x000F, "source_bearer_type", I, 1},
    {0x0010, "source_telematics_id", I, 1},
    {0x0017, "qos_time_to_live", I, 4},
    {0x0019, "payload_type", I, 1},
    {0x001D, "additional_status_info_text", C, 256},
    {0x001E, "receipted_message_id", C, 65},
    {0x0030, "ms_msg_wait_facilities", I, 1},
    {0x0201, "privacy_indicator", I, 1},
    {0x0202, "source_subaddress", O, 23},
    {0x0203, "dest_subaddress", O, 23},
    {0x0204, "user_message_reference", I, 2},
    {0x0205, "user_response_code", I, 1},
    {0x020A, "source_port", I, 2},
    {0x020B, "destination_port", I, 2},
    {0x020C, "sar_msg_ref_num", I, 2},
    {0x020D, "language_indicator", I, 1},
    {0x020E, "sar_total_segments", I, 1},
    {0x020F, "sar_segment_seqnum", I, 1},
    {0x0210, "sc_interface_version", I, 1},
    {0x0302, "callback_num_pres_ind", I, 1},
    {0x0303, "callback_num_atag", O, 65},
    {0x0304, "number_of_messages", I, 1},
    {0x0381, "callback_num", O, 19},
    {0x0420, "dpf_result", I, 1},
    {0x0421, "set_dpf", I, 1},
    {0x0422, "ms_availability_status", I, 1},
    {0x0423, "network_error_code", O, 3},
    {0x0424, "message_payload", O, 65535},
    {0x0425, "delivery_failure_reason", I, 1},
    {0x0426, "more_messages_to_send", I, 1},
    {0x0427, "message_state", I, 1},
    {0x0501, "ussd_service_op", O, 1},
    {0x1201, "display_time", I, 1},
    {0x1203, "sms_signal", I, 2},
    {0x1204, "ms_validity", I, 1},
    {0x130C, "alert_on_message_delivery", O, 0},
    {0x1380, "its_reply_type", I, 1},
    {0x1383, "its_session_info", O, 2},
};

const char *kind_name(tlv_kind k)
{
    return k == I ? "integer" : k == C ? "cstring" : "octets";
}

std::string row_text(std::uint16_t tag, std::string_view name, tlv_kind kind, unsigned size)
{
    char t[8];
    std::snprintf(t, sizeof t, "0x%04X", tag);
    return std::string(t) + " " + std::string(name) + " " + kind_name(kind) + " " +
           std::to_string(size);
}

TEST(TlvTable, IsTheStandardsRowByRow)
{
    std::vector<std::string> want, have;
    for (const Row &r : standard)
        want.push_back(row_text(r.tag, r.name, r.kind, r.size));
    for (const tarvex::tlv_tag_info &t : tarvex::tlv_tags())
        have.push_back(row_text(t.tag, t.name, t.kind, t.size));
    EXPECT_EQ(have, want);
    for (const Row &r : standard) {
        const tarvex::tlv_tag_info *t = tarvex::find_tlv_tag(r.tag);
        ASSERT_NE(t, nullptr) << r.name;
        EXPECT_EQ(t->name, r.name);
    }
    for (std::uint16_t vendor : {0x1400, 0x2000, 0x3FFF})
        EXPECT_EQ(tarvex::find_tlv_tag(vendor), nullptr);
}

// What the codec does with each row: an integer parameter of its size
// decodes into its member with no warning and encodes back to its octets;
// a string parameter travels as its octets.
TEST(TlvTable, EachIntegerParameterTravelsAtItsSize)
{
    const Bytes &sm = vector_bytes("submit_sm");
    for (const Row &r : standard) {
        SCOPED_TRACE(r.name);
        std::uint16_t n = r.kind == I ? r.size : (r.size < 3 ? r.size : 3);
        Bytes wire(sm.begin(), sm.begin() + 80); // the mandatory fields
        wire.insert(wire.end(), {static_cast<std::uint8_t>(r.tag >> 8),
                                 static_cast<std::uint8_t>(r.tag), 0x00,
                                 static_cast<std::uint8_t>(n)});
        for (std::uint16_t i = 0; i < n; ++i)
            wire.push_back(static_cast<std::uint8_t>(r.kind == C && i + 1 == n ? 0 : 0xA1 + i));
        wire[2] = static_cast<std::uint8_t>(wire.size() >> 8);
        wire[3] = static_cast<std::uint8_t>(wire.size());

        tarvex::record<submit_sm_t> rec;
        ASSERT_EQ(tarvex_unpack(SUBMIT_SM, &rec.get(), wire.data(), static_cast<int>(wire.size())),
                  0)
            << tarvex_strerror;
        EXPECT_STREQ(tarvex_strerror, "");
        const tlv_t *t = rec->tlv;
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->tag, r.tag);
        EXPECT_EQ(t->length, n);
        if (r.kind == I && n == 1)
            EXPECT_EQ(t->value.val08, 0xA1);
        else if (r.kind == I && n == 2)
            EXPECT_EQ(t->value.val16, 0xA1A2);
        else if (r.kind == I)
            EXPECT_EQ(t->value.val32, 0xA1A2A3A4u);
        else
            EXPECT_EQ(std::memcmp(t->value.octet, wire.data() + 84, n), 0);

        std::vector<std::uint8_t> back;
        auto len = tarvex::encode(rec, back);
        ASSERT_TRUE(len) << len.error().text();
        EXPECT_EQ(hex(back), hex(wire));
    }
}

// The typed constants (tlv::sar_msg_ref_num ...) carry a value of the
// standard's size: a value that needs every octet of it is added, encoded
// at that size and read back whole from the view.
template <class U> void expect_whole_value(tarvex::tlv::int_param<U> p)
{
    SCOPED_TRACE(std::string(p.name));
    const Row *row = nullptr;
    for (const Row &r : standard)
        if (r.tag == p.tag)
            row = &r;
    ASSERT_NE(row, nullptr);
    ASSERT_EQ(row->kind, I);
    std::uint32_t value = row->size == 1 ? 0xA1 : row->size == 2 ? 0xA1A2 : 0xA1A2A3A4;
    tarvex::record<submit_sm_t> sm;
    ASSERT_TRUE(sm.add_tlv(p, static_cast<U>(value)));
    std::vector<std::uint8_t> wire;
    ASSERT_TRUE(tarvex::encode(sm, wire));
    Bytes tail = {static_cast<std::uint8_t>(p.tag >> 8), static_cast<std::uint8_t>(p.tag), 0x00,
                  static_cast<std::uint8_t>(row->size)};
    for (std::uint16_t i = 0; i < row->size; ++i)
        tail.push_back(static_cast<std::uint8_t>(0xA1 + i));
    ASSERT_GE(wire.size(), tail.size());
    EXPECT_EQ(hex(std::span(wire).last(tail.size())), hex(tail));
    auto v = tarvex::decode_as<tarvex::submit_sm_view>(wire);
    ASSERT_TRUE(v) << v.error().text();
    EXPECT_EQ(tarvex::find_tlv(*v, p), std::optional<U>(static_cast<U>(value)));
    EXPECT_EQ(static_cast<std::uint32_t>(*tarvex::find_tlv(*v, p)), value);
}

TEST(TlvTable, TypedIntegerParametersKeepTheirWholeValue)
{
#define TVX_TLV_INT(tag, name, size) expect_whole_value(tarvex::tlv::name);
#include "def_frame/tlv_tags.def"
}

} // namespace
} // namespace cpptest
