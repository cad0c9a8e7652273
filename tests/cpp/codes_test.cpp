// Codes and bit fields as types on records and views alike: set through a
// record's typed accessors, they go out as the octets the standard gives
// them and come back as the same values.
#include <gtest/gtest.h>

#include "cpp_support.h"

namespace cpptest {
namespace {

using namespace tarvex;

TEST(TypedFields, RecordsTakeAndGiveCodesAndBitFields)
{
    record<submit_sm_t> r = bare_submit();
    r.source_addr_ton(ton::alphanumeric)
        .source_addr_npi(npi::unknown)
        .dest_addr_npi(npi::land_mobile)
        .esm_class(esm_class(messaging_mode::store_and_forward, message_type::normal, true))
        .registered_delivery(registered_delivery(receipt::on_failure, acknowledgements::both,
                                                 true));
    EXPECT_EQ(r->source_addr_ton, 5);
    EXPECT_EQ(r->dest_addr_npi, 6);
    EXPECT_EQ(r->esm_class, 0x43);            // store and forward, UDH indicator
    EXPECT_EQ(r->registered_delivery, 0x1E);  // on failure, both acks, intermediate
    EXPECT_EQ(r.source_addr_ton(), ton::alphanumeric);
    EXPECT_EQ(r.dest_addr_ton(), ton::international);
    EXPECT_EQ(r.command_id(), command_id::submit_sm);
    EXPECT_EQ(r.command_status(), command_status::ESME_ROK);

    std::vector<std::uint8_t> storage;
    auto v = view_of(r, storage);
    ASSERT_TRUE(v) << v.error().text();
    EXPECT_EQ(hex(std::span(storage).subspan(17, 1)), "05"); // source_addr_ton
    EXPECT_EQ(hex(std::span(storage).subspan(35, 1)), "43"); // esm_class
    EXPECT_EQ(hex(std::span(storage).subspan(40, 1)), "1E"); // registered_delivery
    EXPECT_EQ(v->source_addr_ton(), ton::alphanumeric);
    EXPECT_EQ(v->dest_addr_npi(), npi::land_mobile);
    EXPECT_EQ(v->esm_class(), r.esm_class());
    EXPECT_EQ(v->registered_delivery(), r.registered_delivery());
    EXPECT_TRUE(v->esm_class().udh_indicator());
    EXPECT_EQ(v->registered_delivery().receipt(), receipt::on_failure);
    // Where an integer went, the bit field goes.
    EXPECT_EQ(v->esm_class() & 0x40, 0x40);
    std::uint8_t raw = v->registered_delivery();
    EXPECT_EQ(raw, 0x1E);

    record<query_sm_resp_t> q;
    q.message_state(message_state::expired).command_status(command_status::ESME_RQUERYFAIL);
    EXPECT_EQ(q->message_state, 3);
    EXPECT_EQ(q->command_status, 0x67u);
    static_assert(std::is_same_v<decltype(q.message_state()), message_state>);
    static_assert(std::is_same_v<decltype(v->esm_class()), esm_class>);
}

TEST(TypedFields, BitFieldPartsByName)
{
    const struct {
        std::uint8_t octet;
        messaging_mode mode;
        message_type type;
        bool udhi, reply, receipt;
    } esm[] = {
        {0x00, messaging_mode::default_mode, message_type::normal, false, false, false},
        {0x04, messaging_mode::default_mode, message_type::delivery_receipt, false, false, true},
        {0x20, messaging_mode::default_mode, message_type::intermediate_notification, false,
         false, true},
        {0x08, messaging_mode::default_mode, message_type::delivery_ack, false, false, false},
        {0x13, messaging_mode::store_and_forward, message_type::user_ack, false, false, false},
        {0x41, messaging_mode::datagram, message_type::normal, true, false, false},
        {0xC2, messaging_mode::forward, message_type::normal, true, true, false},
    };
    for (const auto &c : esm) {
        SCOPED_TRACE(int(c.octet));
        esm_class e(c.octet);
        EXPECT_EQ(e.mode(), c.mode);
        EXPECT_EQ(e.type(), c.type);
        EXPECT_EQ(e.udh_indicator(), c.udhi);
        EXPECT_EQ(e.reply_path(), c.reply);
        EXPECT_EQ(e.is_receipt(), c.receipt);
        EXPECT_EQ(std::uint8_t(esm_class(c.mode, c.type, c.udhi, c.reply)), c.octet);
    }
    esm_class e = esm_class(0x04).with_udh_indicator(true).with_mode(messaging_mode::datagram);
    EXPECT_EQ(std::uint8_t(e), 0x45);
    EXPECT_EQ(std::uint8_t(e.with_type(message_type::normal).with_udh_indicator(false)), 0x01);
    EXPECT_EQ(std::uint8_t(e.with_reply_path(true)), 0xC5);

    registered_delivery rd(0x11);
    EXPECT_EQ(rd.receipt(), receipt::on_success_or_failure);
    EXPECT_EQ(rd.acknowledgements(), acknowledgements::none);
    EXPECT_TRUE(rd.intermediate_notification());
    EXPECT_EQ(std::uint8_t(registered_delivery(receipt::on_success_or_failure)), 0x01);
    EXPECT_EQ(std::uint8_t(registered_delivery(receipt::none, acknowledgements::user)), 0x08);
    static_assert(!std::is_convertible_v<int, esm_class>, "the octet is taken explicitly");

    // A part alone stands for the field, the other parts clear.
    record<submit_sm_t> r;
    r.registered_delivery(receipt::on_success_or_failure).esm_class(messaging_mode::datagram);
    EXPECT_EQ(r->registered_delivery, 0x01);
    EXPECT_EQ(r->esm_class, 0x01);
}

// The bit fields that travel as optional parameters, typed alike.
TEST(TypedFields, BitFieldParameters)
{
    record<deliver_sm_t> r;
    ASSERT_TRUE(r.add_tlv(tlv::ms_msg_wait_facilities,
                          msg_wait_facilities(true, waiting_type::email)));
    ASSERT_TRUE(r.add_tlv(tlv::callback_num_pres_ind,
                          callback_num_pres_ind(presentation::restricted,
                                                screening::network_provided)));
    std::vector<std::uint8_t> storage;
    auto v = view_of(r, storage);
    ASSERT_TRUE(v) << v.error().text();
    EXPECT_EQ(hex(std::span(storage).last(10)),
              "00 30 00 01 82 "  // ms_msg_wait_facilities: active, email
              "03 02 00 01 07"); // callback_num_pres_ind: restricted, network provided
    auto mwi = find_tlv(*v, tlv::ms_msg_wait_facilities);
    ASSERT_TRUE(mwi);
    EXPECT_TRUE(mwi->active());
    EXPECT_EQ(mwi->type(), waiting_type::email);
    auto pres = find_tlv(r, tlv::callback_num_pres_ind);
    ASSERT_TRUE(pres);
    EXPECT_EQ(pres->presentation(), presentation::restricted);
    EXPECT_EQ(pres->screening(), screening::network_provided);
    EXPECT_EQ(msg_wait_facilities(0x03).type(), waiting_type::other);
    EXPECT_FALSE(msg_wait_facilities(0x03).active());
    EXPECT_EQ(callback_num_pres_ind(0x09).presentation(), presentation::not_available);
    // The octet still goes in as an integer, checked for its size.
    EXPECT_TRUE(r.add_tlv(tlv::ms_msg_wait_facilities, 0x81));
    EXPECT_FALSE(r.add_tlv(tlv::ms_msg_wait_facilities, 0x181));
}

} // namespace
} // namespace cpptest
