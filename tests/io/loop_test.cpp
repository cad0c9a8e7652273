// The event loop over plain TCP on 127.0.0.1, with echo handlers: data both
// ways, the held reading of a full output buffer, failed and timed-out
// connects, reconnect with its back-off, and shutdown with its drain.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

#include "io_support.h"

namespace {

using namespace iotest;
using namespace std::chrono_literals;

struct Loop : ::testing::Test {
    std::unique_ptr<loop> lp;
    std::shared_ptr<record> server = std::make_shared<record>();
    std::shared_ptr<record> client = std::make_shared<record>();
    std::uint16_t port = 0;

    void SetUp() override
    {
        auto l = loop::create({.drain_timeout = 300ms, .seed = 7});
        ASSERT_TRUE(l) << l.error().text();
        lp = std::move(*l);
    }
    void listen(server_options o = {}, serve mode = serve::echo)
    {
        auto id = lp->listen(o, echo_factory(server, mode));
        ASSERT_TRUE(id) << id.error().text();
        port = lp->listener_port(*id).value();
        listener = *id;
    }
    client_handler *connect(client_options o = {})
    {
        o.host = o.host.empty() ? "127.0.0.1" : o.host;
        o.port = o.port ? o.port : port;
        auto h = std::make_unique<client_handler>(client);
        client_handler *raw = h.get();
        auto id = lp->connect(o, std::move(h));
        EXPECT_TRUE(id) << id.error().text();
        client_id = id.value_or(0);
        return raw;
    }
    bool client_closed(std::size_t n = 1) const { return client->closes.size() >= n; }
    listener_id listener = 0;
    conn_id client_id = 0;
};

TEST_F(Loop, EchoesBothWaysAndClosesWhenTheHandlerIsDone)
{
    listen();
    client_handler *c = connect();
    const std::string sent = std::string(300000, 'x') + "quit";
    c->to_send = sent;
    c->expect = sent.size();
    ASSERT_TRUE(run_until(*lp, [&] { return client_closed(); }));
    // The handler is gone with its connection: only the record stays.
    EXPECT_TRUE(client->received == sent);
    EXPECT_EQ(client->opens, 1);
    EXPECT_EQ(client->closes[0].kind, close_kind::handler_closed);
    EXPECT_EQ(client->link.peer, "127.0.0.1:" + std::to_string(port));
    EXPECT_FALSE(client->link.server);
    EXPECT_FALSE(client->link.tls);
    ASSERT_TRUE(run_until(*lp, [&] { return !server->closes.empty(); }));
    EXPECT_TRUE(server->link.server);
    EXPECT_EQ(server->link.local, "127.0.0.1:" + std::to_string(port));
}

TEST_F(Loop, IPv6Loopback)
{
    server_options o;
    o.address = "::1";
    auto id = lp->listen(o, echo_factory(server));
    if (!id)
        GTEST_SKIP() << "no IPv6 loopback here: " << id.error().text();
    port = lp->listener_port(*id).value();
    client_handler *c = connect({.host = "::1"});
    c->to_send = "hello quit";
    c->expect = 10;
    ASSERT_TRUE(run_until(*lp, [&] { return client_closed(); }));
    EXPECT_EQ(client->received, "hello quit");
    EXPECT_EQ(client->link.peer, "[::1]:" + std::to_string(port));
}

// A client that sends without reading: the server's output buffer fills,
// the echo keeps what does not fit up to its limit and holds the reading,
// and the client's sending stalls. Once the client reads, everything
// arrives in order.
TEST_F(Loop, AHandlerHoldsTheReadingWhenThePeerDoesNotRead)
{
    listen({.output_limit = 16 * 1024});
    client_handler *c = connect({.output_limit = 16 * 1024});
    // More than the kernel's socket buffers on both sides can take in.
    // Each 8 octets hold their place, so that any octet out of order shows;
    // written in place, which a sanitized build does quickly (number by
    // number, 48 MiB took most of the test's time on a loaded machine).
    std::string data(48u * 1024 * 1024, '\0');
    for (std::size_t at = 0; at < data.size(); at += 8) {
        std::uint64_t n = at / 8;
        std::memcpy(data.data() + at, &n, sizeof n);
    }
    c->to_send = data;
    c->expect = data.size();
    c->read_enabled = false;
    std::size_t sent = 0;
    for (int stalled = 0; stalled < 10;) {
        ASSERT_TRUE(lp->run_once(20ms));
        stalled = c->sent() == sent ? stalled + 1 : 0;
        sent = c->sent();
    }
    EXPECT_LT(sent, data.size());
    // At most one read of 64 KiB past the limit.
    EXPECT_LE(server->held_max, echo_handler::hold_limit + 64 * 1024);
    c->read_enabled = true;
    ASSERT_TRUE(lp->wake(client_id)); // changed outside the loop's calls
    ASSERT_TRUE(run_until(*lp, [&] { return client_closed(); }, 2000));
    EXPECT_EQ(client->received.size(), data.size());
    EXPECT_TRUE(client->received == data);
}

TEST_F(Loop, ARefusedConnectIsReportedWithItsReason)
{
    // A port that nobody listens on: take one and let it go.
    listen();
    ASSERT_TRUE(lp->close_listener(listener));
    connect();
    ASSERT_TRUE(run_bounded(*lp));
    ASSERT_EQ(client->closes.size(), 1u);
    EXPECT_EQ(client->opens, 0);
    EXPECT_EQ(client->closes[0].kind, close_kind::connect_failed);
    EXPECT_EQ(client->closes[0].sys_errno, ECONNREFUSED);
    EXPECT_NE(client->closes[0].text.find("connect to 127.0.0.1:"), std::string::npos);
    EXPECT_NE(client->closes[0].text.find("Connection refused"), std::string::npos);
}

TEST_F(Loop, WrongTargetsAreRefusedAtOnce)
{
    auto h = [&] { return std::make_unique<client_handler>(client); };
    auto no_port = lp->connect({.host = "127.0.0.1"}, h());
    ASSERT_FALSE(no_port);
    EXPECT_EQ(no_port.error().code(), loop_address);
    auto bad_host = lp->connect({.host = "no such host.invalid", .port = 1}, h());
    ASSERT_FALSE(bad_host);
    EXPECT_NE(bad_host.error().text().find("no such host.invalid"), std::string::npos);
    auto bad_listen = lp->listen({.address = "not an address"}, echo_factory(server));
    ASSERT_FALSE(bad_listen);
    EXPECT_NE(bad_listen.error().text().find("not an address"), std::string::npos);
    EXPECT_FALSE(lp->close(12345));
    EXPECT_FALSE(lp->wake(12345));
    EXPECT_EQ(lp->handler(12345), nullptr);
}

TEST_F(Loop, TheServerEndingIsThePeerClosedForTheClient)
{
    listen({}, serve::close_at_open);
    connect();
    ASSERT_TRUE(run_until(*lp, [&] { return client_closed(); }));
    EXPECT_EQ(client->opens, 1);
    EXPECT_EQ(client->closes[0].kind, close_kind::peer_closed);
}

std::chrono::milliseconds gap(const record &r, std::size_t i)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(r.close_times[i + 1] -
                                                                 r.close_times[i]);
}

// Each attempt waits min(cap, first * 2^(n-1)) less up to half of it; after
// max_attempts it gives up. Lower bounds only: a loaded machine is slower.
TEST_F(Loop, ReconnectsWithABackOffUntilItGivesUp)
{
    listen({}, serve::close_at_open);
    client_options o;
    o.reconnect = {.enabled = true, .first = 40ms, .cap = 80ms, .factor = 2, .jitter = 0.5,
                   .already_bound = 1000ms, .max_attempts = 3};
    client_handler *c = connect(o);
    c->after = after_close::reconnect;
    c->in_use = false; // links that never got in use: the back-off grows
    ASSERT_TRUE(run_until(*lp, [&] { return lp->connections() == 0; }, 500));
    ASSERT_EQ(client->closes.size(), 4u);
    EXPECT_EQ(client->opens, 4);
    EXPECT_GE(gap(*client, 0), 20ms);
    EXPECT_GE(gap(*client, 1), 40ms);
    EXPECT_GE(gap(*client, 2), 40ms);
}

TEST_F(Loop, AfterAlreadyBoundItWaitsLonger)
{
    listen({}, serve::close_at_open);
    client_options o;
    o.reconnect = {.enabled = true, .first = 10ms, .cap = 20ms, .already_bound = 300ms,
                   .max_attempts = 1};
    client_handler *c = connect(o);
    c->after = after_close::reconnect_slow;
    c->in_use = false;
    ASSERT_TRUE(run_until(*lp, [&] { return lp->connections() == 0; }, 500));
    ASSERT_EQ(client->closes.size(), 2u);
    EXPECT_GE(gap(*client, 0), 300ms);
}

// A link that was in use starts the back-off again: max_attempts counts
// failures in a row only.
TEST_F(Loop, ALinkInUseStartsTheBackOffAgain)
{
    listen({}, serve::close_at_open);
    client_options o;
    o.reconnect = {.enabled = true, .first = 5ms, .cap = 10ms, .max_attempts = 1};
    client_handler *c = connect(o);
    c->after = after_close::reconnect;
    c->on_open_step = [&](client_handler &h) {
        if (client->opens == 5)
            h.after = after_close::stop;
    };
    ASSERT_TRUE(run_until(*lp, [&] { return lp->connections() == 0; }, 500));
    EXPECT_EQ(client->opens, 5);
}

// shutdown(): listeners close, each handler hears on_shutdown and ends its
// session, and run() returns.
TEST_F(Loop, ShutdownEndsEverySessionProperly)
{
    listen();
    client_handler *c = connect();
    c->on_open_step = [&](client_handler &h) { h.to_send = "bye"; };
    c->on_shutdown_step = [&](client_handler &h) { h.expect = 3; };
    ASSERT_TRUE(run_until(*lp, [&] { return server->received == "bye"; }));
    lp->shutdown();
    ASSERT_TRUE(run_bounded(*lp));
    EXPECT_TRUE(client->shutdown_heard);
    EXPECT_TRUE(server->shutdown_heard);
    ASSERT_EQ(client->closes.size(), 1u);
    EXPECT_EQ(client->closes[0].kind, close_kind::handler_closed);
}

TEST_F(Loop, ASessionThatDoesNotEndIsCutAfterTheDrainTime)
{
    listen({}, serve::stubborn);
    client_handler *c = connect();
    c->on_shutdown_step = [](client_handler &) {}; // never done
    ASSERT_TRUE(run_until(*lp, [&] { return client->opens == 1; }));
    auto id = lp->connections();
    ASSERT_EQ(id, 2u);
    lp->interrupt(); // as from a signal handler
    ASSERT_TRUE(run_bounded(*lp));
    ASSERT_EQ(client->closes.size(), 1u);
    EXPECT_EQ(client->closes[0].kind, close_kind::drain_timeout);
    EXPECT_NE(client->closes[0].text.find("300 ms"), std::string::npos);
}

TEST_F(Loop, StopClosesEverythingAtOnce)
{
    listen();
    connect();
    ASSERT_TRUE(run_until(*lp, [&] { return client->opens == 1 && server->opens == 1; }));
    lp->stop();
    auto more = lp->run_once(1s);
    ASSERT_TRUE(more);
    EXPECT_FALSE(*more);
    ASSERT_EQ(client->closes.size(), 1u);
    EXPECT_EQ(client->closes[0].kind, close_kind::stopped);
    EXPECT_EQ(lp->connections(), 0u);
}

} // namespace
