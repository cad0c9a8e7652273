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

// A row is a 2-octet tag, a 2-octet length and the value, and the length counts the value alone: 6
// + 8 + 6 + 8 + 8 + 7 = 43 octets. The rows stand in the order of the add_tlv calls in
// with_integers_and_texts, because whole PDUs are compared; a row changed here needs its call
// changed there.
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
    // The fixed fields must encode to the same octets as the vector submit_sm_bare, or the
    // comparisons of whole PDUs fail whatever the parameters hold.
    record<submit_sm_t> r = bare_submit();
    // The adder by number takes octets as they go out, so 0x1234 is spelled 0x12, 0x34 and ab
    // brings its own NUL as its third octet.
    const std::uint8_t umr[] = {0x12, 0x34}, ttl[] = {0x01, 0x02, 0x03, 0x04},
                       ab[] = {'a', 'b', 0x00};
    // GoogleTest's ASSERT macros need a function returning void, so a refusal is only recorded
    // here and the record is still returned.
    EXPECT_TRUE(r.add_tlv(0x0204, umr));
    EXPECT_TRUE(r.add_tlv(0x0017, ttl));
    EXPECT_TRUE(r.add_tlv(tlv::sms_signal, 0xABCD));
    EXPECT_TRUE(r.add_tlv(tlv::qos_time_to_live, 0x89ABCDEFu));
    // The typed adder supplies the NUL: three characters go out with length 4.
    EXPECT_TRUE(r.add_tlv(tlv::receipted_message_id, "id7"));
    EXPECT_TRUE(r.add_tlv(0x001E, ab));
    return r;
}

// The hand-written octets are the reference in both directions. A mistake made alike in encoder
// and decoder would survive a plain round trip, but not the comparison with them.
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
    // The octets 12 34 come back as the integer 0x1234. An absent parameter gives an empty
    // optional, which equals no value, so it fails here too.
    EXPECT_EQ(tarvex::find_tlv(*v, tlv::user_message_reference), 0x1234);
    EXPECT_EQ(tarvex::find_tlv(*back, tlv::user_message_reference), 0x1234);
    EXPECT_EQ(tarvex::find_tlv(*v, tlv::sms_signal), 0xABCD);
    EXPECT_EQ(tarvex::find_tlv(*back, tlv::sms_signal), 0xABCD);
    std::vector<std::uint8_t> again;
    ASSERT_TRUE(tarvex::encode(*back, again));
    // The second encode also shows that both parameters of a repeated tag survive in their order,
    // which find_tlv cannot show since it stops at the first.
    EXPECT_EQ(hex(again), hex(want));
}

// Where a tag comes twice, the first is the one found, on every holder.
TEST(TlvWire, FindGivesTheFirstOfTwoOfOneTag)
{
    record<submit_sm_t> r = with_integers_and_texts();
    const Bytes wire = pdu_of(vector_bytes("submit_sm_bare"), integers_and_texts);
    auto v = tarvex::decode(wire);
    ASSERT_TRUE(v) << v.error().text();
    // The type is known only at run time, so body() is a variant; std::get throws
    // std::bad_variant_access if the PDU was decoded as another type.
    const auto &body = std::get<tarvex::submit_sm_view>(v->body());

    // The later parameter of this tag holds 0x89ABCDEF, so a search that ran from the end, or kept
    // the last match, would be seen on whichever holder did it.
    EXPECT_EQ(tarvex::find_tlv(*v, tlv::qos_time_to_live), 0x01020304u);
    EXPECT_EQ(tarvex::find_tlv(body, tlv::qos_time_to_live), 0x01020304u);
    EXPECT_EQ(tarvex::find_tlv(r, tlv::qos_time_to_live), 0x01020304u);
    EXPECT_EQ(tarvex::find_tlv(*v, tlv::receipted_message_id), "id7");
    EXPECT_EQ(tarvex::find_tlv(r, tlv::receipted_message_id), "id7");
    auto raw = tarvex::find_tlv(body, 0x0017);
    ASSERT_TRUE(raw);
    EXPECT_EQ(hex(raw->value()), "01 02 03 04");
    // By number a record gives a pointer to its own list node, null when the tag is absent. Length
    // 4 marks the node of "id7"; that of "ab" has 3.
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
    // The same PDU without parameters converts, so the refusal further down can only come from the
    // one parameter added to it.
    const Bytes none = pdu_of(head, {});
    auto bare = tarvex::decode_as<tarvex::data_sm_resp_view>(none);
    ASSERT_TRUE(bare) << bare.error().text();
    auto plain = tarvex::to_record(*bare);
    ASSERT_TRUE(plain) << plain.error().text();
    EXPECT_STREQ(reinterpret_cast<const char *>((*plain)->message_id), "ds-2");

    const Bytes wire = pdu_of(head, one);
    auto v = tarvex::decode_as<tarvex::data_sm_resp_view>(wire);
    ASSERT_TRUE(v) << v.error().text();
    // The view has no such limit, as it reads the parameters from the wire; this is why the error
    // text sends the caller back to it.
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
    // The storage starts longer than the PDU and full of 0xEE, so octets left at its end, or a
    // result appended to it, would show in the comparison.
    std::vector<std::uint8_t> storage(300, 0xEE);
    auto v = tarvex::view_of(r, storage);
    ASSERT_TRUE(v) << v.error().text();
    EXPECT_EQ(hex(storage), hex(want));
    // The view points into the storage and owns nothing: the storage must outlive it and stay
    // unchanged while it is used.
    EXPECT_EQ(v->bytes().data(), storage.data());
    EXPECT_EQ(v->bytes().size(), want.size());
    EXPECT_EQ(v->command_length(), want.size());
    EXPECT_EQ(tarvex::find_tlv(*v, tlv::sms_signal), 0xABCD);

    // Refused, the storage is left empty rather than holding old octets.
    r->sm_length = 255;
    // The storage is refilled so that its being empty afterwards is the work of the failed call.
    // This overwrites what v refers to, so v must not be read from here on.
    storage.assign(10, 0xEE);
    auto bad = tarvex::view_of(r, storage);
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().code(), TARVEX_ESMLEN);
    EXPECT_TRUE(storage.empty());
}

// This turns "does the call compile" into a bool for static_assert. The types have to be template
// parameters, since an ill-formed call outside a template would stop the build instead of giving
// false.
template <class R, class P, class V>
concept can_add = requires(R &r, const P &p, V v) { r.add_tlv(p, v); };

// add_tlv(tag, octets) holds a tag the table knows to the rules of its
// typed adder; a tag it does not know to the 1024 octets of a node.
TEST(TlvRules, OctetsForAKnownTagFollowItsTypedRules)
{
    // One octet more than a node holds, none of them a NUL. first(66) thus breaks two rules of
    // receipted_message_id, and the TARVEX_ETLVLEN expected for it fixes that the maximum length
    // is checked before the NUL.
    const Bytes octets(1025, '7');
    const auto first = [&](std::size_t n) { return std::span(octets).first(n); };
    const Bytes with_nul = {'i', 'd', 0x00}, inner_nul = {'i', 0x00, 'd', 0x00};
    // The cases hold spans, not copies, so octets, with_nul and inner_nul have to live as long as
    // the table.
    const struct {
        const char *what;
        std::uint16_t tag;
        std::span<const std::uint8_t> value;
        int code; // TARVEX_OK: accepted
        const char *text;
    } cases[] = {
        {"a 2-octet integer of 2", 0x0204, first(2), TARVEX_OK, ""},
        {"a 2-octet integer of 1", 0x0204, first(1), TARVEX_ETLVLEN,
         "tarvex::record::add_tlv: deliver_sm: 1 octets for user_message_reference, a 2-octet "
         "integer"},
        {"a 4-octet integer of 3", 0x0017, first(3), TARVEX_ETLVLEN,
         "tarvex::record::add_tlv: deliver_sm: 3 octets for qos_time_to_live, a 4-octet "
         "integer"},
        {"a 1-octet integer of none", 0x0427, first(0), TARVEX_ETLVLEN,
         "tarvex::record::add_tlv: deliver_sm: 0 octets for message_state, a 1-octet integer"},
        {"a C-Octet String with its NUL", 0x001E, with_nul, TARVEX_OK, ""},
        {"a C-Octet String without", 0x001E, first(2), TARVEX_ECSTR,
         "tarvex::record::add_tlv: deliver_sm: receipted_message_id: the 2 octets do not end in "
         "the NUL of a C-Octet String"},
        {"a C-Octet String with a NUL inside", 0x001E, inner_nul, TARVEX_ECSTR,
         "tarvex::record::add_tlv: deliver_sm: receipted_message_id: a NUL at octet 1, before "
         "the end of the 4 octets"},
        {"an empty C-Octet String", 0x001E, first(0), TARVEX_ECSTR,
         "tarvex::record::add_tlv: deliver_sm: receipted_message_id: the 0 octets do not end in "
         "the NUL of a C-Octet String"},
        {"a C-Octet String above its 65", 0x001E, first(66), TARVEX_ETLVLEN,
         "tarvex::record::add_tlv: deliver_sm: 66 octets above the 65 of receipted_message_id"},
        {"octets above their 23", 0x0202, first(24), TARVEX_ETLVLEN,
         "tarvex::record::add_tlv: deliver_sm: 24 octets above the 23 of source_subaddress"},
        {"a flag with a value", 0x130C, first(1), TARVEX_ETLVLEN,
         "tarvex::record::add_tlv: deliver_sm: 1 octets above the 0 of "
         "alert_on_message_delivery"},
        {"a vendor tag of 1024", 0x1401, first(1024), TARVEX_OK, ""},
        {"a vendor tag of 1025", 0x1401, first(1025), TARVEX_ETLVLEN,
         "tarvex::record::add_tlv: deliver_sm: tag 0x1401: length 1025 above 1024"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh record for each case makes the count below 0 or 1 by that case alone; a refused
        // parameter must leave nothing in the list.
        record<deliver_sm_t> r;
        auto ok = r.add_tlv(c.tag, c.value);
        EXPECT_EQ(r.tlvs().size(), c.code == TARVEX_OK ? 1u : 0u);
        if (c.code == TARVEX_OK) {
            EXPECT_TRUE(ok) << ok.error().text();
            continue;
        }
        ASSERT_FALSE(ok);
        EXPECT_EQ(ok.error().code(), c.code);
        EXPECT_EQ(ok.error().text(), c.text);
    }
}

// Narrowing would turn these values into plausible ones: 65536 into 0 in two octets, -1 into 255
// and 256 into 0 in one, 0x100000000 into 0 in four. The check therefore has to come before the
// value is cut to its width.
TEST(TlvRules, IntegersThatDoNotFitAreRefusedNotNarrowed)
{
    record<submit_sm_t> r;
    auto wide = r.add_tlv(tlv::user_message_reference, 65536);
    ASSERT_FALSE(wide);
    EXPECT_EQ(wide.error().code(), TARVEX_EARG);
    EXPECT_EQ(wide.error().text(), "tarvex::record::add_tlv: submit_sm: 65536 does not fit "
                                   "user_message_reference, a 2-octet unsigned integer");
    auto negative = r.add_tlv(tlv::sar_total_segments, -1);
    ASSERT_FALSE(negative);
    EXPECT_EQ(negative.error().text(), "tarvex::record::add_tlv: submit_sm: -1 does not fit "
                                       "sar_total_segments, a 1-octet unsigned integer");
    EXPECT_FALSE(r.add_tlv(tlv::sar_total_segments, 256u));
    EXPECT_FALSE(r.add_tlv(tlv::qos_time_to_live, 0x100000000LL));
    EXPECT_TRUE(r.tlvs().empty());

    // The largest values fit, and a code's parameter takes its enum.
    ASSERT_TRUE(r.add_tlv(tlv::user_message_reference, 65535));
    ASSERT_TRUE(r.add_tlv(tlv::qos_time_to_live, 0xFFFFFFFFLL));
    ASSERT_TRUE(r.add_tlv(tlv::sar_total_segments, std::uint8_t{255}));
    ASSERT_TRUE(r.add_tlv(tlv::more_messages_to_send, true));
    ASSERT_TRUE(r.add_tlv(tlv::message_state, tarvex::message_state::undeliverable));
    EXPECT_EQ(tarvex::find_tlv(r, tlv::user_message_reference), 65535);
    EXPECT_EQ(tarvex::find_tlv(r, tlv::qos_time_to_live), 0xFFFFFFFFu);
    EXPECT_EQ(tarvex::find_tlv(r, tlv::more_messages_to_send), 1);
    std::optional<tarvex::message_state> state = tarvex::find_tlv(r, tlv::message_state);
    EXPECT_EQ(state, tarvex::message_state::undeliverable);
    std::vector<std::uint8_t> storage;
    auto v = tarvex::view_of(r, storage);
    ASSERT_TRUE(v) << v.error().text();
    EXPECT_EQ(tarvex::find_tlv(*v, tlv::message_state), tarvex::message_state::undeliverable);
    // Parameters go out in the order they were added, so message_state is last: tag 04 27, length
    // 00 01, value 05.
    EXPECT_EQ(hex(std::span(storage).last(5)), "04 27 00 01 05"); // message_state 5

    // Another enum than the parameter's does not compile.
    using state_param = decltype(tlv::message_state);
    static_assert(!can_add<record<submit_sm_t>, state_param, tarvex::ton>);
    static_assert(can_add<record<submit_sm_t>, state_param, tarvex::message_state>);
    // A plain int still compiles, so for integers the range is checked only when the call runs.
    static_assert(can_add<record<submit_sm_t>, state_param, int>);
}

} // namespace
} // namespace cpptest
