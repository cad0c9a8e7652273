// The hub's shards from several threads at once, as the loops use them:
// each thread submits on its own shard and takes its receipts, queries
// messages of the others' shards, and the statistics are read meanwhile.
// Run under ThreadSanitizer by the test command.
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>

#include "shard_fixture.h"

namespace sim_test {
namespace {

constexpr std::size_t threads = 4;
constexpr int per_thread = 300;

struct thread_result {
    std::vector<std::string> ids;
    std::set<std::string> receipts;
    int queried = 0;
};

// One loop's session: transceiver `sid` on shard `shard`.
void run_session(hub &h, std::size_t shard, session_id sid, thread_result &out)
{
    std::uint32_t seq = 0;
    std::vector<session_id> woken;
    auto send = [&](auto &rec) { return h.handle(shard, sid, pdu_of(rec, ++seq), t0, woken); };
    record<bind_transceiver_t> b;
    EXPECT_TRUE(b.set_text(&bind_transceiver_t::system_id, "demo"));
    EXPECT_TRUE(b.set_text(&bind_transceiver_t::password, "demo"));
    EXPECT_EQ(status_of(send(b)), command_status::ESME_ROK);
    for (int i = 0; i < per_thread; ++i) {
        record<submit_sm_t> r;
        EXPECT_TRUE(r.set_text(&submit_sm_t::destination_addr, "447700900001"));
        r->registered_delivery = 1;
        reply a = send(r);
        auto v = answer_as<submit_sm_resp_view>(a);
        EXPECT_EQ(v.command_status(), command_status::ESME_ROK);
        out.ids.emplace_back(v.message_id());
        if (i % 50 == 0) {
            // Message 1 is some shard's: found wherever the query comes from.
            record<query_sm_t> q;
            EXPECT_TRUE(q.set_text(&query_sm_t::message_id, "1"));
            EXPECT_EQ(status_of(send(q)), command_status::ESME_ROK);
            ++out.queried;
        }
        for (delivery &d : h.take(shard, sid))
            out.receipts.insert(d.message_id);
    }
    h.pump(shard, t0, woken);
    for (delivery &d : h.take(shard, sid))
        out.receipts.insert(d.message_id);
}

TEST(ShardThreads, EachSessionGetsItsOwnReceiptsAndIdsStayUnique)
{
    hub h(default_settings(), threads);
    // Message 1 is there before the threads query it.
    {
        std::vector<session_id> woken;
        record<bind_transmitter_t> b;
        ASSERT_TRUE(b.set_text(&bind_transmitter_t::system_id, "demo"));
        ASSERT_TRUE(b.set_text(&bind_transmitter_t::password, "demo"));
        ASSERT_EQ(status_of(h.handle(0, 100, pdu_of(b, 1), t0, woken)), command_status::ESME_ROK);
        record<submit_sm_t> r;
        ASSERT_TRUE(r.set_text(&submit_sm_t::destination_addr, "447700900001"));
        ASSERT_EQ(status_of(h.handle(0, 100, pdu_of(r, 2), t0, woken)), command_status::ESME_ROK);
    }
    std::vector<thread_result> results(threads);
    std::atomic<bool> done{false};
    std::thread reader([&] {
        // The statistics while the shards work: summed under each shard's lock.
        while (!done.load())
            EXPECT_LE(h.stats().stats.accepted, 1 + threads * per_thread);
    });
    std::vector<std::thread> workers;
    for (std::size_t i = 0; i < threads; ++i)
        workers.emplace_back(run_session, std::ref(h), i, i + 1, std::ref(results[i]));
    for (std::thread &w : workers)
        w.join();
    done = true;
    reader.join();

    std::set<std::string> all;
    for (const thread_result &r : results) {
        ASSERT_EQ(r.ids.size(), static_cast<std::size_t>(per_thread));
        // Every receipt of the session's messages came to it, and no other.
        EXPECT_EQ(r.receipts, std::set<std::string>(r.ids.begin(), r.ids.end()));
        all.insert(r.ids.begin(), r.ids.end());
    }
    EXPECT_EQ(all.size(), threads * per_thread);
    EXPECT_EQ(all.count("1"), 0u);
    hub::snapshot s = h.stats();
    EXPECT_EQ(s.stats.accepted, 1 + threads * per_thread);
    EXPECT_EQ(s.stats.receipts_sent, threads * per_thread);
    EXPECT_EQ(s.stats.pdus_in.at("submit_sm"), 1 + threads * per_thread);
    EXPECT_EQ(s.stats.pdus_in.at("query_sm"), threads * (per_thread / 50));
    EXPECT_EQ(s.stored, 1 + threads * per_thread);
}

TEST(ShardThreads, AFullStoreMakesRoomForEveryShard)
{
    // Far fewer places than messages: each one's place is a dropped final
    // message, of its own shard or another's, and never a refusal.
    settings s = default_settings();
    s.store_limit = 40;
    hub h(s, threads);
    std::vector<std::thread> workers;
    for (std::size_t i = 0; i < threads; ++i)
        workers.emplace_back([&h, i] {
            std::uint32_t seq = 0;
            std::vector<session_id> woken;
            session_id sid = i + 1;
            record<bind_transceiver_t> b;
            EXPECT_TRUE(b.set_text(&bind_transceiver_t::system_id, "demo"));
            EXPECT_TRUE(b.set_text(&bind_transceiver_t::password, "demo"));
            EXPECT_EQ(status_of(h.handle(i, sid, pdu_of(b, ++seq), t0, woken)),
                      command_status::ESME_ROK);
            for (int n = 0; n < per_thread; ++n) {
                record<submit_sm_t> r;
                EXPECT_TRUE(r.set_text(&submit_sm_t::destination_addr, "447700900001"));
                r->registered_delivery = n % 2;
                EXPECT_EQ(status_of(h.handle(i, sid, pdu_of(r, ++seq), t0, woken)),
                          command_status::ESME_ROK);
                (void)h.take(i, sid);
            }
        });
    for (std::thread &w : workers)
        w.join();
    hub::snapshot st = h.stats();
    EXPECT_EQ(st.stats.accepted, threads * per_thread);
    EXPECT_EQ(st.stored, 40u);
    EXPECT_EQ(st.dropped, threads * per_thread - 40);
}

} // namespace
} // namespace sim_test
