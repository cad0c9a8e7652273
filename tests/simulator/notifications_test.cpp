// Intermediate notifications (registered_delivery 0x10): one when delivery
// starts, at the scheduled time or at acceptance, before the receipt.
#include <gtest/gtest.h>

#include "sim_fixture.h"

namespace sim_test {
namespace {

// Drives the simulator in-process and moves time by hand: a test submits on session 1, then asks
// due() for what falls due at a chosen instant and reads the notification or receipt from the
// delivery it gets back. The constructor fixes the receipt delay, so each expected time can be
// worked out exactly.
class Notifications : public sim_fixture {
  protected:
    Notifications()
    {
        settings s = default_settings();
        // Equal lower and upper bounds leave nothing to chance: a receipt comes exactly two
        // minutes after delivery starts.
        s.receipt_delay = {2 * minute, 2 * minute};
        // Numbers starting 4479 end undeliverable with error 5, which a receipt shows as err:005;
        // the default 4477 number is delivered.
        s.routes.push_back({"4479", message_state::undeliverable, 5});
        remake(s);
        bound(1, bind_trx);
    }
    // The schedule is an SMPP time string. A trailing R makes it relative, so "000000001000000R"
    // is ten minutes and "000000003000000R" thirty.
    record<submit_sm_t> scheduled(std::string_view schedule, std::uint8_t registered_delivery,
                                  std::string_view to = "447700900001")
    {
        auto sm = message(to, "Hello from tarvex", registered_delivery);
        // EXPECT, as an ASSERT macro cannot be used in a function that returns a value.
        EXPECT_TRUE(sm.set_text(&submit_sm_t::schedule_delivery_time, schedule));
        return sm;
    }
};

TEST_F(Notifications, OctetsOfTheNotificationThenTheReceipt)
{
    // Scheduled ten minutes on: the notification at 19:40, the receipt two
    // minutes later.
    submit(1, scheduled("000000001000000R", 0x11));
    // One millisecond early gives nothing, and next_deadline() names the very instant at which
    // due() then yields the notification.
    EXPECT_TRUE(sim.due(now + 10 * minute - 1).empty());
    EXPECT_EQ(sim.next_deadline(), std::optional<millis>(now + 10 * minute));
    std::vector<delivery> d = sim.due(now + 10 * minute);
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0].message_id, "1");

    // A number of the test's own choosing, so that the whole header can be compared octet by
    // octet.
    d[0].pdu->sequence_number = 7;
    std::vector<std::uint8_t> wire;
    ASSERT_TRUE(encode(d[0].pdu, wire));
    std::string body = "id:1 sub:001 dlvrd:000 submit date:2612201930 done date:2612201940 "
                       "stat:ENROUTE err:000 text:Hello from tarvex";
    std::vector<std::uint8_t> want = {
        0x00, 0x00, 0x00, 0x00, // command_length, below
        0x00, 0x00, 0x00, 0x05, // deliver_sm
        0x00, 0x00, 0x00, 0x00, // command_status
        0x00, 0x00, 0x00, 0x07, // sequence_number
        0x00,                   // service_type
        0x01, 0x01,             // source_addr_ton, _npi: the destination
        '4', '4', '7', '7', '0', '0', '9', '0', '0', '0', '0', '1', 0x00,
        0x01, 0x01,             // dest_addr_ton, _npi: the submitter
        '4', '4', '7', '7', '0', '0', '9', '0', '0', '9', '9', '9', 0x00,
        0x20,                   // esm_class: intermediate delivery notification
        0x00, 0x00,             // protocol_id, priority_flag
        0x00, 0x00,             // schedule_delivery_time, validity_period
        0x00, 0x00,             // registered_delivery, replace_if_present_flag
        0x00, 0x00,             // data_coding, sm_default_msg_id
        static_cast<std::uint8_t>(body.size()), // sm_length
    };
    want.insert(want.end(), body.begin(), body.end());
    const std::uint8_t tlvs[] = {
        0x00, 0x1E, 0x00, 0x02, '1', 0x00, // receipted_message_id "1"
        0x04, 0x27, 0x00, 0x01, 0x01,      // message_state ENROUTE
    };
    want.insert(want.end(), std::begin(tlvs), std::end(tlvs));
    // 57 octets up to sm_length, 110 of text and 11 of TLVs make 178, or 0xB2. That fits the
    // lowest octet of command_length, so the other three stay zero.
    want[3] = static_cast<std::uint8_t>(want.size());
    EXPECT_EQ(wire, want);

    // The receipt delay runs from the scheduled time, not from acceptance: 10 + 2 minutes, hence
    // done date 19:42.
    EXPECT_TRUE(sim.due(now + 12 * minute - 1).empty());
    d = sim.due(now + 12 * minute);
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0].pdu->esm_class, 0x04);
    EXPECT_EQ(receipt_text_of(d[0]), "id:1 sub:001 dlvrd:001 submit date:2612201930 "
                                     "done date:2612201942 stat:DELIVRD err:000 "
                                     "text:Hello from tarvex");
}

// Bit 0x10 asks for the notification and the low two bits for the receipt, independently: 1 wants
// it for either outcome, 2 for a failure alone. So 0x12 to a number that is delivered gives
// ENROUTE and nothing more.
TEST_F(Notifications, AsRegisteredDeliveryAsks)
{
    struct ask {
        std::uint8_t registered_delivery;
        const char *to;
        const char *stats; // the stat words sent, in order
    };
    const ask cases[] = {
        {0x00, "447700900001", ""},
        {0x10, "447700900001", "ENROUTE "},
        {0x11, "447700900001", "ENROUTE DELIVRD "},
        {0x12, "447700900001", "ENROUTE "},
        // Before a failure the notification has no error yet: err:000.
        {0x12, "447912345678", "ENROUTE/000 UNDELIV/005 "},
        {0x01, "447912345678", "UNDELIV/005 "},
    };
    for (const ask &c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.registered_delivery) << " " << c.to);
        submit(1, message(c.to, "x", c.registered_delivery));
        std::string got;
        for (const delivery &d : sim.due(now + 2 * minute)) {
            std::string t = receipt_text_of(d);
            // Seven characters suit each stat word met here: ENROUTE, DELIVRD and UNDELIV.
            std::string stat = t.substr(t.find("stat:") + 5, 7);
            got += stat;
            if (std::string(c.to).starts_with("4479"))
                got += "/" + t.substr(t.find("err:") + 4, 3);
            got += " ";
            EXPECT_EQ(d.pdu->esm_class, stat == "ENROUTE" ? 0x20 : 0x04);
        }
        EXPECT_EQ(got, c.stats);
        now += 2 * minute;
    }
}

// Both messages ask with 0x10, which wants no receipt, so an empty due() means that no
// notification went either.
TEST_F(Notifications, NoneForAMessageThatEndsFirst)
{
    // Cancelled while it waits for its time.
    std::string id = submit(1, scheduled("000000001000000R", 0x10));
    record<cancel_sm_t> c;
    ASSERT_TRUE(c.set_text(&cancel_sm_t::message_id, id));
    ASSERT_EQ(status_of(send(1, c)), command_status::ESME_ROK);
    EXPECT_TRUE(sim.due(now + 20 * minute).empty());

    // Expired when its time comes.
    auto sm = scheduled("000000001000000R", 0x10);
    // Validity ends at the same instant the schedule comes up, and expiry wins: delivery never
    // starts.
    ASSERT_TRUE(sm.set_text(&submit_sm_t::validity_period, "000000001000000R"));
    submit(1, std::move(sm));
    EXPECT_TRUE(sim.due(now + 20 * minute).empty());
}

TEST_F(Notifications, OnceThoughReplaced)
{
    std::string id = submit(1, message("447700900001", "x", 0x10));
    // Taking the notification at once leaves the message itself pending for its two minutes, so it
    // can still be replaced.
    ASSERT_EQ(sim.due(now).size(), 1u);
    // A new schedule after the notification went sends no second one.
    record<replace_sm_t> r;
    ASSERT_TRUE(r.set_text(&replace_sm_t::message_id, id));
    ASSERT_TRUE(r.set_text(&replace_sm_t::source_addr, "447700900999"));
    ASSERT_TRUE(r.set_text(&replace_sm_t::schedule_delivery_time, "000000001000000R"));
    r->registered_delivery = 0x10;
    ASSERT_EQ(status_of(send(1, r)), command_status::ESME_ROK);
    EXPECT_TRUE(sim.due(now + 20 * minute).empty());

    // Replaced before its time: the notification at the new time only.
    id = submit(1, scheduled("000000001000000R", 0x10));
    // The record is used again: source_addr and registered_delivery keep their values from the
    // first replacement, and just the id and the schedule change.
    ASSERT_TRUE(r.set_text(&replace_sm_t::message_id, id));
    ASSERT_TRUE(r.set_text(&replace_sm_t::schedule_delivery_time, "000000003000000R"));
    ASSERT_EQ(status_of(send(1, r)), command_status::ESME_ROK);
    EXPECT_TRUE(sim.due(now + 30 * minute - 1).empty());
    std::vector<delivery> d = sim.due(now + 30 * minute);
    ASSERT_EQ(d.size(), 1u);
    // 19:30 plus thirty minutes; the old time, 19:40, has passed without a notification.
    EXPECT_NE(receipt_text_of(d[0]).find("done date:2612202000 stat:ENROUTE"), std::string::npos);
}

} // namespace
} // namespace sim_test
