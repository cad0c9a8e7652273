#include "exchange_io.h"

#include <sys/socket.h>
#include <sys/types.h>

#include <cerrno>

const char trace_separator[] = "-----------------------------------------------------------";

int send_all(int sock, const uint8_t *buf, int len)
{
    int sent = 0;
    while (sent < len) {
        ssize_t n = send(sock, buf + sent, static_cast<size_t>(len - sent), MSG_NOSIGNAL);
        if (n > 0)
            sent += static_cast<int>(n);
        else if (n < 0 && errno == EINTR)
            continue;
        else
            return -1;
    }
    return 0;
}

int peek_length(int sock, uint8_t head[4])
{
    // MSG_WAITALL makes the peek wait until all four octets are there; it
    // comes back short only when the stream has ended or a signal cut the
    // wait. A short count that does not grow on the next try is the end.
    ssize_t last = 0;
    for (;;) {
        ssize_t n = recv(sock, head, 4, MSG_PEEK | MSG_WAITALL);
        if (n == 4)
            return 0;
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0 || n == last)
            return -1;
        last = n;
    }
}

int recv_all(int sock, uint8_t *buf, int len)
{
    int got = 0;
    while (got < len) {
        ssize_t n = recv(sock, buf + got, static_cast<size_t>(len - got), 0);
        if (n > 0)
            got += static_cast<int>(n);
        else if (n < 0 && errno == EINTR)
            continue;
        else
            return -1;
    }
    return 0;
}
