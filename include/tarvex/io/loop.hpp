// The event loop (Linux, epoll): TCP and TLS connections out and in, many on
// one thread, each run by a connection_handler. One loop per thread; servers
// on several threads share a port with server_options::reuse_port.
//
//   auto lp = tarvex::io::loop::create();
//   lp.value()->connect({.host = "127.0.0.1", .port = 2775}, std::make_unique<my_handler>());
//   lp.value()->run();   // until no connection and no listener is left
//
// The loop reads the clock, owns the sockets and the handlers; nothing of
// it is shared between threads except stop(), interrupt() and post(). Errors are
// values; nothing throws. Host names are resolved when connecting, and the
// resolution may block: give addresses where that matters.
#ifndef TARVEX_IO_LOOP_HPP
#define TARVEX_IO_LOOP_HPP

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "tarvex/io/handler.hpp"
#include "tarvex/io/options.hpp"
#include "tarvex/result.hpp"
#include "tarvex/tarvex_export.h"

namespace tarvex::io {

using listener_id = std::uint64_t;

// Makes the handler of a connection a listener accepted; null refuses it
// (the connection is closed at once).
using handler_factory = std::function<std::unique_ptr<connection_handler>(const link_info &)>;

// Error numbers of the loop's results (tarvex::error::code()).
enum loop_error {
    loop_system = 1001,  // a system call failed (text has strerror)
    loop_address = 1002, // the host or address cannot be resolved or used
    loop_tls = 1003,     // TLS cannot be set up (files, keys, or not built)
    loop_unknown = 1004, // no such connection or listener
};

// True when tarvex_io was built with TLS (OpenSSL).
TARVEX_EXTERN bool tls_supported() noexcept;

class loop {
  public:
    TARVEX_EXTERN static result<std::unique_ptr<loop>> create(const loop_options &options = {});
    TARVEX_EXTERN ~loop();
    loop(const loop &) = delete;
    loop &operator=(const loop &) = delete;

    // Starts a client connection; the handler hears of it on the loop's
    // thread once run() runs (on_open, or on_closed if it fails). Fails at
    // once only for what cannot work at all (TLS files, no such host).
    TARVEX_EXTERN result<conn_id> connect(const client_options &options,
                                          std::unique_ptr<connection_handler> handler);
    // Listens; every accepted connection gets a handler from `factory`.
    TARVEX_EXTERN result<listener_id> listen(const server_options &options,
                                             handler_factory factory);
    // The port a listener is bound to.
    TARVEX_EXTERN result<std::uint16_t> listener_port(listener_id id) const;
    TARVEX_EXTERN result<void> close_listener(listener_id id);

    // Asks one connection to end properly (on_shutdown, drain, close; no
    // reconnect after).
    TARVEX_EXTERN result<void> close(conn_id id);
    // The handler's state changed outside a call of the loop (another
    // connection's handler gave it work): the loop asks it again for bytes,
    // deadline and close before it waits next.
    TARVEX_EXTERN result<void> wake(conn_id id);
    // The handler of a connection, to reach it from another handler; null
    // when there is no such connection.
    TARVEX_EXTERN connection_handler *handler(conn_id id) const;

    // Closes the listeners and asks every connection to end properly;
    // run() returns once they have.
    TARVEX_EXTERN void shutdown();
    // Runs until no connection and no listener is left, or until stop().
    // Fails only when waiting for events fails.
    TARVEX_EXTERN result<void> run();
    // Runs one round: waits at most `timeout` for events, serves them and
    // the deadlines that passed. False when nothing is left to run.
    TARVEX_EXTERN result<bool> run_once(duration timeout);

    // From any thread, and from a signal handler: shutdown() on the loop's
    // thread at its next round.
    TARVEX_EXTERN void interrupt() noexcept;
    // From any thread: run() returns at its next round, every connection
    // closed at once (closed with close_kind::stopped).
    TARVEX_EXTERN void stop() noexcept;

    // From any thread: `call` runs on the loop's thread at the start of its
    // next round, calls in the order posted, so that another thread can
    // connect, close or wake through it. Calls still waiting when the loop
    // is destroyed are dropped without running; a loop whose run() has
    // returned runs them only if run again.
    TARVEX_EXTERN void post(std::function<void(loop &)> call);

    // Connections in the loop (also those waiting to reconnect).
    TARVEX_EXTERN std::size_t connections() const noexcept;
    // The time the loop passed in its last calls.
    TARVEX_EXTERN time_point now() const noexcept;

    struct state;

  private:
    explicit loop(std::unique_ptr<state> s);
    std::unique_ptr<state> s_;
};

} // namespace tarvex::io

#endif
