// The session engine (tarvex/session.hpp) on a connection of the event
// loop: a connection_handler that feeds the engine what arrives, writes
// what it gives, runs its timers and pulls its events for the application.
// The application derives from it and fills in the hooks; it calls the
// engine (send, answer, unbind) from inside them.
//
// A new engine is made for every connection (a client's reconnect starts a
// new session). shutdown() of the loop unbinds a bound session and waits for
// the unbind to end; a session that is not bound is closed. A client whose
// bind was refused with ESME_RALYBND and that asks to reconnect waits the
// longer delay (reconnect_options::already_bound).
#ifndef TARVEX_IO_SESSION_HANDLER_HPP
#define TARVEX_IO_SESSION_HANDLER_HPP

#include <optional>

#include "tarvex/io/handler.hpp"
#include "tarvex/session.hpp"
#include "tarvex/tarvex_export.h"

namespace tarvex::io {

class TARVEX_EXTERN session_handler : public connection_handler {
  public:
    explicit session_handler(const session::options &options) : options_(options) {}

    // The engine of the connection; null before on_open and after a failed
    // creation.
    session::engine *engine() noexcept { return engine_ ? &*engine_ : nullptr; }

  protected:
    // The session's connection is up: an ESME sends its bind here.
    virtual void on_session_open(session::engine &e, const link_info &link, time_point now) = 0;
    // One event of the engine, in order.
    virtual void on_event(session::engine &e, const session::event &ev, time_point now) = 0;
    // The application's own deadline (a send schedule): on_tick() is called
    // once it has come.
    virtual time_point app_deadline() const { return no_deadline; }
    virtual void on_tick(session::engine &, time_point) {}
    // The connection ended (the engine's terminal events came before); for
    // a client, whether to connect again.
    virtual after_close on_session_closed(const close_reason &why, time_point now) = 0;
    // The engine could not be made (no memory): the connection closes.
    virtual void on_engine_failed(const tarvex::error &) {}

  public:
    // connection_handler
    void on_open(const link_info &link, time_point now) final;
    void on_bytes(std::span<const std::uint8_t> bytes, time_point now) final;
    void on_deadline(time_point now) final;
    std::size_t bytes_to_write(std::span<std::uint8_t> room) final;
    time_point next_deadline() const final;
    bool want_close() const final;
    bool want_bytes() const final;
    bool established() const final;
    void on_shutdown(time_point now) final;
    after_close on_closed(const close_reason &why, time_point now) final;

  private:
    static constexpr std::size_t hold_limit = 1024 * 1024;
    void pull_events(time_point now);

    session::options options_;
    std::optional<session::engine> engine_;
    bool failed_ = false;
    bool already_bound_ = false;
};

} // namespace tarvex::io

#endif
