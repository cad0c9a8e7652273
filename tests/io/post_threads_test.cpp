// loop::post from another thread: the calls run on the loop's thread, in
// the order posted, and can connect there. Labelled "threads" for the
// ThreadSanitizer build.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "io_support.h"

namespace {

using namespace iotest;

// A client that closes the loop's listener once it is closed itself, so
// that run() returns when the exchange is over.
class last_client : public client_handler {
  public:
    last_client(std::shared_ptr<record> r, loop &lp, listener_id lid)
        : client_handler(std::move(r)), lp_(lp), lid_(lid)
    {
    }
    after_close on_closed(const close_reason &why, time_point now) override
    {
        (void)lp_.close_listener(lid_);
        return client_handler::on_closed(why, now);
    }

  private:
    loop &lp_;
    listener_id lid_;
};

TEST(Post, CallsRunOnTheLoopsThreadInOrder)
{
    auto lp = std::move(loop::create().value());
    auto served = std::make_shared<record>();
    server_options so;
    so.port = 0;
    auto lid = lp->listen(so, echo_factory(served));
    ASSERT_TRUE(lid) << lid.error().text();
    std::uint16_t port = lp->listener_port(*lid).value();

    // Written on the loop's thread only; read here after the join.
    std::thread::id ran_on;
    std::vector<int> order;
    auto client = std::make_shared<record>();
    // Both are posted before the loop runs: posted while it ran, the second
    // could come after the exchange of the first had ended the run.
    lp->post([&](loop &l) {
        ran_on = std::this_thread::get_id();
        order.push_back(1);
        auto h = std::make_unique<last_client>(client, l, *lid);
        h->to_send = "ping quit";
        h->expect = 9;
        client_options co;
        co.host = "127.0.0.1";
        co.port = port;
        EXPECT_TRUE(l.connect(co, std::move(h)));
    });
    lp->post([&](loop &) { order.push_back(2); });
    std::thread t([&] { EXPECT_TRUE(lp->run()); });
    std::thread::id loop_thread = t.get_id();
    t.join();

    EXPECT_EQ(ran_on, loop_thread);
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    EXPECT_EQ(client->received, "ping quit");
    ASSERT_EQ(client->closes.size(), 1u);
    EXPECT_EQ(served->opens, 1);
}

} // namespace
