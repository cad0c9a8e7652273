// Uses the installed event loop, session engine and receipt matcher: a
// listener on 127.0.0.1, a client that connects to it and closes; an ESME
// and an SMSC engine joined in memory; a receipt matched. Every other
// public function is named too, so that the link proves each one exported.
#include <cstdio>
#include <memory>
#include <variant>

#include <tarvex/io/backoff.hpp>
#include <tarvex/io/loop.hpp>
#include <tarvex/io/session_handler.hpp>
#include <tarvex/receipt_matcher.hpp>
#include <tarvex/session.hpp>
#include <tarvex/tarvex.hpp>

namespace {

namespace io = tarvex::io;
namespace ts = tarvex::session;
using tarvex::command_status;

class closer : public io::connection_handler {
  public:
    explicit closer(int &closed) : closed_(closed) {}
    void on_open(const io::link_info &, io::time_point) override { open_ = true; }
    void on_bytes(std::span<const std::uint8_t>, io::time_point) override {}
    void on_deadline(io::time_point) override {}
    std::size_t bytes_to_write(std::span<std::uint8_t>) override { return 0; }
    io::time_point next_deadline() const override { return io::no_deadline; }
    bool want_close() const override { return open_; }
    void on_shutdown(io::time_point) override { open_ = true; }
    io::after_close on_closed(const io::close_reason &, io::time_point) override
    {
        ++closed_;
        return io::after_close::stop;
    }

  private:
    int &closed_;
    bool open_ = false;
};

// A session handler that does nothing: its vtable needs every final
// member of session_handler from the library.
class idle_session : public io::session_handler {
  public:
    idle_session() : io::session_handler(ts::options{}) {}

  protected:
    void on_session_open(ts::engine &, const io::link_info &, io::time_point) override {}
    void on_event(ts::engine &, const ts::event &, io::time_point) override {}
    io::after_close on_session_closed(const io::close_reason &, io::time_point) override
    {
        return io::after_close::stop;
    }
};

int run_loop()
{
    auto lp = io::loop::create();
    if (!lp)
        return std::printf("loop: %s\n", lp.error().text().c_str()), 1;
    int closed = 0;
    io::server_options s;
    auto l = (*lp)->listen(s, [&](const io::link_info &) { return std::make_unique<closer>(closed); });
    if (!l)
        return std::printf("listen: %s\n", l.error().text().c_str()), 1;
    io::client_options c;
    c.host = "127.0.0.1";
    c.port = (*lp)->listener_port(*l).value();
    if (!(*lp)->connect(c, std::make_unique<closer>(closed)))
        return 1;
    for (int i = 0; i < 100 && closed < 2; ++i)
        if (!(*lp)->run_once(std::chrono::milliseconds(50)))
            return 1;
    if (closed != 2)
        return std::printf("loop: %d of 2 connections closed\n", closed), 1;
    io::reconnect_options ro;
    io::backoff b(ro);
    if (b.next(0.5).count() < 0)
        return 1;
    std::printf("loop: %s, tls %s, %zu connections\n", io::to_string(io::close_kind::peer_closed),
                io::tls_supported() ? "on" : "off", (*lp)->connections());
    return 0;
}

// Moves what one engine wrote into the other.
bool pass(ts::engine &from, ts::engine &to, ts::time_point now)
{
    while (from.want_write()) {
        std::span<const std::uint8_t> out = from.to_write();
        if (!to.feed(out, now))
            return false;
        from.written(out.size());
    }
    return true;
}

// The token of the next request the SMSC received, or an empty one.
ts::token next_request(ts::engine &e)
{
    while (const ts::event *ev = e.next_event())
        if (auto *r = std::get_if<ts::request_received>(ev))
            return r->tok;
    return {};
}

// The status of the next response the ESME received, or ESME_RUNKNOWNERR.
command_status next_status(ts::engine &e)
{
    command_status got = command_status::ESME_RUNKNOWNERR;
    while (const ts::event *ev = e.next_event())
        if (auto *r = std::get_if<ts::response>(ev))
            got = r->status;
    return got;
}

int run_engines()
{
    ts::time_point now{};
    ts::options eo, so;
    so.side = ts::role::smsc;
    auto esme = ts::engine::create(eo);
    auto smsc = ts::engine::create(so);
    if (!esme || !smsc)
        return std::printf("engine: cannot create\n"), 1;
    if (!esme->bind(ts::bind_type::transceiver, "esme", "pw", "", 1, now) ||
        !pass(*esme, *smsc, now) || !smsc->answer(next_request(*smsc), command_status::ESME_ROK, now) ||
        !pass(*smsc, *esme, now) || next_status(*esme) != command_status::ESME_ROK)
        return std::printf("engine: no bind\n"), 1;

    tarvex::record<submit_sm_t> sm;
    if (!sm.set_text(&submit_sm_t::destination_addr, "123"))
        return 1;
    // Three submits: one nacked, one forgotten, one answered with its id.
    ts::token t[3];
    for (int i = 0; i < 3; ++i) {
        if (!esme->send(sm, 10 + i, now) || !pass(*esme, *smsc, now))
            return std::printf("engine: submit %d not sent\n", i), 1;
        t[i] = next_request(*smsc);
    }
    tarvex::record<submit_sm_resp_t> resp;
    if (!resp.set_text(&submit_sm_resp_t::message_id, "0A"))
        return 1;
    if (!smsc->answer_generic_nack(t[0], command_status::ESME_RSYSERR, now) ||
        !smsc->forget(t[1]) || !smsc->answer(t[2], resp, command_status::ESME_ROK, now) || smsc->backlog() != 0 ||
        !pass(*smsc, *esme, now) || esme->outstanding() != 1)
        return std::printf("engine: the answers went wrong\n"), 1;
    (void)next_status(*esme);

    ts::receipt_matcher m;
    m.expect("0A", 12, std::chrono::milliseconds(0));
    tarvex::text::receipt r;
    r.message_id = "10"; // the same id in decimal
    r.state = 2;
    m.offer(r, std::chrono::milliseconds(5));
    std::vector<tarvex::session::receipt_event> got = m.take(std::chrono::milliseconds(5));
    if (got.size() != 1 || got[0].kind != ts::receipt_outcome::matched || m.counts().matched != 1 ||
        m.outstanding() != 0 || m.held() != 0)
        return std::printf("receipt_matcher: no match\n"), 1;

    esme->close(now);
    std::printf("engine: %s %s, %s\n", ts::to_string(esme->side()).data(),
                ts::to_string(esme->current_state()).data(),
                ts::to_string(ts::bind_type::receiver).data());
    return esme->finished() && !esme->want_read() ? 0 : 1;
}

// The public functions not called above, named so that each must link.
template <class F> bool keep(F f)
{
    volatile F kept = f; // a volatile store and load, which the optimizer keeps
    return kept != nullptr;
}
template <class... F> bool named(F... f) { return (keep(f) && ...); }

bool name_the_rest()
{
    bool all = named(&io::loop::close_listener, &io::loop::close, &io::loop::wake, &io::loop::handler,
          &io::loop::shutdown, &io::loop::run, &io::loop::interrupt, &io::loop::stop,
          &io::loop::now, &ts::engine::disconnected, &ts::engine::next_deadline,
          &ts::engine::advance, &ts::engine::send_pdu, &ts::engine::can_send,
          &ts::engine::unbind, &ts::engine::answer_pdu,
          static_cast<tarvex::result<bool> (ts::receipt_matcher::*)(
              const tarvex::deliver_sm_view &, std::chrono::milliseconds)>(
              &ts::receipt_matcher::offer),
          static_cast<tarvex::result<bool> (ts::receipt_matcher::*)(
              const tarvex::data_sm_view &, std::chrono::milliseconds)>(
              &ts::receipt_matcher::offer));
    idle_session s;
    (void)s.engine();
    ts::receipt_matcher moved(ts::receipt_matcher::limits{});
    ts::receipt_matcher other(std::move(moved));
    moved = std::move(other);
    return all;
}

} // namespace

int main()
{
    if (!name_the_rest())
        return 1;
    if (int rc = run_loop(); rc != 0)
        return rc;
    return run_engines();
}
