// What the event loop asks of whatever runs on a connection (a session
// engine, an echo, a proxy): bytes in, bytes to write, the next deadline and
// whether it wants to close. The loop reads the clock and passes the time to
// every call; a handler never touches the socket, a thread or the clock.
//
// Every call comes from the loop's thread. After each on_* call the loop asks
// for bytes_to_write() until the output buffer is full or nothing comes, then
// reads next_deadline(), want_close() and want_bytes().
#ifndef TARVEX_IO_HANDLER_HPP
#define TARVEX_IO_HANDLER_HPP

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "tarvex/tarvex_export.h"

namespace tarvex::io {

using clock = std::chrono::steady_clock;
using time_point = clock::time_point;
using duration = clock::duration;

// "No deadline".
inline constexpr time_point no_deadline = time_point::max();

// A connection's number in its loop; never reused by that loop.
using conn_id = std::uint64_t;

// What the handler learns when its connection is up (TCP connected, and the
// TLS handshake done when TLS is on).
struct link_info {
    conn_id id = 0;
    std::string peer;  // "127.0.0.1:2775", "[::1]:2775"
    std::string local; // the same form
    bool tls = false;
    std::string tls_version; // "TLSv1.3", empty without TLS
    bool server = false;     // accepted by a listener, not connected out
};

// Why a connection ended.
enum class close_kind {
    connect_failed,   // no address took the connection
    connect_timeout,  // the TCP connect and TLS handshake took too long
    tls_failed,       // the handshake or a record failed (text says why)
    peer_closed,      // the peer closed the stream
    io_error,         // a read or write failed (text has strerror)
    handler_closed,   // the handler asked to close (want_close())
    drain_timeout,    // a shutdown asked for did not end in time
    stopped,          // loop::stop() or the loop's destruction
};

struct close_reason {
    close_kind kind = close_kind::stopped;
    std::string text; // a line a person can act on; empty for handler_closed
    int sys_errno = 0;
};

// The name of a close_kind ("peer_closed"...).
TARVEX_EXTERN const char *to_string(close_kind kind) noexcept;

// What a client connection does after it closed.
enum class after_close {
    stop,          // remove it from the loop
    reconnect,     // connect again after the back-off
    reconnect_slow // the peer said the account is bound already: wait longer
};

class connection_handler {
  public:
    virtual ~connection_handler() = default;

    // The connection is up. A client's handler is called again after each
    // reconnect: it starts a new session then.
    virtual void on_open(const link_info &link, time_point now) = 0;
    // Octets that arrived, valid during the call only: what the handler
    // keeps, it copies.
    virtual void on_bytes(std::span<const std::uint8_t> bytes, time_point now) = 0;
    // next_deadline() has come (now >= the deadline).
    virtual void on_deadline(time_point now) = 0;
    // Copies at most room.size() octets to write into `room`; returns how
    // many. A handler with more to give than fits keeps the rest: the loop
    // asks again once the output buffer has room. A handler whose kept
    // octets grow because the peer does not read says so with want_bytes().
    virtual std::size_t bytes_to_write(std::span<std::uint8_t> room) = 0;
    // When on_deadline() is due; no_deadline for none.
    virtual time_point next_deadline() const = 0;
    // True once the handler is done: the loop writes out what is buffered,
    // then closes.
    virtual bool want_close() const = 0;
    // False holds the reading: what the handler keeps to write, or its
    // backlog, is as large as it lets it grow.
    virtual bool want_bytes() const { return true; }
    // True while the link is in use (an SMPP session bound): a client's
    // back-off starts again from its first delay after such a link closed.
    virtual bool established() const { return true; }
    // The loop's owner asked this connection to end (loop::close(),
    // loop::shutdown()): end the session properly (unbind), then
    // want_close(). The loop gives it the drain time of its options.
    virtual void on_shutdown(time_point now) = 0;
    // The connection closed; for a client, what to do next (a server's
    // connection is removed whatever it returns). A connect that failed is
    // reported here too, without an on_open() before it.
    virtual after_close on_closed(const close_reason &why, time_point now) = 0;
};

} // namespace tarvex::io

#endif
