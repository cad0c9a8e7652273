// encode() with optional parameters beyond a record's nodes: a
// message_payload above 1024 octets goes out whole after the record's own
// parameters, command_length counting it, and reads back as a view; what
// a TLV cannot carry, or the PDU cannot hold, is refused and `out` kept.
#include <gtest/gtest.h>

#include "cpp_support.h"

namespace cpptest {
namespace {

using tarvex::record;
using tarvex::tlv_param;
namespace tlv = tarvex::tlv;

// The bare submit_sm with a user_message_reference of its own.
record<submit_sm_t> small_submit()
{
    record<submit_sm_t> r = bare_submit();
    EXPECT_TRUE(r.add_tlv(tlv::user_message_reference, 36));
    return r;
}
const Bytes own_tlv = {0x02, 0x04, 0x00, 0x02, 0x00, 0x24}; // user_message_reference 36

TEST(EncodeTlvs, ALongPayloadFollowsTheRecordsOwnParameters)
{
    record<submit_sm_t> r = small_submit();
    Bytes payload(4000);
    for (std::size_t i = 0; i < payload.size(); ++i)
        payload[i] = static_cast<std::uint8_t>('a' + i % 26);
    const tlv_param extra[] = {{0x0424, payload}};
    std::vector<std::uint8_t> out = {0xAA}; // appended after what is there
    auto n = tarvex::encode(r, extra, out);
    ASSERT_TRUE(n) << n.error().text();
    // 16 + 29 + 6, then 4 + 4000 of message_payload: 4055 = 0x00000FD7.
    EXPECT_EQ(*n, 4055u);
    ASSERT_EQ(out.size(), 4056u);
    Bytes tail = own_tlv;
    tail.insert(tail.end(), {0x04, 0x24, 0x0F, 0xA0}); // message_payload, length 4000
    tail.insert(tail.end(), payload.begin(), payload.end());
    Bytes want = pdu_of(vector_bytes("submit_sm_bare"), tail);
    EXPECT_EQ(hex(std::span(want).first(4)), "00 00 0F D7");
    std::span<const std::uint8_t> pdu = std::span(out).subspan(1);
    EXPECT_EQ(hex(pdu.first(55)), hex(std::span(want).first(55)));
    EXPECT_TRUE(std::equal(pdu.begin(), pdu.end(), want.begin(), want.end()));

    auto v = tarvex::decode_as<tarvex::submit_sm_view>(pdu);
    ASSERT_TRUE(v) << v.error().text();
    EXPECT_EQ(v->destination_addr(), "447700900123");
    EXPECT_EQ(v->tlvs().size(), 2u);
    EXPECT_EQ(tarvex::find_tlv(*v, tlv::user_message_reference), 36);
    auto got = tarvex::find_tlv(*v, tlv::message_payload);
    ASSERT_TRUE(got);
    EXPECT_TRUE(std::equal(got->begin(), got->end(), payload.begin(), payload.end()));

    // No extras: the record's PDU alone, as encode(record, vector) writes it.
    std::vector<std::uint8_t> plain, none;
    ASSERT_TRUE(tarvex::encode(r, plain));
    ASSERT_TRUE(tarvex::encode(r, std::span<const tlv_param>(), none));
    EXPECT_EQ(hex(none), hex(pdu_of(vector_bytes("submit_sm_bare"), own_tlv)));
    EXPECT_EQ(none, plain);
}

TEST(EncodeTlvs, AsLongAsATlvLengthCanSay)
{
    record<submit_sm_t> r = small_submit();
    Bytes payload(65535, 0x5A);
    std::vector<std::uint8_t> out;
    const tlv_param most[] = {{0x0424, payload}};
    auto n = tarvex::encode(r, most, out);
    ASSERT_TRUE(n) << n.error().text();
    EXPECT_EQ(*n, 51u + 4u + 65535u); // 65590 = 0x00010036
    EXPECT_EQ(hex(std::span(out).first(4)), "00 01 00 36");
    EXPECT_EQ(hex(std::span(out).subspan(51, 4)), "04 24 FF FF");
    auto v = tarvex::decode(out);
    ASSERT_TRUE(v) << v.error().text();
    EXPECT_EQ(tarvex::find_tlv(*v, tlv::message_payload)->size(), 65535u);

    payload.push_back(0x5A);
    const std::vector<std::uint8_t> before = {1, 2, 3};
    struct Case {
        const char *what;
        std::uint16_t tag;
        std::size_t size;
        int code;
        const char *text;
    } cases[] = {
        {"message_payload", 0x0424, 65536, TARVEX_ETLVLEN,
         "tarvex::encode: submit_sm.extra[1]: 65536 octets above the 65535 of message_payload"},
        {"a vendor tag", 0x1401, 65536, TARVEX_ETLVLEN,
         "tarvex::encode: submit_sm.extra[1]: tag 0x1401: length 65536 above 65535"},
        {"an integer of another size", 0x0204, 3, TARVEX_ETLVLEN,
         "tarvex::encode: submit_sm.extra[1]: 3 octets for user_message_reference, a 2-octet "
         "integer"},
        {"a C-Octet String without its NUL", 0x001E, 3, TARVEX_ECSTR,
         "tarvex::encode: submit_sm.extra[1]: receipted_message_id: the 3 octets do not end in "
         "the NUL of a C-Octet String"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const tlv_param extra[] = {{0x0204, std::span(payload).first(2)},
                                   {c.tag, std::span(payload).first(c.size)}};
        std::vector<std::uint8_t> kept = before;
        auto bad = tarvex::encode(r, extra, kept);
        ASSERT_FALSE(bad);
        EXPECT_EQ(bad.error().code(), c.code);
        EXPECT_EQ(bad.error().text(), c.text);
        EXPECT_EQ(kept, before);
    }
}

TEST(EncodeTlvs, RefusedWhereThePduHasNoParameters)
{
    const std::uint8_t state[] = {2};
    const tlv_param extra[] = {{0x0427, state}};
    std::vector<std::uint8_t> out = {9};

    record<unbind_t> u;
    auto none = tarvex::encode(u, extra, out);
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().code(), TARVEX_EARG);
    EXPECT_EQ(none.error().text(),
              "tarvex::encode: unbind: the PDU carries no optional parameters (1 given)");
    ASSERT_TRUE(tarvex::encode(u, std::span<const tlv_param>(), out));
    EXPECT_EQ(out.size(), 17u);

    // A failed bind goes out as its header alone: nothing to add to.
    record<bind_transmitter_resp_t> refused;
    refused->command_status = 0x0E; // ESME_RINVPASWD
    out = {9};
    auto header = tarvex::encode(refused, extra, out);
    ASSERT_FALSE(header);
    EXPECT_EQ(header.error().code(), TARVEX_EARG);
    EXPECT_EQ(header.error().text(), "tarvex::encode: bind_transmitter_resp: command_status "
                                     "0x0000000E sends the header alone, without the 1 optional "
                                     "parameters given");
    EXPECT_EQ(out, std::vector<std::uint8_t>{9});

    // A record's own fault is the plain encode's error.
    record<submit_sm_t> r = small_submit();
    r->sm_length = 255;
    auto sm = tarvex::encode(r, extra, out);
    ASSERT_FALSE(sm);
    EXPECT_EQ(sm.error().code(), TARVEX_ESMLEN);
    EXPECT_EQ(out, std::vector<std::uint8_t>{9});
}

} // namespace
} // namespace cpptest
