#include "tcp.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "config_attr.h"
#include "exchange_io.h"

int do_tcp_connect(xmlNodePtr p, int *s)
{
    char host[256];
    char src_addr[256];
    int opt = 1;
    struct sockaddr_in addr;
    struct hostent he;
    struct hostent *found = nullptr;
    char work[1024];
    int lookup_error = 0;
    struct in_addr peer;

    attr_text(p, "host", host, sizeof host);
    int port = attr_int(p, "port");
    attr_text(p, "src_addr", src_addr, sizeof src_addr);
    int src_port = attr_int(p, "src_port");

    *s = socket(AF_INET, SOCK_STREAM, 0);
    if (*s == -1) {
        puts("Error in socket()");
        return -1;
    }
    if (setsockopt(*s, SOL_SOCKET, SO_REUSEADDR, &opt, sizeof opt) == -1) {
        puts("Error in setsockopt().");
        return -1;
    }
    if (src_addr[0] != '\0') {
        std::memset(&addr, 0, sizeof addr);
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<uint16_t>(src_port));
        addr.sin_addr.s_addr = inet_addr(src_addr);
        if (bind(*s, reinterpret_cast<struct sockaddr *>(&addr), sizeof addr) < 0) {
            puts("Error in bind().");
            return -1;
        }
    }

    std::memset(&he, 0, sizeof he);
    std::memset(work, 0, sizeof work);
    if (gethostbyname_r(host, &he, work, sizeof work, &found, &lookup_error) != 0 || !found ||
        found->h_addrtype != AF_INET || found->h_length != sizeof peer || !found->h_addr_list[0]) {
        puts("Error in gethostbyname_r().");
        return -1;
    }
    std::memcpy(&peer, found->h_addr_list[0], sizeof peer);

    std::memset(&addr, 0, sizeof addr);
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr = peer;
    // Non-blocking from here on: the connect and every later transfer wait
    // in poll, bounded by the session's time-out.
    int flags = fcntl(*s, F_GETFL);
    if (flags == -1 || fcntl(*s, F_SETFL, flags | O_NONBLOCK) == -1) {
        puts("Error in fcntl(O_NONBLOCK).");
        return -1;
    }
    int rc = connect(*s, reinterpret_cast<struct sockaddr *>(&addr), sizeof addr);
    if (rc != 0 && errno == EINPROGRESS) {
        if (wait_for(*s, POLLOUT, deadline(session_timeout_s)) == io_timed_out) {
            printf("Error in connect(%s:%d): no answer within %d s\n", host, port,
                   session_timeout_s);
            return -1;
        }
        int err = 0;
        socklen_t len = sizeof err;
        rc = getsockopt(*s, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0 ? 0 : -1;
    }
    if (rc != 0) {
        printf("Error in connect(%s:%d)\n", host, port);
        return -1;
    }
    return 0;
}

int timeout_attr(xmlNodePtr p)
{
    long seconds = attr_long(p, "timeout");
    if (seconds < 1)
        return default_timeout_s;
    return seconds < max_timeout_s ? static_cast<int>(seconds) : max_timeout_s;
}

int do_tcp_close(int sock_tcp)
{
    close(sock_tcp);
    return 0;
}
