// Whole-PDU socket transfers for the exchange: TCP is a byte stream, so a
// PDU may leave in several writes and arrive in several segments. Every
// transfer is bounded by the session's time-out: the socket is
// non-blocking and each wait goes through poll.
#ifndef TARVEX_CLIENTS_EXCHANGE_IO_H
#define TARVEX_CLIENTS_EXCHANGE_IO_H

#include <cstdint>

// Seconds that one wait of the session may last (the connect, a send, an
// awaited response): conn_tcp's timeout attribute, 30 by default.
extern double session_timeout_s;
// Set when a wait ran out: the stream may still hold the late answer or a
// part of a PDU, so nothing more is exchanged on it.
extern bool session_timed_out;
// Set when the SMSC closed or reset the connection: nothing more can go.
extern bool session_closed;

// How a transfer ended.
enum io_result {
    io_done = 0,
    io_failed = -1,    // an error (errno tells which)
    io_timed_out = -2, // the deadline passed first
    io_closed = -3,    // the peer closed or reset the connection
};

// A point in time that several transfers share: all of one awaited
// response must arrive before it.
class deadline {
public:
    // `seconds` from now, to the millisecond.
    explicit deadline(double seconds);
    // Milliseconds left, 0 once it has passed.
    int left_ms() const;

private:
    long long end_ms_;
};

// Writes all `len` octets before `until`, retrying after a signal; `*sent`
// counts the octets taken. A peer that has gone away gives io_failed, not
// SIGPIPE.
io_result send_all(int sock, const uint8_t *buf, int len, const deadline &until, int *sent);
// Reads exactly `len` octets into `buf` before `until`, retrying after a
// signal; `*got` counts the octets read.
io_result recv_all(int sock, uint8_t *buf, int len, const deadline &until, int *got);
// Waits until the non-blocking `sock` can be read (`events` POLLIN) or
// written (POLLOUT), at most until `until`.
io_result wait_for(int sock, short events, const deadline &until);

#endif
