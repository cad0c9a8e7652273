#include "tarvex/io/session_handler.hpp"

#include <algorithm>
#include <cstring>

namespace tarvex::io {

namespace {

bool is_bound(session::state s)
{
    return s == session::state::bound_tx || s == session::state::bound_rx ||
           s == session::state::bound_trx;
}

} // namespace

void session_handler::on_open(const link_info &link, time_point now)
{
    engine_.reset();
    already_bound_ = false;
    auto e = session::engine::create(options_);
    failed_ = !e;
    if (!e) {
        on_engine_failed(e.error());
        return;
    }
    engine_.emplace(std::move(*e));
    on_session_open(*engine_, link, now);
    pull_events(now);
}

void session_handler::on_bytes(std::span<const std::uint8_t> bytes, time_point now)
{
    if (!engine_)
        return;
    // Every event is pulled after each call, so that the engine never
    // refuses octets for events still pending.
    (void)engine_->feed(bytes, now);
    pull_events(now);
}

void session_handler::on_deadline(time_point now)
{
    if (!engine_)
        return;
    if (auto d = engine_->next_deadline(); d && *d <= now)
        engine_->advance(now);
    pull_events(now);
    if (app_deadline() <= now) {
        on_tick(*engine_, now);
        pull_events(now);
    }
}

std::size_t session_handler::bytes_to_write(std::span<std::uint8_t> room)
{
    if (!engine_)
        return 0;
    std::span<const std::uint8_t> out = engine_->to_write();
    std::size_t n = std::min(out.size(), room.size());
    if (n == 0)
        return 0;
    std::memcpy(room.data(), out.data(), n);
    engine_->written(n);
    return n;
}

time_point session_handler::next_deadline() const
{
    if (!engine_)
        return no_deadline;
    time_point t = app_deadline();
    if (auto d = engine_->next_deadline())
        t = std::min(t, *d);
    return t;
}

bool session_handler::want_bytes() const
{
    // What the engine has to write grows with what it reads (responses):
    // beyond this much, read no more until the peer took some.
    return !engine_ || engine_->to_write().size() < hold_limit;
}

bool session_handler::want_close() const
{
    return failed_ || (engine_ && engine_->finished());
}

bool session_handler::established() const
{
    if (!engine_)
        return false;
    session::state s = engine_->current_state();
    return is_bound(s) || s == session::state::unbound;
}

void session_handler::on_shutdown(time_point now)
{
    if (!engine_)
        return;
    if (!is_bound(engine_->current_state()) || !engine_->unbind(now))
        engine_->close(now);
    pull_events(now);
}

after_close session_handler::on_closed(const close_reason &why, time_point now)
{
    if (engine_ && engine_->current_state() != session::state::closed) {
        engine_->disconnected(now);
        pull_events(now);
    }
    after_close next = on_session_closed(why, now);
    engine_.reset();
    // The account is bound already, maybe by an old session of ours that
    // the SMSC still holds: the reconnect waits the longer delay.
    if (next == after_close::reconnect && already_bound_)
        next = after_close::reconnect_slow;
    return next;
}

void session_handler::pull_events(time_point now)
{
    while (engine_) {
        const session::event *ev = engine_->next_event();
        if (!ev)
            break;
        if (auto *r = std::get_if<session::response>(ev))
            already_bound_ |= r->status == command_status::ESME_RALYBND &&
                              (r->request == command_id::bind_transmitter ||
                               r->request == command_id::bind_receiver ||
                               r->request == command_id::bind_transceiver);
        on_event(*engine_, *ev, now);
    }
}

} // namespace tarvex::io
