// The session engine on the loop through session_handler, both sides on
// one loop: a client asked to close unbinds before it closes; a bind refused
// with ESME_RALYBND makes the reconnect wait the longer delay.
#include <gtest/gtest.h>

#include <tarvex/io/loop.hpp>
#include <tarvex/io/session_handler.hpp>

namespace {

namespace io = tarvex::io;
namespace ses = tarvex::session;
using namespace std::chrono_literals;
using tarvex::command_id;
using tarvex::command_status;

// Runs both ends of a session on one loop over loopback TCP and checks what follows a close and a
// refused bind. The fixture's start() listens, reads back the port and connects. On each open the
// esme handler sends a bind, which the smsc handler answers with the status the test chose. Both
// handlers count into structs that the fixture keeps, so the tests can still read them once the
// loop has dropped a handler.
struct seen {
    int binds = 0;
    int unbinds = 0; // received by the SMSC
    int bound = 0;   // the ESME's bound events
    std::vector<io::time_point> closes;
};

// Answers every bind with `status`.
class smsc : public io::session_handler {
  public:
    smsc(seen &s, command_status status) : io::session_handler(options()), s_(s), status_(status) {}

  private:
    // Static because its result feeds the base constructor, which runs before this object's own
    // members exist.
    static ses::options options()
    {
        ses::options o;
        o.side = ses::role::smsc;
        return o;
    }
    void on_session_open(ses::engine &, const io::link_info &, io::time_point) override {}
    void on_event(ses::engine &e, const ses::event &ev, io::time_point now) override
    {
        auto *rr = std::get_if<ses::request_received>(&ev);
        if (!rr)
            return;
        if (rr->pdu.command_id() == command_id::unbind)
            s_.unbinds++;
        if (rr->pdu.command_id() == command_id::bind_transceiver) {
            s_.binds++;
            EXPECT_TRUE(e.answer(rr->tok, status_, now));
        }
    }
    io::after_close on_session_closed(const io::close_reason &, io::time_point) override
    {
        return io::after_close::stop;
    }
    seen &s_;
    command_status status_;
};

class esme : public io::session_handler {
  public:
    explicit esme(seen &s) : io::session_handler(ses::options()), s_(s) {}

  private:
    void on_session_open(ses::engine &e, const io::link_info &, io::time_point now) override
    {
        // Runs at every open, so a reconnected link binds again; the server's bind count therefore
        // equals the links that got this far.
        EXPECT_TRUE(e.bind(ses::bind_type::transceiver, "esme", "pw", "", 0, now));
    }
    void on_event(ses::engine &e, const ses::event &ev, io::time_point now) override
    {
        s_.bound += std::holds_alternative<ses::bound>(ev);
        // A refused bind ends the session.
        if (auto *r = std::get_if<ses::response>(&ev); r && r->status != command_status::ESME_ROK)
            e.close(now);
    }
    io::after_close on_session_closed(const io::close_reason &, io::time_point now) override
    {
        s_.closes.push_back(now);
        // Asks for a reconnect after every close, even one the test requested, so whether a retry
        // happens is decided outside this handler.
        return io::after_close::reconnect;
    }
    seen &s_;
};

struct SessionHandler : ::testing::Test {
    std::unique_ptr<io::loop> lp = std::move(io::loop::create().value());
    seen server, client;
    io::conn_id client_id = 0;

    void start(command_status bind_status, io::reconnect_options r)
    {
        // bind_status is captured by value because the loop calls this factory for later
        // connections, after start() has returned.
        auto l = lp->listen({}, [&, bind_status](const io::link_info &) {
            return std::make_unique<smsc>(server, bind_status);
        });
        ASSERT_TRUE(l);
        io::client_options o;
        o.host = "127.0.0.1";
        o.port = lp->listener_port(*l).value();
        o.reconnect = r;
        auto id = lp->connect(o, std::make_unique<esme>(client));
        ASSERT_TRUE(id);
        client_id = *id;
    }
    // Gives up after 300 rounds of at most 20 ms, about 6 s of waiting. The last done() also
    // counts a condition met in the final round.
    bool run_until(const std::function<bool()> &done)
    {
        for (int i = 0; i < 300 && !done(); ++i)
            EXPECT_TRUE(lp->run_once(20ms));
        return done();
    }
};

TEST_F(SessionHandler, ACloseUnbindsFirstAndDoesNotReconnect)
{
    io::reconnect_options r;
    r.enabled = true;
    r.first = 10ms;
    start(command_status::ESME_ROK, r);
    // Waits for the bound event first, so that close() meets a session that has something to
    // unbind.
    ASSERT_TRUE(run_until([&] { return client.bound == 1; }));
    ASSERT_TRUE(lp->close(client_id));
    ASSERT_TRUE(run_until([&] { return !client.closes.empty(); }));
    EXPECT_EQ(server.unbinds, 1);
    EXPECT_EQ(lp->handler(client_id), nullptr); // gone: no reconnect after close()
}

TEST_F(SessionHandler, AlreadyBoundWaitsTheLongerDelay)
{
    io::reconnect_options r;
    r.enabled = true;
    r.first = 10ms;
    // With the cap equal to the first delay, ordinary back-off stays at 10 ms, so a gap of 300 ms
    // can only come from already_bound.
    r.cap = 10ms;
    r.already_bound = 300ms;
    // One retry: the first bind is refused, the second too, then the loop drops the handler. That
    // makes the two binds and two closes expected below.
    r.max_attempts = 1;
    start(command_status::ESME_RALYBND, r);
    ASSERT_TRUE(run_until([&] { return lp->handler(client_id) == nullptr; }));
    EXPECT_EQ(server.binds, 2);
    ASSERT_EQ(client.closes.size(), 2u);
    EXPECT_GE(client.closes[1] - client.closes[0], 300ms); // not the 10 ms of a plain retry
}

} // namespace
