// One loop per thread: two loops on two threads listen on one port with
// SO_REUSEPORT, and clients from a third reach both; stop() from another
// thread ends a loop. Labelled "threads" for the ThreadSanitizer build.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "io_support.h"

namespace {

using namespace iotest;
using namespace std::chrono_literals;

TEST(ReusePort, LoopsOnThreadsShareAPort)
{
    constexpr int servers = 2, clients = 32;
    std::unique_ptr<loop> loops[servers];
    std::shared_ptr<record> seen[servers];
    std::uint16_t port = 0;
    for (int i = 0; i < servers; ++i) {
        loops[i] = std::move(loop::create().value());
        seen[i] = std::make_shared<record>();
        server_options o;
        o.port = port;
        o.reuse_port = true;
        auto id = loops[i]->listen(o, echo_factory(seen[i]));
        ASSERT_TRUE(id) << id.error().text();
        port = loops[i]->listener_port(*id).value();
    }
    std::thread threads[servers];
    for (int i = 0; i < servers; ++i)
        threads[i] = std::thread([&, i] { EXPECT_TRUE(loops[i]->run()); });

    auto lp = std::move(loop::create().value());
    std::vector<std::shared_ptr<record>> records;
    for (int i = 0; i < clients; ++i) {
        records.push_back(std::make_shared<record>());
        auto h = std::make_unique<client_handler>(records.back());
        h->to_send = "ping quit";
        h->expect = 9;
        client_options o;
        o.host = "127.0.0.1";
        o.port = port;
        ASSERT_TRUE(lp->connect(o, std::move(h)));
    }
    EXPECT_TRUE(run_bounded(*lp));
    for (auto &r : records) {
        ASSERT_EQ(r->closes.size(), 1u);
        EXPECT_EQ(r->received, "ping quit");
    }
    for (auto &l : loops)
        l->stop();
    for (auto &t : threads)
        t.join();
    // The kernel spreads connections by a hash of their addresses: with 32
    // of them, both loops get some.
    EXPECT_GT(seen[0]->opens, 0);
    EXPECT_GT(seen[1]->opens, 0);
    EXPECT_EQ(seen[0]->opens + seen[1]->opens, clients);
}

} // namespace
