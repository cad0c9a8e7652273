#include "exchange_io.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <time.h>

#include <cerrno>
#include <cmath>

double session_timeout_s = 30;
bool session_timed_out = false;
bool session_closed = false;

namespace {

long long now_ms()
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<long long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

} // namespace

deadline::deadline(double seconds) : end_ms_(now_ms() + std::llround(seconds * 1000)) {}

int deadline::left_ms() const
{
    long long left = end_ms_ - now_ms();
    return left > 0 ? static_cast<int>(left) : 0;
}

io_result wait_for(int sock, short events, const deadline &until)
{
    for (;;) {
        struct pollfd pfd = {sock, events, 0};
        int n = poll(&pfd, 1, until.left_ms());
        if (n > 0)
            return io_done; // ready, or an error or hang-up that the call then reports
        if (n == 0)
            return io_timed_out;
        if (errno != EINTR)
            return io_failed;
    }
}

namespace {

// Moves all `len` octets through send or recv, waiting in poll whenever the
// socket is not ready, until the deadline.
io_result transfer(int sock, uint8_t *buf, int len, const deadline &until, int *done,
                   bool sending)
{
    *done = 0;
    while (*done < len) {
        size_t want = static_cast<size_t>(len - *done);
        ssize_t n = sending ? send(sock, buf + *done, want, MSG_NOSIGNAL)
                            : recv(sock, buf + *done, want, 0);
        if (n > 0) {
            *done += static_cast<int>(n);
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            io_result r = wait_for(sock, sending ? POLLOUT : POLLIN, until);
            if (r != io_done)
                return r;
        } else if (n == 0 || errno == EPIPE || errno == ECONNRESET) {
            session_closed = true;
            return io_closed; // 0 from recv: the peer's end of the stream
        } else if (errno != EINTR) {
            return io_failed;
        }
    }
    return io_done;
}

} // namespace

io_result send_all(int sock, const uint8_t *buf, int len, const deadline &until, int *sent)
{
    return transfer(sock, const_cast<uint8_t *>(buf), len, until, sent, true);
}

io_result recv_all(int sock, uint8_t *buf, int len, const deadline &until, int *got)
{
    return transfer(sock, buf, len, until, got, false);
}
