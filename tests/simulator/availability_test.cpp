// Destinations marked unavailable: messages wait for them (or end in the
// configured state) and an alert_notification tells the account that sent
// to one when it is back.
#include <gtest/gtest.h>

#include "config_file.hpp"
#include "sim_fixture.h"

namespace sim_test {
namespace {

// Drives the simulator with chosen times through destinations that a configured prefix puts out of
// reach: 4477 holds its messages enroute, 4479 ends them as undeliverable with error 13. The tests
// submit, call due() to collect receipts, mark a prefix back with set_available() and call due()
// again, since the alerts come out there. The last test checks how parse_config() reads such
// entries from text.
class Availability : public sim_fixture {
  protected:
    Availability()
    {
        settings s = default_settings();
        s.unavailable.push_back({"4477", message_state::enroute, 0});
        s.unavailable.push_back({"4479", message_state::undeliverable, 13});
        s.accounts.push_back({"other", "pw", all_bind_types, {}, {}, 0, 0, 0, "healthy", {}});
        remake(s);
    }
    // Encodes the alert of a delivery for comparison octet by octet. The sequence_number is filled
    // in here, so the caller picks the value expected on the wire. Without an alert the
    // expectation fails and the result is empty.
    static std::vector<std::uint8_t> wire(delivery &d, std::uint32_t seq)
    {
        std::vector<std::uint8_t> out;
        EXPECT_TRUE(d.alert);
        if (d.alert) {
            (*d.alert)->sequence_number = seq;
            EXPECT_TRUE(encode(*d.alert, out));
        }
        return out;
    }
};

TEST_F(Availability, HeldUntilBackThenTheAlertAndTheReceipt)
{
    bound(1, bind_trx);
    std::string id = submit(1, message("447700900001"));
    std::string free_id = submit(1, message("336000000001"));
    // An hour passes and the held message still gives no receipt, while the one to 336000000001
    // does.
    std::vector<delivery> d = sim.due(now + 60 * minute);
    ASSERT_EQ(d.size(), 1u); // the other destination's receipt only
    EXPECT_EQ(d[0].message_id, free_id);
    record<query_sm_t> q;
    ASSERT_TRUE(q.set_text(&query_sm_t::message_id, id));
    EXPECT_EQ(answer_as<query_sm_resp_view>(send(1, q)).message_state(), message_state::enroute);

    now += 60 * minute;
    auto n = sim.set_available("4477", now);
    ASSERT_TRUE(n) << n.error().text();
    EXPECT_EQ(*n, 1u);
    d = sim.due(now);
    // The alert comes first, then the receipt: the held message is delivered at the time given to
    // set_available(), hence a done date of 20:30 against a submit date of 19:30.
    ASSERT_EQ(d.size(), 2u);
    EXPECT_EQ(d[0].session, 1u);
    // 16 header octets, 2 + 13 for the source, 2 + 13 for the ESME and 5 for the TLV make the 51
    // of command_length.
    const std::vector<std::uint8_t> want = {
        0x00, 0x00, 0x00, 0x33, // command_length 51
        0x00, 0x00, 0x01, 0x02, // alert_notification
        0x00, 0x00, 0x00, 0x00, // command_status
        0x00, 0x00, 0x00, 0x05, // sequence_number
        0x01, 0x01,             // source_addr_ton, _npi: the destination back
        '4', '4', '7', '7', '0', '0', '9', '0', '0', '0', '0', '1', 0x00,
        0x01, 0x01,             // esme_addr_ton, _npi: the ESME's source_addr
        '4', '4', '7', '7', '0', '0', '9', '0', '0', '9', '9', '9', 0x00,
        0x04, 0x22, 0x00, 0x01, 0x00, // ms_availability_status: available
    };
    EXPECT_EQ(wire(d[0], 5), want);
    EXPECT_FALSE(d[1].alert);
    EXPECT_EQ(receipt_text_of(d[1]), "id:" + id + " sub:001 dlvrd:001 submit date:2612201930 "
                                     "done date:2612202030 stat:DELIVRD err:000 "
                                     "text:Hello from tarvex");
    EXPECT_EQ(sim.stats().pdus_out.at("alert_notification"), 1u);
    // Back already: nothing to mark.
    EXPECT_FALSE(sim.set_available("4477", now));
    // 4479 is still out and begins with 44, yet a prefix that merely covers an entry is refused.
    EXPECT_FALSE(sim.set_available("44", now));
}

TEST_F(Availability, AConfiguredStateEndsTheMessage)
{
    bound(1, bind_trx);
    submit(1, message("447912345678"));
    submit(1, message("447912345678")); // the same ESME and destination: one alert
    std::vector<delivery> d = sim.due(now);
    ASSERT_EQ(d.size(), 2u);
    EXPECT_NE(receipt_text_of(d[0]).find("stat:UNDELIV err:013"), std::string::npos);
    // Both messages have already ended, but the alert is still owed. Two messages give a result of
    // 1, not 2.
    auto n = sim.set_available("4479", now);
    ASSERT_TRUE(n);
    EXPECT_EQ(*n, 1u);
    d = sim.due(now);
    ASSERT_EQ(d.size(), 1u);
    EXPECT_TRUE(d[0].alert);
    // Sent after it is back, a message goes as usual.
    submit(1, message("447912345678"));
    d = sim.due(now);
    ASSERT_EQ(d.size(), 1u);
    EXPECT_NE(receipt_text_of(d[0]).find("stat:DELIVRD"), std::string::npos);
}

TEST_F(Availability, ExpiresWhileHeld)
{
    bound(1, bind_trx);
    auto sm = message("447700900001");
    // A relative time of ten minutes: mm is 10 in YYMMDDhhmmsstnnR and the other fields are 0.
    ASSERT_TRUE(sm.set_text(&submit_sm_t::validity_period, "000000001000000R"));
    submit(1, std::move(sm));
    // Expiry falls exactly on the deadline: nothing one tick before, then the receipt at 19:40,
    // ten minutes after 19:30.
    EXPECT_TRUE(sim.due(now + 10 * minute - 1).empty());
    std::vector<delivery> d = sim.due(now + 10 * minute);
    ASSERT_EQ(d.size(), 1u);
    EXPECT_NE(receipt_text_of(d[0]).find("done date:2612201940 stat:EXPIRED"), std::string::npos);
    // The ESME still learns that the destination is back; nothing else goes.
    ASSERT_TRUE(sim.set_available("4477", now + 20 * minute));
    d = sim.due(now + 20 * minute);
    ASSERT_EQ(d.size(), 1u);
    EXPECT_TRUE(d[0].alert);
}

TEST_F(Availability, TheAlertWaitsForAReceiverOfTheAccountThatAsked)
{
    bound(1, bind_tx);
    ASSERT_EQ(status_of(bind(2, bind_rx, "other", "pw")), command_status::ESME_ROK);
    submit(1, message("447700900001", "x", 0));
    ASSERT_TRUE(sim.set_available("4477", now));
    // Session 1 cannot receive and session 2 belongs to another account, so the alert stays
    // queued. It waits for a bind, not for a time, hence no deadline.
    EXPECT_TRUE(sim.due(now).empty());
    EXPECT_EQ(sim.next_deadline(), std::nullopt);
    bound(3, bind_rx);
    std::vector<delivery> d = sim.due(now);
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0].session, 3u);
    EXPECT_TRUE(d[0].alert);
    // A receiver that went first gives it back for the next one.
    sim.requeue(std::move(d[0]));
    d = sim.due(now);
    ASSERT_EQ(d.size(), 1u);
    EXPECT_TRUE(d[0].alert);
    // due() handed the alert out twice, but it counts once.
    EXPECT_EQ(sim.stats().pdus_out.at("alert_notification"), 1u);
}

TEST(AvailabilityConfig, UnavailablePrefixes)
{
    auto s = parse_config("[[unavailable]]\nprefix = \"4477\"\n"
                          "[[unavailable]]\nprefix = \"4479\"\nstate = \"UNDELIV\"\nerror = 13\n",
                          "smsc.toml");
    ASSERT_TRUE(s) << s.error().text();
    ASSERT_EQ(s->unavailable.size(), 2u);
    EXPECT_EQ(s->unavailable[0].prefix, "4477");
    EXPECT_EQ(s->unavailable[0].state, message_state::enroute); // held
    EXPECT_EQ(s->unavailable[1].state, message_state::undeliverable);
    EXPECT_EQ(s->unavailable[1].error, 13u);

    struct bad {
        const char *text;
        const char *error;
    };
    const bad cases[] = {
        {"[[unavailable]]\nstate = \"UNDELIV\"\n", "smsc.toml:1: unavailable[0]: wants prefix"},
        {"[[unavailable]]\nprefix = \"1\"\nwhen = 2\n",
         "smsc.toml:3: unavailable[0].when: not a known key"},
        {"[[route]]\nprefix = \"1\"\n", "smsc.toml:1: route[0]: wants prefix and state"},
    };
    for (const bad &c : cases) {
        SCOPED_TRACE(c.text);
        auto e = parse_config(c.text, "smsc.toml");
        ASSERT_FALSE(e);
        // rfind at position 0 tests that the message begins with the expected text. A missing key
        // is reported at the table's line, an unknown key at its own, here 3.
        EXPECT_EQ(e.error().text().rfind(c.error, 0), 0u) << e.error().text();
    }
}

} // namespace
} // namespace sim_test
