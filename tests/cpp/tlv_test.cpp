// Optional parameters as they go out and come back: integers whole and in
// network order, a C-Octet String's length counting its NUL, the first of
// two of one tag found on views and records alike, a record without a list
// refusing even one, and view_of replacing what its storage held.
#include <gtest/gtest.h>

#include "cpp_support.h"

namespace cpptest {
namespace {

using tarvex::record;
namespace tlv = tarvex::tlv;

const Bytes integers_and_texts = {
    0x02, 0x04, 0x00, 0x02, 0x12, 0x34,             // user_message_reference 0x1234
    0x00, 0x17, 0x00, 0x04, 0x01, 0x02, 0x03, 0x04, // qos_time_to_live 0x01020304
    0x12, 0x03, 0x00, 0x02, 0xAB, 0xCD,             // sms_signal 0xABCD
    0x00, 0x17, 0x00, 0x04, 0x89, 0xAB, 0xCD, 0xEF, // qos_time_to_live 0x89ABCDEF
    0x00, 0x1E, 0x00, 0x04, 'i', 'd', '7', 0x00,    // receipted_message_id "id7", NUL counted
    0x00, 0x1E, 0x00, 0x03, 'a', 'b', 0x00,         // receipted_message_id "ab" from octets
};

// The parameters above, built through both kinds of adder.
record<submit_sm_t> with_integers_and_texts()
{
    record<submit_sm_t> r = bare_submit();
    const std::uint8_t umr[] = {0x12, 0x34}, ttl[] = {0x01, 0x02, 0x03, 0x04},
                       ab[] = {'a', 'b', 0x00};
    EXPECT_TRUE(r.add_tlv(0x0204, umr));
    EXPECT_TRUE(r.add_tlv(0x0017, ttl));
    EXPECT_TRUE(r.add_tlv(tlv::sms_signal, 0xABCD));
    EXPECT_TRUE(r.add_tlv(tlv::qos_time_to_live, 0x89ABCDEFu));
    EXPECT_TRUE(r.add_tlv(tlv::receipted_message_id, "id7"));
    EXPECT_TRUE(r.add_tlv(0x001E, ab));
    return r;
}

TEST(TlvWire, IntegersWholeInNetworkOrderAndTextsWithTheirNul)
{
    record<submit_sm_t> r = with_integers_and_texts();
    const Bytes want = pdu_of(vector_bytes("submit_sm_bare"), integers_and_texts);
    std::vector<std::uint8_t> out;
    ASSERT_TRUE(tarvex::encode(r, out));
    EXPECT_EQ(hex(out), hex(want));
    EXPECT_EQ(tarvex::encoded_size(r), want.size());

    // Read back, each value is what went in, on the view and on the record
    // decoded from it.
    auto v = tarvex::decode_as<tarvex::submit_sm_view>(want);
    ASSERT_TRUE(v) << v.error().text();
    auto back = tarvex::to_record(*v);
    ASSERT_TRUE(back) << back.error().text();
    EXPECT_EQ(tarvex::find_tlv(*v, tlv::user_message_reference), 0x1234);
    EXPECT_EQ(tarvex::find_tlv(*back, tlv::user_message_reference), 0x1234);
    EXPECT_EQ(tarvex::find_tlv(*v, tlv::sms_signal), 0xABCD);
    EXPECT_EQ(tarvex::find_tlv(*back, tlv::sms_signal), 0xABCD);
    std::vector<std::uint8_t> again;
    ASSERT_TRUE(tarvex::encode(*back, again));
    EXPECT_EQ(hex(again), hex(want));
}

// Where a tag comes twice, the first is the one found, on every holder.
TEST(TlvWire, FindGivesTheFirstOfTwoOfOneTag)
{
    record<submit_sm_t> r = with_integers_and_texts();
    const Bytes wire = pdu_of(vector_bytes("submit_sm_bare"), integers_and_texts);
    auto v = tarvex::decode(wire);
    ASSERT_TRUE(v) << v.error().text();
    const auto &body = std::get<tarvex::submit_sm_view>(v->body());

    EXPECT_EQ(tarvex::find_tlv(*v, tlv::qos_time_to_live), 0x01020304u);
    EXPECT_EQ(tarvex::find_tlv(body, tlv::qos_time_to_live), 0x01020304u);
    EXPECT_EQ(tarvex::find_tlv(r, tlv::qos_time_to_live), 0x01020304u);
    EXPECT_EQ(tarvex::find_tlv(*v, tlv::receipted_message_id), "id7");
    EXPECT_EQ(tarvex::find_tlv(r, tlv::receipted_message_id), "id7");
    auto raw = tarvex::find_tlv(body, 0x0017);
    ASSERT_TRUE(raw);
    EXPECT_EQ(hex(raw->value()), "01 02 03 04");
    const tlv_t *node = tarvex::find_tlv(r, 0x001E);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->length, 4);
}

// A data_sm_resp's record has no list: one parameter is one too many.
TEST(TlvWire, ARecordWithoutAListRefusesEvenOneParameter)
{
    const Bytes head = {
        0x00, 0x00, 0x00, 0x00, // command_length, set below
        0x80, 0x00, 0x01, 0x03, // command_id data_sm_resp
        0x00, 0x00, 0x00, 0x00, // command_status 0
        0x00, 0x00, 0x00, 0x02, // sequence_number 2
        'd', 's', '-', '2', 0x00, // message_id "ds-2"
    };
    const Bytes one = {0x04, 0x25, 0x00, 0x01, 0x01}; // delivery_failure_reason 1
    const Bytes none = pdu_of(head, {});
    auto bare = tarvex::decode_as<tarvex::data_sm_resp_view>(none);
    ASSERT_TRUE(bare) << bare.error().text();
    auto plain = tarvex::to_record(*bare);
    ASSERT_TRUE(plain) << plain.error().text();
    EXPECT_STREQ(reinterpret_cast<const char *>((*plain)->message_id), "ds-2");

    const Bytes wire = pdu_of(head, one);
    auto v = tarvex::decode_as<tarvex::data_sm_resp_view>(wire);
    ASSERT_TRUE(v) << v.error().text();
    EXPECT_EQ(v->tlvs().size(), 1u);
    auto rec = tarvex::to_record(*v);
    ASSERT_FALSE(rec);
    EXPECT_EQ(rec.error().code(), TARVEX_ENOSPC);
    EXPECT_EQ(rec.error().text(), "tarvex::to_record: data_sm_resp: the record has no list for "
                                  "the PDU's 1 optional parameters (read them from the view)");
}

TEST(TlvWire, ViewOfReplacesWhatTheStorageHeld)
{
    record<submit_sm_t> r = with_integers_and_texts();
    const Bytes want = pdu_of(vector_bytes("submit_sm_bare"), integers_and_texts);
    std::vector<std::uint8_t> storage(300, 0xEE);
    auto v = tarvex::view_of(r, storage);
    ASSERT_TRUE(v) << v.error().text();
    EXPECT_EQ(hex(storage), hex(want));
    EXPECT_EQ(v->bytes().data(), storage.data());
    EXPECT_EQ(v->bytes().size(), want.size());
    EXPECT_EQ(v->command_length(), want.size());
    EXPECT_EQ(tarvex::find_tlv(*v, tlv::sms_signal), 0xABCD);

    // Refused, the storage is left empty rather than holding old octets.
    r->sm_length = 255;
    storage.assign(10, 0xEE);
    auto bad = tarvex::view_of(r, storage);
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().code(), TARVEX_ESMLEN);
    EXPECT_TRUE(storage.empty());
}

} // namespace
} // namespace cpptest
