// The message store: scheduled and expiring messages with the test's clock,
// query_sm, cancel_sm and replace_sm with their states and statuses,
// submit_multi, data_sm, the store's bound, and final states over a seeded run.
#include <gtest/gtest.h>

#include <map>

#include "final_states.hpp"
#include "sim_fixture.h"

namespace sim_test {
namespace {

// Time passes here by handing sim.due a later moment; it returns the receipts that have come due,
// while now stays put.
class Messages : public sim_fixture {
  protected:
    // Tests with settings of their own call remake, which loses this bind, and so have to bind
    // again.
    void SetUp() override { bound(1, bind_trx); }

    // The default source is the one that message() submits with, so a plain query(id) matches the
    // message's sender.
    query_sm_resp_view query(std::string_view id, std::string_view source = "447700900999")
    {
        record<query_sm_t> q;
        EXPECT_TRUE(q.set_text(&query_sm_t::message_id, id));
        EXPECT_TRUE(q.set_text(&query_sm_t::source_addr, source));
        // Kept in a member so that the reply outlives this call, as the caller reads the returned
        // view afterwards. The next query overwrites it.
        last = send(1, q);
        return answer_as<query_sm_resp_view>(last);
    }
    // Both times use SMPP's 16-character form, where a final R means relative to now. An empty
    // schedule is for delivery at once, and an empty validity sets no expiry of the test's own.
    record<submit_sm_t> timed(const char *schedule, const char *validity)
    {
        auto sm = message();
        EXPECT_TRUE(sm.set_text(&submit_sm_t::schedule_delivery_time, schedule));
        EXPECT_TRUE(sm.set_text(&submit_sm_t::validity_period, validity));
        return sm;
    }
    reply last;
};

TEST_F(Messages, ScheduledMessageWaitsForItsTime)
{
    std::string id = submit(1, timed("000000001000000R", ""));
    // One millisecond early, so that a message released too soon is caught.
    EXPECT_TRUE(sim.due(now + 10 * minute - 1).empty());
    auto q = query(id);
    EXPECT_EQ(q.message_state(), message_state::enroute);
    // The final date stays empty until the message has a final state.
    EXPECT_EQ(q.final_date(), "");
    std::vector<delivery> d = sim.due(now + 10 * minute);
    ASSERT_EQ(d.size(), 1u);
    // The clock stands at 19:30, so ten minutes later is 19:40. The receipt gives the date to the
    // minute, query_sm in the full absolute form.
    EXPECT_NE(receipt_text_of(d[0]).find("done date:2612201940 stat:DELIVRD"), std::string::npos);
    q = query(id);
    EXPECT_EQ(q.message_state(), message_state::delivered);
    EXPECT_EQ(q.final_date(), "261220194000000+");
}

// The two digits before the sign count quarter hours, so 04 is one hour.
TEST_F(Messages, AbsoluteScheduleWithAnOffset)
{
    // 20:45 at UTC+01:00 is 19:45 UTC.
    submit(1, timed("261220204500004+", ""));
    EXPECT_TRUE(sim.due(now + 15 * minute - 1).empty());
    EXPECT_EQ(sim.due(now + 15 * minute).size(), 1u);
}

// The validity ends at five minutes, the schedule at ten. The earlier one decides.
TEST_F(Messages, ExpiresBeforeItsSchedule)
{
    std::string id = submit(1, timed("000000001000000R", "000000000500000R"));
    std::vector<delivery> d = sim.due(now + 5 * minute);
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(receipt_text_of(d[0]), "id:" + id + " sub:001 dlvrd:000 submit date:2612201930 "
                                     "done date:2612201935 stat:EXPIRED err:000 text:Hello from "
                                     "tarvex");
    // The state is in the receipt twice, as text and as a parameter, and the two must agree.
    EXPECT_EQ(find_tlv(d[0].pdu, tlv::message_state), std::optional(message_state::expired));
    EXPECT_EQ(query(id).message_state(), message_state::expired);
    // Once expired, the message must not be delivered when its scheduled time comes.
    EXPECT_TRUE(sim.due(now + 10 * minute).empty());
}

// Each bad field has its own status: a 32nd day in the schedule, a validity of 13 characters
// instead of 16, and an empty destination.
TEST_F(Messages, BadTimesRefused)
{
    auto sched = timed("261232000000000+", "");
    EXPECT_EQ(status_of(send(1, sched)), command_status::ESME_RINVSCHED);
    auto expiry = timed("", "2612201930000");
    EXPECT_EQ(status_of(send(1, expiry)), command_status::ESME_RINVEXPIRY);
    auto none = message("");
    EXPECT_EQ(status_of(send(1, none)), command_status::ESME_RINVDSTADR);
}

TEST_F(Messages, QueryStatuses)
{
    // An id the store does not know is an invalid id. A known id with the wrong source is a failed
    // query instead.
    EXPECT_EQ(query("12345").command_status(), command_status::ESME_RINVMSGID);
    std::string id = submit(1, timed("000000001000000R", ""));
    EXPECT_EQ(query(id, "447700900000").command_status(), command_status::ESME_RQUERYFAIL);
    // An empty source is not compared with the message's.
    auto q = query(id, "");
    EXPECT_EQ(q.command_status(), command_status::ESME_ROK);
    EXPECT_EQ(q.message_id(), id);

    // Another account's message is not this one's to query.
    settings s = default_settings();
    account other;
    other.system_id = "other";
    other.password = "pw";
    s.accounts.push_back(other);
    remake(s);
    // The new simulator has lost both the session and the earlier message, so connection 1 binds
    // again and id is set anew below.
    bound(1, bind_trx);
    ASSERT_EQ(status_of(bind(2, bind_trx, "other", "pw")), command_status::ESME_ROK);
    id = submit(2, message());
    // The source address matches by default, so only the account can make this fail.
    EXPECT_EQ(query(id).command_status(), command_status::ESME_RQUERYFAIL);
}

// Cancelling is itself a final state, reached at once and dated now, so a second cancel finds
// nothing pending and fails.
TEST_F(Messages, CancelPendingOnly)
{
    std::string id = submit(1, timed("000000001000000R", ""));
    record<cancel_sm_t> c;
    ASSERT_TRUE(c.set_text(&cancel_sm_t::message_id, id));
    EXPECT_EQ(answer_as<cancel_sm_resp_view>(send(1, c)).command_status(),
              command_status::ESME_ROK);
    auto q = query(id);
    EXPECT_EQ(q.message_state(), message_state::deleted);
    EXPECT_EQ(q.final_date(), "261220193000000+");
    EXPECT_EQ(status_of(send(1, c)), command_status::ESME_RCANCELFAIL);
    // The cancelled message is not delivered at its time.
    std::vector<delivery> d = sim.due(now + 10 * minute);
    // The one receipt is for the cancellation; a delivery at the scheduled time would add another.
    ASSERT_EQ(d.size(), 1u);
    EXPECT_NE(receipt_text_of(d[0]).find("stat:DELETED"), std::string::npos);

    record<cancel_sm_t> unknown;
    ASSERT_TRUE(unknown.set_text(&cancel_sm_t::message_id, "999"));
    EXPECT_EQ(status_of(send(1, unknown)), command_status::ESME_RINVMSGID);
}

// Without a message id the cancel takes every pending message with the given source and
// destination.
TEST_F(Messages, CancelByAddresses)
{
    std::string a = submit(1, timed("000000001000000R", ""));
    std::string b = submit(1, timed("000000001000000R", ""));
    auto elsewhere = timed("000000001000000R", "");
    // Only the destination differs, so c shows that the source alone does not select a message.
    ASSERT_TRUE(elsewhere.set_text(&submit_sm_t::destination_addr, "447700900002"));
    std::string c = submit(1, std::move(elsewhere));
    record<cancel_sm_t> cancel;
    ASSERT_TRUE(cancel.set_text(&cancel_sm_t::source_addr, "447700900999"));
    ASSERT_TRUE(cancel.set_text(&cancel_sm_t::destination_addr, "447700900001"));
    EXPECT_EQ(status_of(send(1, cancel)), command_status::ESME_ROK);
    // Their receipts in the order the messages were accepted.
    std::vector<delivery> d = sim.due(now);
    ASSERT_EQ(d.size(), 2u);
    EXPECT_EQ(d[0].message_id, a);
    EXPECT_EQ(d[1].message_id, b);
    EXPECT_EQ(query(a).message_state(), message_state::deleted);
    EXPECT_EQ(query(b).message_state(), message_state::deleted);
    EXPECT_EQ(query(c).message_state(), message_state::enroute);
    // c is still pending, but no pending message has this destination any more.
    EXPECT_EQ(status_of(send(1, cancel)), command_status::ESME_RCANCELFAIL);
}

TEST_F(Messages, ReplaceChangesTextAndTime)
{
    std::string id = submit(1, timed("000000001000000R", ""));
    record<replace_sm_t> r;
    ASSERT_TRUE(r.set_text(&replace_sm_t::message_id, id));
    ASSERT_TRUE(r.set_text(&replace_sm_t::source_addr, "447700900999"));
    // Relative to the replace request, so the new time is twenty minutes from now.
    ASSERT_TRUE(r.set_text(&replace_sm_t::schedule_delivery_time, "000000002000000R"));
    r->registered_delivery = 1;
    ASSERT_TRUE(r.set_short_message(std::string_view("Replaced")));
    EXPECT_EQ(answer_as<replace_sm_resp_view>(send(1, r)).command_status(),
              command_status::ESME_ROK);
    // The old time must no longer release the message.
    EXPECT_TRUE(sim.due(now + 10 * minute).empty());
    std::vector<delivery> d = sim.due(now + 20 * minute);
    ASSERT_EQ(d.size(), 1u);
    EXPECT_NE(receipt_text_of(d[0]).find("done date:2612201950 stat:DELIVRD err:000 text:Replaced"),
              std::string::npos);
    // A final message is replaced no more; an unknown one not at all.
    EXPECT_EQ(status_of(send(1, r)), command_status::ESME_RREPLACEFAIL);
    ASSERT_TRUE(r.set_text(&replace_sm_t::message_id, "777"));
    EXPECT_EQ(status_of(send(1, r)), command_status::ESME_RINVMSGID);
}

// Destinations are judged one by one: those refused are listed in the response, while the
// submission succeeds if at least one is accepted.
TEST_F(Messages, SubmitMultiWithRefusedDestinations)
{
    settings s = default_settings();
    fault_rule no;
    no.kind = fault_kind::refuse;
    no.prefix = "4479";
    no.status = command_status::ESME_RINVDSTADR;
    s.rules.push_back(no);
    remake(s);
    bound(1, bind_trx);

    record<submit_multi_t> m;
    ASSERT_TRUE(m.set_text(&submit_multi_t::source_addr, "447700900999"));
    ASSERT_TRUE(m.add_dest(ton::international, npi::isdn, "447700900001"));
    ASSERT_TRUE(m.add_dest(ton::international, npi::isdn, "447912345678"));
    // A distribution list by name, which the simulator does not know.
    ASSERT_TRUE(m.add_dest("friends"));
    ASSERT_TRUE(m.add_dest(ton::international, npi::isdn, "447700900003"));
    m->registered_delivery = 1;
    ASSERT_TRUE(m.set_short_message(std::string_view("to many")));
    auto r = answer_as<submit_multi_resp_view>(send(1, m));
    EXPECT_EQ(r.command_status(), command_status::ESME_ROK);
    // One id stands for the whole submission, whatever the number of destinations.
    EXPECT_EQ(r.message_id(), "1");
    ASSERT_EQ(r.no_unsuccess(), 2);
    // The refused ones come in the order of the request, each with its own status: the rule's for
    // the number, an invalid list name for "friends".
    auto it = r.unsuccess_smes().begin();
    EXPECT_EQ(it->destination_addr(), "447912345678");
    EXPECT_EQ(it->dest_addr_ton(), ton::international);
    EXPECT_EQ(it->error_status_code(), command_status::ESME_RINVDSTADR);
    ++it;
    EXPECT_EQ(it->destination_addr(), "friends");
    EXPECT_EQ(it->error_status_code(), command_status::ESME_RINVDLNAME);
    // A receipt for each accepted destination, from it.
    std::vector<delivery> d = sim.due(now);
    ASSERT_EQ(d.size(), 2u);
    EXPECT_STREQ(reinterpret_cast<const char *>(d[0].pdu->source_addr), "447700900001");
    EXPECT_STREQ(reinterpret_cast<const char *>(d[1].pdu->source_addr), "447700900003");

    // Every destination refused: the submission fails.
    record<submit_multi_t> none;
    ASSERT_TRUE(none.add_dest(ton::international, npi::isdn, "447912345678"));
    auto f = answer_as<submit_multi_resp_view>(send(1, none));
    // With nothing accepted the whole response has an error status, yet it still lists the refused
    // destination.
    EXPECT_EQ(f.command_status(), command_status::ESME_RSUBMITFAIL);
    EXPECT_EQ(f.no_unsuccess(), 1);
}

// data_sm has no short_message field, so its text comes in the message_payload parameter. The
// receipt must quote it from there.
TEST_F(Messages, DataSmWithPayload)
{
    record<data_sm_t> d;
    ASSERT_TRUE(d.set_text(&data_sm_t::source_addr, "447700900999"));
    ASSERT_TRUE(d.set_text(&data_sm_t::destination_addr, "447700900001"));
    d->registered_delivery = 1;
    ASSERT_TRUE(d.add_tlv(tlv::message_payload, std::string_view("payload text")));
    auto r = answer_as<data_sm_resp_view>(send(1, d));
    EXPECT_EQ(r.command_status(), command_status::ESME_ROK);
    EXPECT_EQ(r.message_id(), "1");
    std::vector<delivery> out = sim.due(now);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_NE(receipt_text_of(out[0]).find("text:payload text"), std::string::npos);
}

// With room for three, the store makes way for a new message by dropping one that is already
// final, the oldest first.
TEST_F(Messages, StoreDropsOldestFinalFirst)
{
    settings s = default_settings();
    s.store_limit = 3;
    remake(s);
    bound(1, bind_trx);
    std::string first = submit(1, message());
    submit(1, message());
    // Scheduled, so it is still pending when the fourth message needs a place.
    submit(1, timed("000000001000000R", ""));
    (void)sim.due(now); // the first two are final now
    std::string fourth = submit(1, message());
    // A dropped message is unknown from then on, as if it had never been submitted.
    EXPECT_EQ(query(first).command_status(), command_status::ESME_RINVMSGID);
    // Default ids count up from 1, so "2" is the second message. It is final as well, but dropping
    // one was enough.
    EXPECT_EQ(query("2").command_status(), command_status::ESME_ROK);
    EXPECT_EQ(sim.store().size(), 3u);
    EXPECT_EQ(sim.store().dropped(), 1u);

    // Pending messages are never dropped: with nothing final, the store is full.
    remake(s);
    bound(1, bind_trx);
    for (int i = 0; i < 3; ++i)
        submit(1, timed("000000001000000R", ""));
    auto full = timed("000000001000000R", "");
    EXPECT_EQ(status_of(send(1, full)), command_status::ESME_RMSGQFUL);
}

TEST_F(Messages, HexIdsFoundInAnyCase)
{
    settings s = default_settings();
    s.message_ids = id_format::hex;
    remake(s);
    bound(1, bind_trx);
    for (int i = 0; i < 10; ++i)
        submit(1, message());
    // Hex ids are eight digits, and the tenth message is a. Lookup must ignore the case, as a
    // client may send the id back in either.
    EXPECT_EQ(query("0000000a").command_status(), command_status::ESME_ROK);
    EXPECT_EQ(query("0000000A").command_status(), command_status::ESME_ROK);
}

// Submits n messages and gives their final states in order.
std::vector<message_state> seeded_run(settings s, int n)
{
    // A simulator of its own, because the tests that call this use no fixture and need several
    // runs from a known seed.
    simulator sim(std::move(s));
    record<bind_transceiver_t> b;
    EXPECT_TRUE(b.set_text(&bind_transceiver_t::system_id, "demo"));
    EXPECT_TRUE(b.set_text(&bind_transceiver_t::password, "demo"));
    std::uint32_t seq = 0;
    // The bind comes first; the submissions after it use the same connection.
    sim.handle(1, pdu_of(b, ++seq), t0);
    std::vector<message_state> out;
    for (int i = 0; i < n; ++i) {
        record<submit_sm_t> sm;
        EXPECT_TRUE(sm.set_text(&submit_sm_t::destination_addr, "447700900001"));
        // The states are read from receipts, so every message has to ask for one.
        sm->registered_delivery = 1;
        sim.handle(1, pdu_of(sm, ++seq), t0);
        // Collected after each submission at an unchanged time, which keeps the states in the
        // order of the messages.
        for (delivery &d : sim.due(t0))
            out.push_back(static_cast<message_state>(*find_tlv(d.pdu, tlv::message_state)));
    }
    return out;
}

TEST(FinalStates, SharesOverASeededRun)
{
    settings s = default_settings();
    s.seed = 42;
    // Each entry is a state, its share and its error code.
    s.final_states = {{message_state::delivered, 90, 0},
                      {message_state::undeliverable, 6, 1},
                      {message_state::expired, 2, 0},
                      {message_state::rejected, 2, 0}};
    const int n = 20000;
    std::vector<message_state> run = seeded_run(s, n);
    // Exactly one receipt for each message, including those rejected or expired.
    ASSERT_EQ(run.size(), std::size_t(n));
    std::map<message_state, int> count;
    for (message_state st : run)
        ++count[st];
    // Within half a percent of all messages, each share.
    EXPECT_NEAR(count[message_state::delivered], n * 0.90, n * 0.005);
    EXPECT_NEAR(count[message_state::undeliverable], n * 0.06, n * 0.005);
    EXPECT_NEAR(count[message_state::expired], n * 0.02, n * 0.005);
    EXPECT_NEAR(count[message_state::rejected], n * 0.02, n * 0.005);
    // The same seed repeats the run; another seed does not.
    EXPECT_EQ(seeded_run(s, 2000), std::vector<message_state>(run.begin(), run.begin() + 2000));
    s.seed = 43;
    EXPECT_NE(seeded_run(s, 2000), std::vector<message_state>(run.begin(), run.begin() + 2000));
}

TEST(FinalStates, LongestPrefixWins)
{
    settings s = default_settings();
    // The shorter prefix stands first, so taking the first match instead of the longest would give
    // undeliverable for 4477.
    s.routes = {{"44", message_state::undeliverable, 1}, {"4477", message_state::rejected, 2}};
    seeded_random r(1);
    EXPECT_EQ(decide_outcome(s, "447700900001", r).state, message_state::rejected);
    // The error code comes from the same route as the state.
    EXPECT_EQ(decide_outcome(s, "447700900001", r).error, 2u);
    EXPECT_EQ(decide_outcome(s, "441234", r).state, message_state::undeliverable);
    // No route matches, so the default final states decide.
    EXPECT_EQ(decide_outcome(s, "331234", r).state, message_state::delivered);
}

} // namespace
} // namespace sim_test
