// Each fault rule and each profile, seen from the client's side of the
// simulator: the answer it gets, or the lack of one.
#include <gtest/gtest.h>

#include "sim_fixture.h"

namespace sim_test {
namespace {

// Tests here pick their rules, submit on connection 1 and inspect the reply structure. Time is the
// fixture's now, which moves only when a test adds to it, so no test sleeps.
class Faults : public sim_fixture {
  protected:
    // Starts over with a new simulator, so the store, the rate allowances and the random sequence
    // of an earlier call do not carry over. The bind has to follow remake, since the new simulator
    // knows no sessions. A test may call this repeatedly.
    void with(std::vector<fault_rule> rules)
    {
        settings s = default_settings();
        s.rules = std::move(rules);
        remake(s);
        bound(1, bind_trx);
    }
    // The share is a percentage; the default of 100 makes the rule act on every request it
    // matches.
    static fault_rule rule(fault_kind k, double share = 100)
    {
        fault_rule r;
        r.kind = k;
        r.share = share;
        return r;
    }
    // Returns the whole reply unchecked, so that callers can look at refusals and at replies with
    // no answer in them.
    reply submit_raw(std::string_view to = "447700900001")
    {
        auto sm = message(to);
        return send(1, sm);
    }
};

TEST_F(Faults, RefuseWithAStatus)
{
    fault_rule r = rule(fault_kind::refuse);
    r.status = command_status::ESME_RSUBMITFAIL;
    with({r});
    reply a = submit_raw();
    auto v = answer_as<submit_sm_resp_view>(a);
    EXPECT_EQ(v.command_status(), command_status::ESME_RSUBMITFAIL);
    // A refused message leaves no trace in the store, only in the refused count.
    EXPECT_EQ(sim.store().size(), 0u);
    EXPECT_EQ(sim.stats().refused, 1u);
    // Other requests pass.
    record<enquire_link_t> el;
    EXPECT_EQ(status_of(send(1, el)), command_status::ESME_ROK);
}

// Which messages are refused is drawn from the seeded generator, so equal settings must give equal
// results.
TEST_F(Faults, RefuseAShareRepeatsWithTheSeed)
{
    fault_rule r = rule(fault_kind::refuse, 30);
    auto run = [&] {
        // Rebuilding restarts the random sequence. Without it the second run would go on with
        // later draws and differ.
        with({r});
        std::vector<bool> refused;
        for (int i = 0; i < 2000; ++i)
            refused.push_back(status_of(submit_raw()) != command_status::ESME_ROK);
        return refused;
    };
    std::vector<bool> a = run();
    // 30 % of 2000 is 600. The margin of 60 is about three standard deviations, and the fixed seed
    // keeps the count the same from run to run.
    EXPECT_NEAR(std::count(a.begin(), a.end(), true), 600, 60);
    // Compares message by message, not just the totals.
    EXPECT_EQ(run(), a);
}

TEST_F(Faults, ByPrefixAndByAccount)
{
    fault_rule r = rule(fault_kind::refuse);
    r.prefix = "4479";
    r.status = command_status::ESME_RINVDSTADR;
    fault_rule other = rule(fault_kind::refuse);
    other.account = "other";
    // The second rule has no prefix, so it would refuse both submissions below if its account were
    // ignored. demo sends them, so only the prefix rule can act: 447912345678 starts with 4479,
    // 447700900001 does not.
    with({r, other});
    EXPECT_EQ(status_of(submit_raw("447912345678")), command_status::ESME_RINVDSTADR);
    EXPECT_EQ(status_of(submit_raw("447700900001")), command_status::ESME_ROK);
}

// The allowance starts full at one second's worth, here five messages, and refills with time.
TEST_F(Faults, ThrottleAboveARate)
{
    fault_rule r = rule(fault_kind::throttle);
    r.rate = 5;
    with({r});
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(status_of(submit_raw()), command_status::ESME_ROK) << i;
    EXPECT_EQ(status_of(submit_raw()), command_status::ESME_RTHROTTLED);
    now += 200; // one message's worth at 5/s
    EXPECT_EQ(status_of(submit_raw()), command_status::ESME_ROK);
    // The 200 ms earned exactly one message, already spent. The earlier refusal cost nothing, or
    // the line before would have failed too.
    EXPECT_EQ(status_of(submit_raw()), command_status::ESME_RTHROTTLED);
}

// Even below one a second the allowance holds one whole message, so the first passes. The next
// takes 1 / 0.5 = 2 seconds to earn.
TEST_F(Faults, RateBelowOneASecond)
{
    fault_rule r = rule(fault_kind::throttle);
    r.rate = 0.5;
    with({r});
    EXPECT_EQ(status_of(submit_raw()), command_status::ESME_ROK);
    EXPECT_EQ(status_of(submit_raw()), command_status::ESME_RTHROTTLED);
    // 1999 ms at 0.5 a second earns 0.9995 of a message, just short. The refused attempt must not
    // restart the wait, as one more millisecond completes it.
    now += 1999;
    EXPECT_EQ(status_of(submit_raw()), command_status::ESME_RTHROTTLED);
    now += 1;
    EXPECT_EQ(status_of(submit_raw()), command_status::ESME_ROK);
}

// The same limit, set on the account instead of by a fault rule, and answered with the same
// status.
TEST_F(Faults, AccountRateLimit)
{
    settings s = default_settings();
    s.accounts[0].rate = 2;
    remake(s);
    bound(1, bind_trx);
    EXPECT_EQ(status_of(submit_raw()), command_status::ESME_ROK);
    EXPECT_EQ(status_of(submit_raw()), command_status::ESME_ROK);
    EXPECT_EQ(status_of(submit_raw()), command_status::ESME_RTHROTTLED);
    now += 1000;
    EXPECT_EQ(status_of(submit_raw()), command_status::ESME_ROK);
}

TEST_F(Faults, QueueFullAboveABacklog)
{
    fault_rule r = rule(fault_kind::queue_full);
    r.backlog = 2;
    with({r});
    for (int i = 0; i < 2; ++i) {
        auto sm = message();
        // Relative time, ten minutes ahead, so that both messages stay pending and make up the
        // backlog.
        ASSERT_TRUE(sm.set_text(&submit_sm_t::schedule_delivery_time, "000000001000000R"));
        EXPECT_EQ(status_of(send(1, sm)), command_status::ESME_ROK);
    }
    EXPECT_EQ(status_of(submit_raw()), command_status::ESME_RMSGQFUL);
    (void)sim.due(now + 10 * minute);
    // The call to due made both scheduled messages final and emptied the backlog, though now
    // itself has not moved.
    EXPECT_EQ(status_of(submit_raw()), command_status::ESME_ROK);
}

// The simulator does not touch a connection itself: it describes in the reply what to send and
// what to do next. Each kind is checked against all of those fields, so a kind that also sets
// another's field fails.
TEST_F(Faults, ShapesOfTheAnswer)
{
    struct shape {
        fault_kind kind;
        bool answered, duplicate, split;
        then_do then;
        millis reorder_wait;
    };
    const shape cases[] = {
        {fault_kind::drop, false, false, false, then_do::nothing, 0},
        {fault_kind::duplicate, true, true, false, then_do::nothing, 0},
        {fault_kind::unbind, true, false, false, then_do::unbind, 0},
        {fault_kind::close, false, false, false, then_do::close, 0},
        // The answer is whole in the reply; the connection cuts it.
        {fault_kind::close_mid, true, false, false, then_do::close_mid, 0},
        {fault_kind::split, true, false, true, then_do::nothing, 0},
        // With no delay_ms given, a reordered answer waits a second at most.
        {fault_kind::reorder, true, false, false, then_do::nothing, 1000},
    };
    for (const shape &c : cases) {
        SCOPED_TRACE(fault_name(c.kind));
        with({rule(c.kind)});
        reply a = submit_raw();
        // An empty pdu means that no answer is sent.
        EXPECT_EQ(!a.pdu.empty(), c.answered);
        EXPECT_EQ(a.duplicate, c.duplicate);
        EXPECT_EQ(a.split, c.split);
        EXPECT_EQ(a.then, c.then);
        EXPECT_EQ(a.reorder_wait, c.reorder_wait);
    }
    // A reordered answer's longest wait comes from its delay_ms.
    fault_rule r = rule(fault_kind::reorder);
    // With min equal to max the drawn wait can only be 40, so it can be compared exactly.
    r.delay = {40, 40};
    with({r});
    EXPECT_EQ(submit_raw().reorder_wait, 40);
    // A generic_nack is shaped the same way.
    fault_rule nack = rule(fault_kind::generic_nack);
    nack.status = command_status::ESME_RSYSERR;
    // Two rules act on one request: the first chooses the answer, the second how it is sent.
    with({nack, rule(fault_kind::split)});
    reply n = submit_raw();
    EXPECT_EQ(status_of(n), command_status::ESME_RSYSERR);
    EXPECT_TRUE(n.split);
    // A dropped answer's message was still taken.
    with({rule(fault_kind::drop)});
    submit_raw();
    EXPECT_EQ(sim.store().size(), 1u);
}

// The delay is drawn for each answer and only recorded in the reply. Fifty draws must all lie in
// the range, both ends included.
TEST_F(Faults, DelayWithinItsRange)
{
    fault_rule r = rule(fault_kind::delay);
    r.delay = {100, 300};
    with({r});
    for (int i = 0; i < 50; ++i) {
        reply a = submit_raw();
        EXPECT_FALSE(a.pdu.empty());
        EXPECT_GE(a.delay, 100);
        EXPECT_LE(a.delay, 300);
    }
}

TEST_F(Faults, GenericNack)
{
    fault_rule r = rule(fault_kind::generic_nack);
    r.status = command_status::ESME_RSYSERR;
    with({r});
    reply a = submit_raw();
    auto v = answer_as<generic_nack_view>(a);
    EXPECT_EQ(v.command_status(), command_status::ESME_RSYSERR);
    // The nack carries the request's sequence number, by which a client pairs the two.
    EXPECT_EQ(v.sequence_number(), seq);
    EXPECT_EQ(sim.store().size(), 0u);
}

TEST_F(Faults, ReceiptBeforeItsResponse)
{
    with({rule(fault_kind::receipt_first)});
    reply a = submit_raw();
    ASSERT_EQ(a.before.size(), 1u);
    // The receipt travels in the same reply, ahead of the response, and names the id that the
    // response is about to give.
    EXPECT_EQ(a.before[0].message_id, std::string(answer_as<submit_sm_resp_view>(a).message_id()));
    // Already handed over with the reply, so it must not come a second time.
    EXPECT_TRUE(sim.due(now).empty());
}

TEST_F(Faults, VendorParameterOnReceipts)
{
    fault_rule r = rule(fault_kind::vendor_tlv);
    r.tag = 0x1403;
    r.value = {0x01, 0x02};
    with({r});
    submit_raw();
    std::vector<delivery> d = sim.due(now);
    ASSERT_EQ(d.size(), 1u);
    const tlv_t *t = find_tlv(d[0].pdu, 0x1403);
    ASSERT_NE(t, nullptr);
    // The length is checked before the octets are read.
    ASSERT_EQ(t->length, 2);
    EXPECT_EQ(t->value.octet[0], 0x01);
    EXPECT_EQ(t->value.octet[1], 0x02);
}

TEST_F(Faults, Profiles)
{
    settings s = default_settings();
    account a;
    a.system_id = "slow";
    a.password = "pw";
    a.profile = "slow";
    // push_back copies, so a can be changed and used again for the next account.
    s.accounts.push_back(a);
    a.system_id = "dead";
    a.profile = "dead";
    s.accounts.push_back(a);
    a.system_id = "busy";
    a.profile = "throttling";
    s.accounts.push_back(a);
    remake(s);
    ASSERT_EQ(status_of(bind(2, bind_trx, "slow", "pw")), command_status::ESME_ROK);
    // The dead profile still answers the bind; only the submission below goes unanswered.
    ASSERT_EQ(status_of(bind(3, bind_trx, "dead", "pw")), command_status::ESME_ROK);
    ASSERT_EQ(status_of(bind(4, bind_trx, "busy", "pw")), command_status::ESME_ROK);
    auto sm = message();
    reply r = send(2, sm);
    EXPECT_GE(r.delay, 500);
    EXPECT_LE(r.delay, 1500);
    EXPECT_TRUE(send(3, sm).pdu.empty());
    int accepted = 0;
    // All 60 come at the same instant, so nothing refills: the throttling profile takes 50 and
    // refuses 10.
    for (int i = 0; i < 60; ++i)
        accepted += status_of(send(4, sm)) == command_status::ESME_ROK;
    EXPECT_EQ(accepted, 50);

    // Switched while running: the dead account comes back, the demo one dies.
    ASSERT_TRUE(sim.set_profile("dead", "healthy"));
    // The change applies to the connection already bound, with no new bind.
    EXPECT_EQ(status_of(send(3, sm)), command_status::ESME_ROK);
    bound(1, bind_trx);
    ASSERT_TRUE(sim.set_profile("demo", "dead"));
    EXPECT_TRUE(send(1, sm).pdu.empty());
    // An unknown profile or an unknown account gives false.
    EXPECT_FALSE(sim.set_profile("demo", "nonesuch"));
    EXPECT_FALSE(sim.set_profile("nobody", "healthy"));
}

TEST_F(Faults, FlakyProfileFailsSometimes)
{
    settings s = default_settings();
    s.accounts[0].profile = "flaky";
    remake(s);
    bound(1, bind_trx);
    int ok = 0, failed = 0, silent = 0, late = 0;
    for (int i = 0; i < 2000; ++i) {
        reply a = submit_raw();
        // Tested first, since an empty reply has no status to read.
        if (a.pdu.empty())
            ++silent;
        else if (status_of(a) == command_status::ESME_ROK)
            ++ok;
        else
            ++failed;
        // Counted apart from the other three, so a late answer may also be a good or a failed one.
        late += a.delay > 0;
    }
    // Loose lower bounds on 2000 submissions: above 85 % good, 2.5 % failed, 0.25 % unanswered and
    // 5 % late.
    EXPECT_GT(ok, 1700);
    EXPECT_GT(failed, 50);
    EXPECT_GT(silent, 5);
    EXPECT_GT(late, 100);
}

} // namespace
} // namespace sim_test
