// Mobile-originated messages the ESME refuses or leaves unanswered: tried
// again after the configured interval, as many times as configured, with
// the clock a number the test moves.
#include <gtest/gtest.h>

#include "sim_fixture.h"

namespace sim_test {
namespace {

class MoRedelivery : public sim_fixture {
  protected:
    void with(millis retry, unsigned tries)
    {
        settings s = default_settings();
        s.mo_retry_ms = retry;
        s.mo_tries = tries;
        remake(s);
        bound(1, bind_rx);
        ASSERT_TRUE(sim.inject_mo("demo", "447700900001", "12345", "Try me"));
    }
    // The one delivery due at `now`.
    delivery one()
    {
        std::vector<delivery> d = sim.due(now);
        EXPECT_EQ(d.size(), 1u);
        return d.empty() ? delivery{} : std::move(d[0]);
    }
};

TEST_F(MoRedelivery, AgainAfterTheIntervalUntilTheTriesAreSpent)
{
    with(5000, 3);
    for (unsigned attempt = 1; attempt <= 3; ++attempt) {
        SCOPED_TRACE(attempt);
        delivery d = one();
        EXPECT_EQ(d.attempt, attempt);
        EXPECT_EQ(receipt_text_of(d), "Try me");
        EXPECT_TRUE(d.message_id.empty());
        sim.mo_failed(std::move(d), now);
        // Not a moment before its time.
        EXPECT_TRUE(sim.due(now + 4999).empty());
        now += 5000;
    }
    // The third try refused as well: given up.
    EXPECT_TRUE(sim.due(now + 60 * minute).empty());
    EXPECT_EQ(sim.stats().mo_sent, 3u);
    EXPECT_EQ(sim.stats().mo_redelivered, 2u);
    EXPECT_EQ(sim.stats().mo_given_up, 1u);
    EXPECT_EQ(sim.receipts_pending(), 0u);
}

TEST_F(MoRedelivery, WaitingCountsAsPendingAndSetsTheDeadline)
{
    with(2000, 2);
    sim.mo_failed(one(), now);
    EXPECT_EQ(sim.receipts_pending(), 1u);
    EXPECT_EQ(sim.next_deadline(), now + 2000);
    now += 2000;
    EXPECT_EQ(one().attempt, 2u);
}

TEST_F(MoRedelivery, OneTryMeansNeverAgain)
{
    with(1000, 1);
    sim.mo_failed(one(), now);
    EXPECT_TRUE(sim.due(now + 60 * minute).empty());
    EXPECT_EQ(sim.stats().mo_redelivered, 0u);
    EXPECT_EQ(sim.stats().mo_given_up, 1u);
}

TEST_F(MoRedelivery, ReceiptsAreNotRedelivered)
{
    with(1000, 3);
    (void)one();
    bound(2, bind_trx);
    std::string id = submit(2, message());
    std::vector<delivery> d = sim.due(now + minute);
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0].message_id, id);
    sim.mo_failed(std::move(d[0]), now);
    EXPECT_TRUE(sim.due(now + 60 * minute).empty());
    EXPECT_EQ(sim.stats().mo_redelivered, 0u);
}

} // namespace
} // namespace sim_test
