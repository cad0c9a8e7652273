// The simulator in shards behind the hub: messages, receipts, binds, the
// store and the statistics across shards, as one simulator has them.
#include <gtest/gtest.h>

#include "code_tally.hpp"
#include "shard_fixture.h"

namespace sim_test {
namespace {

// Runs a three-shard hub and checks that clients cannot tell it from a single simulator. Sessions
// are bound on different shards, messages are submitted on one and queried, cancelled or receipted
// through another, and the mail is then taken from the receiving session's own shard. Every
// session logs in to the same account, which is what lets them act on each other's messages. Tests
// needing other limits call start again, which replaces the hub made in SetUp. The last test
// checks the code counters by themselves, without a hub.
class Shards : public shard_fixture {
  protected:
    void SetUp() override { start(default_settings(), 3); }
};

TEST_F(Shards, MessageOfAnotherShardIsQueriedReplacedAndCancelled)
{
    ASSERT_EQ(bind(0, 1, bind_trx), command_status::ESME_ROK);
    ASSERT_EQ(bind(1, 2, bind_trx), command_status::ESME_ROK);
    std::string id = submit(0, 1, true);
    ASSERT_EQ(id, "1");

    EXPECT_EQ(query(1, 2, id).command_status(), command_status::ESME_ROK);
    // The message is held for a minute and the clock has not moved, so it is still on its way and
    // can be replaced and cancelled.
    EXPECT_EQ(query(1, 2, id).message_state(), message_state::enroute);
    // Session 3 was never bound, and that is reported even though the id exists. The next query
    // has a bound session but an id that was never issued.
    EXPECT_EQ(query(2, 3, id).command_status(), command_status::ESME_RINVBNDSTS);
    EXPECT_EQ(query(1, 2, "2").command_status(), command_status::ESME_RINVMSGID);

    record<replace_sm_t> r;
    ASSERT_TRUE(r.set_text(&replace_sm_t::message_id, id));
    ASSERT_TRUE(r.set_text(&replace_sm_t::source_addr, "447700900999"));
    ASSERT_TRUE(r.set_text(&replace_sm_t::schedule_delivery_time, "000000000200000R"));
    r->registered_delivery = 1;
    ASSERT_TRUE(r.set_short_message(std::string_view("Replaced")));
    // The request arrives on shard 1 while the message was submitted on shard 0. It keeps its id
    // when replaced, so the cancel below finds it under the same one.
    EXPECT_EQ(status_of(send(1, 2, r)), command_status::ESME_ROK);

    record<cancel_sm_t> c;
    ASSERT_TRUE(c.set_text(&cancel_sm_t::message_id, id));
    EXPECT_EQ(status_of(send(1, 2, c)), command_status::ESME_ROK);
    EXPECT_EQ(query(0, 1, id).message_state(), message_state::deleted);
    // The same cancel a second time fails because the message is already in a final state; it is
    // still known, so the answer is not an invalid id.
    EXPECT_EQ(status_of(send(1, 2, c)), command_status::ESME_RCANCELFAIL);

    // The receipt of the cancelled message goes to its submitter, on its shard.
    std::deque<delivery> mail = h->take(0, 1);
    ASSERT_EQ(mail.size(), 1u);
    EXPECT_EQ(mail[0].message_id, id);
    EXPECT_NE(receipt_text_of(mail[0]).find("stat:DELETED"), std::string::npos);
    // Session 2 did the cancelling and could receive, yet it gets nothing: the receipt follows the
    // submitter.
    EXPECT_TRUE(h->take(1, 2).empty());
}

// A connection takes its mail into one vector time after time and gives
// back what its window did not take: each take holds only what came since,
// in order, and what was given back goes first.
TEST_F(Shards, MailTakenIntoOneVectorHoldsWhatCameSince)
{
    ASSERT_EQ(bind(1, 1, bind_trx), command_status::ESME_ROK);
    std::vector<delivery> box;
    std::string a = submit(1, 1), b = submit(1, 1);
    h->take(1, 1, box);
    ASSERT_EQ(box.size(), 2u);
    EXPECT_EQ(box[0].message_id, a);
    EXPECT_EQ(box[1].message_id, b);
    std::string c = submit(1, 1);
    // The vector still holds the first two deliveries. Taking replaces them and does not append,
    // so the size is 1 and not 3.
    h->take(1, 1, box);
    ASSERT_EQ(box.size(), 1u);
    EXPECT_EQ(box[0].message_id, c);

    std::string d = submit(1, 1);
    std::deque<delivery> rest;
    rest.push_back(std::move(box[0]));
    // By now d is already waiting in the mailbox. Putting c back in front of it keeps the order of
    // submission, and the emptied deque shows that the hub has taken the deliveries over.
    h->give_back(1, 1, rest);
    EXPECT_TRUE(rest.empty());
    h->take(1, 1, box);
    ASSERT_EQ(box.size(), 2u);
    EXPECT_EQ(box[0].message_id, c);
    EXPECT_EQ(box[1].message_id, d);
    h->take(1, 1, box);
    EXPECT_TRUE(box.empty());
}

TEST_F(Shards, CancelByAddressReachesEveryShard)
{
    ASSERT_EQ(bind(0, 1, bind_tx), command_status::ESME_ROK);
    ASSERT_EQ(bind(2, 2, bind_tx), command_status::ESME_ROK);
    std::string a = submit(0, 1, true), b = submit(2, 2, true),
                other = submit(2, 2, true, "447700900002");
    // With no message_id set, the cancel selects by the address pair. It must reach a on shard 0
    // as well as b on shard 2, and leave the message to 447700900002 alone.
    record<cancel_sm_t> c;
    ASSERT_TRUE(c.set_text(&cancel_sm_t::source_addr, "447700900999"));
    ASSERT_TRUE(c.set_text(&cancel_sm_t::destination_addr, "447700900001"));
    EXPECT_EQ(status_of(send(2, 2, c)), command_status::ESME_ROK);
    // Each message is queried from the other shard, so the new state must be visible everywhere
    // and not just where the cancel came in.
    EXPECT_EQ(query(2, 2, a).message_state(), message_state::deleted);
    EXPECT_EQ(query(0, 1, b).message_state(), message_state::deleted);
    EXPECT_EQ(query(0, 1, other).message_state(), message_state::enroute);
}

TEST_F(Shards, ReceiptGoesToAReceiverOnAnotherShard)
{
    ASSERT_EQ(bind(0, 1, bind_tx), command_status::ESME_ROK);
    ASSERT_EQ(bind(1, 2, bind_rx), command_status::ESME_ROK);
    std::string first = submit(0, 1), second = submit(0, 1);
    // Only the caller's shard is told to wake: the other looks at its tick.
    EXPECT_TRUE(woken.empty());
    // Mail is kept on the shard where the receiver is bound, so asking the submitter's shard for
    // session 2 finds nothing.
    EXPECT_TRUE(h->take(0, 2).empty());
    std::deque<delivery> mail = h->take(1, 2);
    ASSERT_EQ(mail.size(), 2u);
    EXPECT_EQ(mail[0].message_id, first);
    EXPECT_EQ(mail[1].message_id, second);
    EXPECT_EQ(h->stats().stats.receipts_sent, 2u);
}

TEST_F(Shards, MailFromAnotherThreadWakesTheLoopOnce)
{
    // The waker captures the array by reference but the shard number by value, since the loop
    // variable is gone by the time a waker runs.
    int wakes[3] = {};
    for (std::size_t sh = 0; sh < 3; ++sh)
        h->set_waker(sh, [&wakes, sh] { ++wakes[sh]; });
    ASSERT_EQ(bind(0, 1, bind_tx), command_status::ESME_ROK);
    ASSERT_EQ(bind(1, 2, bind_rx), command_status::ESME_ROK);
    ASSERT_EQ(bind(0, 3, bind_trx), command_status::ESME_ROK);
    // The receivers in turn: 2 (shard 1), 3 (shard 0), 2, 3.
    for (int i = 0; i < 4; ++i)
        submit(0, 1);
    // Once until the loop asks; a shard's own mail wakes no loop.
    EXPECT_EQ(wakes[0], 0);
    // Two receipts reached session 2, the first and the third, but the second of them finds a wake
    // already outstanding and adds none.
    EXPECT_EQ(wakes[1], 1);
    EXPECT_EQ(h->mail_waiting(1), std::vector<session_id>{2});
    EXPECT_EQ(h->take(1, 2).size(), 2u);
    // Taking the mail clears the session from the waiting list.
    EXPECT_TRUE(h->mail_waiting(1).empty());
    EXPECT_EQ(h->take(0, 3).size(), 2u);
    // After four receipts the turn is back at session 2. The loop of shard 1 has asked for its
    // mail since the last wake, so this one wakes it again. Shard 2 has no receiver and stays at
    // 0.
    submit(0, 1);
    EXPECT_EQ(wakes[1], 2);
    EXPECT_EQ(wakes[2], 0);
}

TEST_F(Shards, AReceiverPumpsAShardLeftAlone)
{
    // A receipt is due on shard 0, whose loop has nothing left to pump it.
    ASSERT_EQ(bind(0, 1, bind_tx), command_status::ESME_ROK);
    std::string id = submit(0, 1, true);
    h->close_session(0, 1);
    ASSERT_EQ(bind(2, 2, bind_rx), command_status::ESME_ROK);
    std::vector<session_id> got;
    // Two minutes pass the one-minute hold, so the message becomes final and its receipt due,
    // though its submitter has closed.
    now += 2 * 60000;
    // Without the tick argument the pump leaves shard 0 alone, and the receipt stays where it is.
    // The same call with a tick of 20 fetches it at the same time value.
    h->pump(2, now, got);
    EXPECT_TRUE(h->take(2, 2).empty());
    // With a tick to wait, the receiver's loop pumps it.
    h->pump(2, now, got, 20);
    EXPECT_EQ(got, std::vector<session_id>{2});
    std::deque<delivery> mail = h->take(2, 2);
    ASSERT_EQ(mail.size(), 1u);
    EXPECT_EQ(mail[0].message_id, id);
    EXPECT_EQ(h->stats().receipts_pending, 0u);
}

TEST_F(Shards, UnsentReceiptsOfAClosedReceiverGoToAnother)
{
    ASSERT_EQ(bind(0, 1, bind_tx), command_status::ESME_ROK);
    ASSERT_EQ(bind(1, 2, bind_rx), command_status::ESME_ROK);
    std::string a = submit(0, 1), b = submit(0, 1);
    std::deque<delivery> taken = h->take(1, 2);
    ASSERT_EQ(taken.size(), 2u);
    // The session sent none of them before it went.
    h->give_back(1, 2, taken);
    h->close_session(1, 2);
    EXPECT_EQ(h->stats().receipts_pending, 2u);
    ASSERT_EQ(bind(2, 3, bind_rx), command_status::ESME_ROK);
    std::vector<session_id> got;
    // The pump runs on shard 1, where the closed session was, and moves the receipts on to session
    // 3 on shard 2, still in order.
    h->pump(1, now, got);
    std::deque<delivery> mail = h->take(2, 3);
    ASSERT_EQ(mail.size(), 2u);
    EXPECT_EQ(mail[0].message_id, a);
    EXPECT_EQ(mail[1].message_id, b);
    hub::snapshot s = h->stats();
    EXPECT_EQ(s.receipts_pending, 0u);
    // Each receipt was handed out twice but counts once, because giving it back takes the first
    // count away, for the receipts and for the deliver_sm PDUs alike.
    EXPECT_EQ(s.stats.receipts_sent, 2u);
    EXPECT_EQ(s.stats.pdus_out.at("deliver_sm"), 2u);
}

TEST_F(Shards, IdsGoOnAcrossShardsAndStatisticsAreSummed)
{
    for (std::size_t sh = 0; sh < 3; ++sh)
        ASSERT_EQ(bind(sh, sh + 1, bind_trx), command_status::ESME_ROK);
    std::vector<std::string> ids;
    // Submission i goes to shard i % 3 and to the session numbered one higher, so consecutive ids
    // come from different shards.
    for (int i = 0; i < 6; ++i)
        ids.push_back(submit(static_cast<std::size_t>(i % 3), static_cast<session_id>(i % 3 + 1)));
    EXPECT_EQ(ids, (std::vector<std::string>{"1", "2", "3", "4", "5", "6"}));
    h->count_sent(2, command_id::unbind);

    hub::snapshot s = h->stats();
    EXPECT_EQ(s.stats.binds[2], 3u);
    EXPECT_EQ(s.stats.accepted, 6u);
    // Delivered messages still count as stored, so they remain available to queries.
    EXPECT_EQ(s.stored, 6u);
    EXPECT_EQ(s.stats.receipts_sent, 6u);
    EXPECT_EQ(s.stats.pdus_in, (std::map<std::string, std::uint64_t>{
                                   {"bind_transceiver", 3}, {"submit_sm", 6}}));
    // deliver_sm stands at 6 although the test never takes the mail: it is counted when the
    // receipt is put in a mailbox.
    EXPECT_EQ(s.stats.pdus_out,
              (std::map<std::string, std::uint64_t>{{"bind_transceiver_resp", 3},
                                                     {"deliver_sm", 6},
                                                     {"submit_sm_resp", 6},
                                                     {"unbind", 1}}));
    // Nine is 3 bind responses plus 6 submit responses. The deliver_sm and unbind requests going
    // out add no status.
    EXPECT_EQ(s.stats.statuses_out, (std::map<std::string, std::uint64_t>{{"ESME_ROK", 9}}));
}

TEST_F(Shards, BindCapAndStoreLimitHoldForTheAccount)
{
    settings s = default_settings();
    s.accounts[0].max_binds = 1;
    s.store_limit = 2;
    start(s, 3);
    ASSERT_EQ(bind(0, 1, bind_trx), command_status::ESME_ROK);
    // The one bind allowed is held on shard 0, so shard 1 has to refuse. Closing that session
    // frees the place for any shard.
    EXPECT_EQ(bind(1, 2, bind_trx), command_status::ESME_RALYBND);
    h->close_session(0, 1);
    ASSERT_EQ(bind(1, 2, bind_tx), command_status::ESME_ROK);

    EXPECT_EQ(submit(1, 2, true), "1");
    // Closing the submitter leaves its message in the store, where it goes on counting towards the
    // limit.
    h->close_session(1, 2);
    ASSERT_EQ(bind(2, 3, bind_tx), command_status::ESME_ROK);
    EXPECT_EQ(submit(2, 3, true), "2");
    // Two pending in two shards: the store is full for a third.
    EXPECT_EQ(submit(2, 3, true), "!ESME_RMSGQFUL");
    EXPECT_EQ(h->stats().stored, 2u);
}

TEST_F(Shards, AFullStoreMakesRoomInAnotherShard)
{
    settings s = default_settings();
    s.store_limit = 2;
    start(s, 3);
    // Two final messages on shard 0, then a session on shard 1 alone.
    ASSERT_EQ(bind(0, 1, bind_trx), command_status::ESME_ROK);
    std::string a = submit(0, 1), b = submit(0, 1);
    h->close_session(0, 1);
    ASSERT_EQ(bind(1, 2, bind_trx), command_status::ESME_ROK);
    // The limit of 2 is reached, but both stored messages are final. The oldest, a, is dropped
    // from shard 0, which has no session left, to make room for one on shard 1.
    std::string c = submit(1, 2);
    EXPECT_EQ(c, "3");
    // A dropped message is as unknown as one that never existed, while b, the newer one, can still
    // be queried.
    EXPECT_EQ(query(1, 2, a).command_status(), command_status::ESME_RINVMSGID);
    EXPECT_EQ(query(1, 2, b).message_state(), message_state::delivered);
    hub::snapshot st = h->stats();
    EXPECT_EQ(st.stored, 2u);
    EXPECT_EQ(st.dropped, 1u);
}

TEST(CodeTally, NamesCodesAndKeepsThoseCountedOnce)
{
    code_tally pdus(code_tally::kind::pdu), statuses(code_tally::kind::status);
    pdus.add(0x00000004);
    pdus.add(0x80000004, 2);
    pdus.add(0x00000005);
    // Adding the largest 64-bit value takes one away, as unsigned arithmetic wraps: 1 + (2^64 - 1)
    // is 0. The code stays listed with a count of 0.
    pdus.add(0x00000005, ~std::uint64_t{0}); // given back
    pdus.add(0x00012345);                    // no PDU of ours
    statuses.add(0x00000000);
    statuses.add(0x00000058);
    statuses.add(0x00000400);
    statuses.add(0x12345678);
    std::map<std::string, std::uint64_t> p, st;
    pdus.name_into(p);
    // Naming adds to what the map holds and leaves the tally as it was, so the second call doubles
    // each count: submit_sm goes from 1 to 2 and its response from 2 to 4. Several tallies can be
    // summed into one map this way.
    pdus.name_into(p);
    statuses.name_into(st);
    EXPECT_EQ(p, (std::map<std::string, std::uint64_t>{{"submit_sm", 2},
                                                         {"submit_sm_resp", 4},
                                                         {"deliver_sm", 0},
                                                         {to_string(command_id{0x00012345}), 2}}));
    EXPECT_EQ(st, (std::map<std::string, std::uint64_t>{
                      {"ESME_ROK", 1},
                      {"ESME_RTHROTTLED", 1},
                      {to_string(command_status{0x00000400}), 1},
                      {to_string(command_status{0x12345678}), 1}}));
}

} // namespace
} // namespace sim_test
