// Delivery receipts: the text and parameters against values worked out by
// hand, when registered_delivery asks for them, and where they go.
#include <gtest/gtest.h>

#include "sim_fixture.h"

namespace sim_test {
namespace {

class Receipts : public sim_fixture {};

TEST_F(Receipts, SubmitResponseOctetsAndTheReceipt)
{
    bound(1, bind_trx);
    auto sm = message();
    reply r = send(1, sm);
    // The length is the 16-octet header plus the id "1" and its terminating NUL, 18 or 0x12.
    const std::vector<std::uint8_t> want = {
        0x00, 0x00, 0x00, 0x12, // command_length 18
        0x80, 0x00, 0x00, 0x04, // submit_sm_resp
        0x00, 0x00, 0x00, 0x00, // ESME_ROK
        0x00, 0x00, 0x00, 0x02, // sequence_number (the bind was 1)
        '1', 0x00,              // message_id
    };
    EXPECT_EQ(r.pdu, want);

    std::vector<delivery> d = sim.due(now);
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0].session, 1u);
    EXPECT_EQ(d[0].message_id, "1");
    EXPECT_EQ(receipt_text_of(d[0]), "id:1 sub:001 dlvrd:001 submit date:2612201930 "
                                     "done date:2612201930 stat:DELIVRD err:000 "
                                     "text:Hello from tarvex");
    // The addresses are swapped against the submission: the receipt comes from the number the
    // message was sent to and goes to its original sender.
    const deliver_sm_t &p = d[0].pdu.get();
    EXPECT_EQ(p.esm_class, 0x04);
    EXPECT_STREQ(reinterpret_cast<const char *>(p.source_addr), "447700900001");
    EXPECT_STREQ(reinterpret_cast<const char *>(p.destination_addr), "447700900999");
    EXPECT_EQ(p.source_addr_ton, 1);
    // The id stands both in the text and in this TLV, so a client can match the receipt without
    // parsing the text. The expected value has no NUL, though the encoded TLV below carries one.
    EXPECT_EQ(find_tlv(d[0].pdu, tlv::receipted_message_id), std::optional<std::string_view>("1"));
    EXPECT_EQ(find_tlv(d[0].pdu, tlv::message_state), std::optional(message_state::delivered));

    // The receipt's octets as they go out, worked out by hand.
    d[0].pdu->sequence_number = 9;
    std::vector<std::uint8_t> wire;
    ASSERT_TRUE(encode(d[0].pdu, wire));
    std::string body = "id:1 sub:001 dlvrd:001 submit date:2612201930 done date:2612201930 "
                       "stat:DELIVRD err:000 text:Hello from tarvex";
    // These 57 octets are the 16-octet header and the mandatory fields up to and including
    // sm_length. The body follows with 110 octets, which still fits the single length octet.
    std::vector<std::uint8_t> head = {
        0x00, 0x00, 0x00, 0x00, // command_length, below
        0x00, 0x00, 0x00, 0x05, // deliver_sm
        0x00, 0x00, 0x00, 0x00, // command_status
        0x00, 0x00, 0x00, 0x09, // sequence_number
        0x00,                   // service_type
        0x01, 0x01,             // source_addr_ton, _npi
        '4', '4', '7', '7', '0', '0', '9', '0', '0', '0', '0', '1', 0x00,
        0x01, 0x01,             // dest_addr_ton, _npi
        '4', '4', '7', '7', '0', '0', '9', '0', '0', '9', '9', '9', 0x00,
        0x04,                   // esm_class: delivery receipt
        0x00, 0x00,             // protocol_id, priority_flag
        0x00, 0x00,             // schedule_delivery_time, validity_period
        0x00, 0x00,             // registered_delivery, replace_if_present_flag
        0x00, 0x00,             // data_coding, sm_default_msg_id
        static_cast<std::uint8_t>(body.size()), // sm_length
    };
    head.insert(head.end(), body.begin(), body.end());
    const std::uint8_t tlvs[] = {
        0x00, 0x1E, 0x00, 0x02, '1', 0x00, // receipted_message_id "1"
        0x04, 0x27, 0x00, 0x01, 0x02,      // message_state DELIVERED
    };
    head.insert(head.end(), std::begin(tlvs), std::end(tlvs));
    // The length can be filled in only once everything is appended: 57 + 110 + 11 octets of TLVs
    // make 178. That is below 256, so setting the last of the four big-endian octets is enough.
    head[3] = static_cast<std::uint8_t>(head.size());
    EXPECT_EQ(wire, head);
}

TEST_F(Receipts, FailureLongTextAndDelay)
{
    settings s = default_settings();
    // With both values equal the delay is exactly 90 seconds, which lets the test check the
    // millisecond before and the millisecond itself.
    s.receipt_delay = {90000, 90000};
    // The route matches by number prefix, so 447912345678 fails while the fixture's 4477 numbers
    // do not. The final 1 comes back as err:001 in the receipt.
    s.routes.push_back({"4479", message_state::undeliverable, 1});
    remake(s);
    bound(1, bind_trx);
    submit(1, message("447912345678", "Hello from tarvex, the simulator"));
    // One millisecond early nothing is due, and next_deadline names the moment at which a caller
    // has to ask again.
    EXPECT_TRUE(sim.due(now + 89999).empty());
    EXPECT_EQ(sim.next_deadline(), std::optional<millis>(now + 90000));
    std::vector<delivery> d = sim.due(now + 90000);
    ASSERT_EQ(d.size(), 1u);
    // The text is cut to its first 20 characters, ending in the "t" of "the". The done date has
    // moved on one minute, from 19:30 to 19:31, because 90 seconds passed; the submit date stays.
    // dlvrd is 000 because the message was not delivered.
    EXPECT_EQ(receipt_text_of(d[0]), "id:1 sub:001 dlvrd:000 submit date:2612201930 "
                                     "done date:2612201931 stat:UNDELIV err:001 "
                                     "text:Hello from tarvex, t");
    EXPECT_EQ(find_tlv(d[0].pdu, tlv::message_state), std::optional(message_state::undeliverable));
}

TEST_F(Receipts, AsRegisteredDeliveryAsks)
{
    settings s = default_settings();
    s.routes.push_back({"4479", message_state::rejected, 0});
    remake(s);
    bound(1, bind_trx);
    struct ask {
        std::uint8_t registered_delivery;
        const char *to;
        std::size_t deliveries;
    };
    // The number picks the outcome: 4477 is delivered and 4479 is rejected by the route above. The
    // low two bits pick the receipt: 1 asks for either outcome, 2 for failure alone, and 0 and 3
    // give none here.
    const ask cases[] = {
        {0x00, "447700900001", 0}, {0x01, "447700900001", 1},
        {0x02, "447700900001", 0}, {0x02, "447912345678", 1},
        {0x01, "447912345678", 1}, {0x03, "447700900001", 0},
        // The SME acknowledgement bits ask for nothing of the SMSC.
        {0x0C, "447700900001", 0},
        // 0x10 adds the intermediate notification.
        {0x11, "447700900001", 2},
    };
    // All cases share one simulator. Each due call empties what its case produced, so the sizes
    // are per case and not running totals.
    for (const ask &c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.registered_delivery) << " " << c.to);
        submit(1, message(c.to, "x", c.registered_delivery));
        EXPECT_EQ(sim.due(now).size(), c.deliveries);
    }
}

TEST_F(Receipts, WaitForAReceiverAndTakeTurns)
{
    bound(1, bind_tx);
    submit(1, message());
    submit(1, message());
    // A transmitter cannot receive deliver_sm, so both receipts are kept as pending and not lost,
    // though their time has come.
    EXPECT_TRUE(sim.due(now).empty());
    EXPECT_EQ(sim.receipts_pending(), 2u);
    bound(2, bind_rx);
    bound(3, bind_rx);
    std::vector<delivery> d = sim.due(now);
    ASSERT_EQ(d.size(), 2u);
    EXPECT_NE(d[0].session, d[1].session);
    EXPECT_EQ(sim.receipts_pending(), 0u);
    // A receiver that went takes none.
    sim.close_session(2);
    submit(1, message());
    d = sim.due(now);
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0].session, 3u);
    // Two went out in the first round and one after session 2 closed. Handing a receipt out counts
    // it as sent; no deliver_sm_resp is needed.
    EXPECT_EQ(sim.stats().receipts_sent, 3u);
}

TEST_F(Receipts, ATransceiverGetsItsOwn)
{
    bound(1, bind_trx);
    bound(2, bind_trx);
    bound(3, bind_rx);
    // The two sessions submit alternately, so session 1 owns the odd ids and session 2 the even
    // ones. The check below derives the expected session from that, and the plain receiver 3 gets
    // none.
    for (int i = 0; i < 4; ++i) {
        submit(1, message());
        submit(2, message());
    }
    std::vector<delivery> d = sim.due(now);
    ASSERT_EQ(d.size(), 8u);
    for (const delivery &r : d)
        EXPECT_EQ(r.session, std::stoul(r.message_id) % 2 ? 1u : 2u) << r.message_id;
    // A transmitter's receipts go to the receivers in turn.
    bound(4, bind_tx);
    submit(4, message());
    submit(4, message());
    submit(4, message());
    d = sim.due(now);
    ASSERT_EQ(d.size(), 3u);
    EXPECT_NE(d[0].session, d[1].session);
}

TEST_F(Receipts, AcknowledgementsCounted)
{
    bound(1, bind_trx);
    record<deliver_sm_resp_t> ok;
    // No receipt was sent before this, so the count goes by the response's status alone and not by
    // matching it to a delivery.
    send(1, ok);
    record<deliver_sm_resp_t> bad;
    bad->command_status = static_cast<std::uint32_t>(command_status::ESME_RX_T_APPN);
    // A response is never answered with another PDU, so the reply is empty even for a refusal.
    EXPECT_TRUE(send(1, bad).pdu.empty());
    EXPECT_EQ(sim.stats().receipts_acked, 1u);
    EXPECT_EQ(sim.stats().receipts_nacked, 1u);
}

} // namespace
} // namespace sim_test

namespace sim_test {
namespace {

// Mobile-originated messages leave through the same due call as receipts; esm_class tells them
// apart, 0x00 here against 0x04 for a receipt.
TEST_F(Receipts, MobileOriginatedMessages)
{
    bound(1, bind_rx);
    auto n = sim.inject_mo("demo", "447700900001", "12345", "Hi there");
    ASSERT_TRUE(n) << n.error().text();
    EXPECT_EQ(*n, 1u);
    std::vector<delivery> d = sim.due(now);
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0].pdu->esm_class, 0x00);
    EXPECT_STREQ(reinterpret_cast<const char *>(d[0].pdu->source_addr), "447700900001");
    EXPECT_EQ(receipt_text_of(d[0]), "Hi there");

    // 161 GSM characters: two parts of 153 and 8 under a UDH with one reference.
    std::string long_text(161, 'a');
    // One message holds 160 GSM characters, so 161 is the shortest text that needs splitting. The
    // 6-octet header leaves 134 of 140 octets, room for 153 characters of 7 bits.
    n = sim.inject_mo("demo", "447700900001", "12345", long_text);
    ASSERT_TRUE(n);
    EXPECT_EQ(*n, 2u);
    d = sim.due(now);
    ASSERT_EQ(d.size(), 2u);
    for (int i = 0; i < 2; ++i) {
        const deliver_sm_t &p = d[i].pdu.get();
        // 0x40 is the UDH indicator; without it a client would show the header octets as text.
        EXPECT_EQ(p.esm_class, 0x40);
        // This stops the test before the header octets are read from a message too short to hold
        // them.
        ASSERT_GE(p.sm_length, 6);
        // UDHL 5; IEI 0x00 (8-bit reference), length 3, reference, total 2, part i+1.
        EXPECT_EQ(p.short_message[0], 0x05);
        EXPECT_EQ(p.short_message[1], 0x00);
        EXPECT_EQ(p.short_message[2], 0x03);
        EXPECT_EQ(p.short_message[3], d[0].pdu->short_message[3]);
        EXPECT_EQ(p.short_message[4], 0x02);
        EXPECT_EQ(p.short_message[5], i + 1);
        // sm_length counts the header too, and the text takes one octet per character, giving 159
        // and 14.
        EXPECT_EQ(p.sm_length, i == 0 ? 6 + 153 : 6 + 8);
    }
    // An account that is not configured is refused, and so is a 21-digit address, since the field
    // holds 20 characters and a NUL.
    EXPECT_FALSE(sim.inject_mo("nobody", "1", "2", "x"));
    EXPECT_FALSE(sim.inject_mo("demo", std::string(21, '1'), "2", "x"));
}

} // namespace
} // namespace sim_test
