// Encoding against hand-worked wire bytes, and decoding them back.
#include <gtest/gtest.h>

#include <set>

#include "record_util.h"
#include "rt_records.h"

namespace unit {
namespace {

using testutil::to_hex;

std::string shape_name(const testing::TestParamInfo<Shape> &i) { return i.param.name; }
std::string pdu_param_name(const testing::TestParamInfo<PduInfo> &i) { return i.param.name; }

class ShapeVector : public testing::TestWithParam<Shape> {};

// The record filled with the round-trip values encodes to exactly the
// hand-worked bytes, with command_length worked out, by either pack call.
TEST_P(ShapeVector, PackGivesTheHandWorkedBytes)
{
    const Shape &s = GetParam();
    const Bytes &want = rt_vector(s.name);
    ASSERT_FALSE(want.empty()) << "no section [" << s.name << "]";
    Rec rec;
    s.fill(rec);

    uint8_t buf[2048];
    int len = -1;
    ASSERT_EQ(tarvex_pack(s.id, buf, sizeof buf, &len, rec.ptr()), 0) << tarvex_strerror;
    EXPECT_STREQ(tarvex_strerror, "");
    ASSERT_EQ(len, static_cast<int>(want.size()));
    EXPECT_EQ(to_hex(Bytes(buf, buf + len)), to_hex(want));

    len = -1;
    std::memset(buf, 0, sizeof buf);
    ASSERT_EQ(tarvex_pack2(buf, sizeof buf, &len, rec.ptr()), 0) << tarvex_strerror;
    EXPECT_EQ(to_hex(Bytes(buf, buf + len)), to_hex(want));
}

// Decoding the bytes gives every field and list node of the filled record,
// lists in order, and command_length from the wire.
TEST_P(ShapeVector, UnpackGivesTheRecordBack)
{
    const Shape &s = GetParam();
    const Bytes &wire = rt_vector(s.name);
    ASSERT_FALSE(wire.empty());
    Rec filled;
    s.fill(filled);
    Rec got;
    TailCopy in(wire);
    ASSERT_EQ(tarvex_unpack(s.id, got.ptr(), in.data(), in.size()), 0) << tarvex_strerror;
    EXPECT_STREQ(tarvex_strerror, "");
    EXPECT_EQ(got.u.generic_nack.command_length, wire.size());
    EXPECT_EQ(fields(s.id, got.ptr()), fields(s.id, filled.ptr()));
}

INSTANTIATE_TEST_SUITE_P(RoundTripValues, ShapeVector, testing::ValuesIn(shapes()), shape_name);

// A few values that the field-by-field comparison shows only as octets.
TEST(ShapeVectorValues, DecodedListsHoldTheirValuesInTheRightMembers)
{
    Rec bind;
    TailCopy b(rt_vector("bind_receiver_resp"));
    ASSERT_EQ(tarvex_unpack(BIND_RECEIVER_RESP, bind.ptr(), b.data(), b.size()), 0);
    ASSERT_NE(bind.u.bind_receiver_resp.tlv, nullptr);
    EXPECT_EQ(bind.u.bind_receiver_resp.tlv->value.val08, 0x34);
    EXPECT_STREQ(reinterpret_cast<char *>(bind.u.bind_receiver_resp.system_id), "123456789012345");

    Rec multi;
    TailCopy m(rt_vector("submit_multi"));
    ASSERT_EQ(tarvex_unpack(SUBMIT_MULTI, multi.ptr(), m.data(), m.size()), 0);
    const dad_t *d = multi.u.submit_multi.dest_addr_def;
    ASSERT_EQ(count_nodes(d), 3);
    EXPECT_EQ(d->dest_flag, 1);
    EXPECT_STREQ(reinterpret_cast<const char *>(d->value.sme.destination_addr), "0900002222");
    EXPECT_EQ(d->next->dest_flag, 2);
    EXPECT_STREQ(reinterpret_cast<const char *>(d->next->value.dl_name), "list_name_01");
    EXPECT_EQ(d->next->next->value.sme.dest_addr_ton, 2);
    const tlv_t *t = multi.u.submit_multi.tlv;
    ASSERT_EQ(count_nodes(t), 2);
    EXPECT_EQ(t->value.val16, 36);
    EXPECT_EQ(0, std::memcmp(t->next->value.octet, message_text, sizeof message_text));

    Rec resp;
    TailCopy r(rt_vector("submit_multi_resp"));
    ASSERT_EQ(tarvex_unpack(SUBMIT_MULTI_RESP, resp.ptr(), r.data(), r.size()), 0);
    const udad_t *u = resp.u.submit_multi_resp.unsuccess_smes;
    ASSERT_EQ(count_nodes(u), 3);
    EXPECT_EQ(u->error_status_code, 100u);
    EXPECT_EQ(u->next->dest_addr_ton, 0);
    EXPECT_EQ(u->next->next->error_status_code, 102u);
}

// A short_message with a NUL inside keeps all sm_length octets.
TEST(ShapeVectorValues, ShortMessageKeepsOctetsAfterANul)
{
    Rec rec;
    shape("replace_sm").fill(rec);
    rec.u.replace_sm.short_message[10] = 0;
    uint8_t buf[256];
    int len = 0;
    ASSERT_EQ(tarvex_pack(REPLACE_SM, buf, sizeof buf, &len, rec.ptr()), 0);
    ASSERT_EQ(len, 58);
    EXPECT_EQ(buf[37], 20);
    EXPECT_EQ(buf[48], 0);
    EXPECT_EQ(buf[57], 'n');
    Rec back;
    ASSERT_EQ(tarvex_unpack(REPLACE_SM, back.ptr(), buf, len), 0);
    EXPECT_EQ(back.u.replace_sm.sm_length, 20);
    EXPECT_EQ(0, std::memcmp(back.u.replace_sm.short_message, rec.u.replace_sm.short_message, 20));
}

// Texts at the greatest length that their fields hold travel whole.
TEST(ShapeVectorValues, TextsOfTheFullWidthRoundTrip)
{
    Rec resp(SUBMIT_SM_RESP);
    resp.u.submit_sm_resp.command_id = SUBMIT_SM_RESP;
    std::string id64(64, '7');
    set_text(resp.u.submit_sm_resp.message_id, id64.c_str());
    Rec data;
    shape("data_sm").fill(data);
    std::string addr64(64, '5');
    set_text(data.u.data_sm.destination_addr, addr64.c_str());

    for (Rec *r : {&resp, &data}) {
        uint32_t id = r->command_id();
        uint8_t buf[512];
        int len = 0;
        ASSERT_EQ(tarvex_pack(id, buf, sizeof buf, &len, r->ptr()), 0) << tarvex_strerror;
        Rec back;
        ASSERT_EQ(tarvex_unpack(id, back.ptr(), buf, len), 0) << tarvex_strerror;
        EXPECT_EQ(fields(id, back.ptr()), fields(id, r->ptr()));
    }
    EXPECT_EQ(std::string(reinterpret_cast<char *>(resp.u.submit_sm_resp.message_id)), id64);
}

class EverySection : public testing::TestWithParam<PduInfo> {};

// Every one of the 27 hand-worked PDUs decodes with an empty status text and
// encodes again to the same bytes; both decode calls give the same record.
TEST_P(EverySection, DecodeThenEncodeGivesTheSameBytes)
{
    const PduInfo &p = GetParam();
    const Bytes &wire = rt_vector(p.name);
    ASSERT_FALSE(wire.empty()) << "no section [" << p.name << "]";
    TailCopy in(wire);
    Rec rec;
    ASSERT_EQ(tarvex_unpack(p.id, rec.ptr(), in.data(), in.size()), 0) << tarvex_strerror;
    EXPECT_STREQ(tarvex_strerror, "");
    EXPECT_EQ(rec.command_id(), p.id);

    uint8_t buf[2048];
    int len = 0;
    ASSERT_EQ(tarvex_pack(p.id, buf, sizeof buf, &len, rec.ptr()), 0) << tarvex_strerror;
    EXPECT_EQ(to_hex(Bytes(buf, buf + len)), to_hex(wire));

    Rec rec2;
    ASSERT_EQ(tarvex_unpack2(rec2.ptr(), in.data(), in.size()), 0) << tarvex_strerror;
    EXPECT_EQ(fields(p.id, rec2.ptr(), true), fields(p.id, rec.ptr(), true));
}

INSTANTIATE_TEST_SUITE_P(RtPdus, EverySection, testing::ValuesIn(all_pdus()), pdu_param_name);

TEST(VectorFile, HoldsOneSectionPerPdu)
{
    std::set<std::string> names, want;
    for (auto &[n, b] : rt_vectors())
        EXPECT_TRUE(names.insert(n).second) << "section [" << n << "] twice";
    for (auto &p : all_pdus())
        want.insert(p.name);
    EXPECT_EQ(names, want);
}

} // namespace
} // namespace unit

namespace unit {
namespace {

// A 4-octet integer parameter travels in val32, big-endian on the wire.
TEST(HandWorkedVector, FourOctetIntegerParameter)
{
    // The data_sm of the vectors (79 octets) with qos_time_to_live 3600 after
    // its two TLVs: 87 octets.
    Bytes want = rt_vector("data_sm");
    want.insert(want.end(), {
                                0x00, 0x17,             // tag qos_time_to_live
                                0x00, 0x04,             // length 4
                                0x00, 0x00, 0x0E, 0x10, // value 3600
                            });
    want[3] = 0x57; // command_length 87

    Rec rec;
    shape("data_sm").fill(rec);
    tlv_t t{};
    t.tag = 0x0017;
    t.length = 4;
    t.value.val32 = 3600;
    ASSERT_EQ(build_tlv(&rec.u.data_sm.tlv, &t), 0);
    uint8_t buf[256];
    int len = 0;
    ASSERT_EQ(tarvex_pack(DATA_SM, buf, sizeof buf, &len, rec.ptr()), 0) << tarvex_strerror;
    EXPECT_EQ(to_hex(Bytes(buf, buf + len)), to_hex(want));

    Rec back;
    TailCopy in(want);
    ASSERT_EQ(tarvex_unpack(DATA_SM, back.ptr(), in.data(), in.size()), 0) << tarvex_strerror;
    const tlv_t *q = back.u.data_sm.tlv;
    ASSERT_EQ(count_nodes(q), 3);
    EXPECT_EQ(q->next->next->length, 4);
    EXPECT_EQ(q->next->next->value.val32, 3600u);
}

// Destinations all of the smallest kind, a distribution list with an empty
// name (dest_flag and NUL: 2 octets), as many as the count allows: the count
// check must reckon with that size. 254 of them decode and encode back.
TEST(HandWorkedVector, SmallestDestinationsOnly)
{
    Bytes wire = {
        0x00, 0x00, 0x00, 0x00, // command_length, set below
        0x00, 0x00, 0x00, 0x21, // command_id submit_multi
        0x00, 0x00, 0x00, 0x00, // command_status 0
        0x00, 0x00, 0x00, 0x01, // sequence_number 1
        0x00,                   // service_type ""
        0x00, 0x00, 0x00,       // source_addr_ton, _npi, source_addr ""
        0xFE,                   // number_of_dests 254
    };
    for (int i = 0; i < 254; ++i)
        wire.insert(wire.end(), {0x02, 0x00}); // dest_flag 2, dl_name ""
    // esm_class, protocol_id, priority_flag, schedule_delivery_time "",
    // validity_period "", registered_delivery, replace_if_present_flag,
    // data_coding, sm_default_msg_id, sm_length 0
    wire.insert(wire.end(), {0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    fix_length(wire);
    ASSERT_EQ(wire.size(), 16u + 5 + 508 + 10);

    TailCopy in(wire);
    Rec r;
    ASSERT_EQ(tarvex_unpack(SUBMIT_MULTI, r.ptr(), in.data(), in.size()), 0) << tarvex_strerror;
    ASSERT_EQ(count_nodes(r.u.submit_multi.dest_addr_def), 254);
    EXPECT_EQ(r.u.submit_multi.dest_addr_def->dest_flag, 2);
    uint8_t buf[1024];
    int len = 0;
    ASSERT_EQ(tarvex_pack(SUBMIT_MULTI, buf, sizeof buf, &len, r.ptr()), 0) << tarvex_strerror;
    EXPECT_EQ(to_hex(Bytes(buf, buf + len)), to_hex(wire));
}

// sm_length 254, the most short_message holds, is encoded and decoded whole.
TEST(HandWorkedVector, ShortMessageOf254Octets)
{
    Rec rec;
    shape("submit_sm").fill(rec);
    rec.u.submit_sm.sm_length = 254;
    for (int i = 0; i < 254; ++i)
        rec.u.submit_sm.short_message[i] = static_cast<uint8_t>(i);
    uint8_t buf[512];
    int len = 0;
    ASSERT_EQ(tarvex_pack(SUBMIT_SM, buf, sizeof buf, &len, rec.ptr()), 0) << tarvex_strerror;
    // 110 octets with a 20-octet message: 234 more.
    ASSERT_EQ(len, 110 + 234);
    EXPECT_EQ(buf[59], 0xFE); // sm_length
    EXPECT_EQ(buf[60 + 253], 253);
    Rec back;
    ASSERT_EQ(tarvex_unpack(SUBMIT_SM, back.ptr(), buf, len), 0) << tarvex_strerror;
    EXPECT_EQ(fields(SUBMIT_SM, back.ptr()), fields(SUBMIT_SM, rec.ptr()));
}

} // namespace
} // namespace unit
