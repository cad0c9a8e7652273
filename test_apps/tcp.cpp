#include "tcp.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "exchange_io.h"

namespace {

// The IPv4 address of `host`, or false after the line that names it and
// the resolver's reason.
bool look_up(const std::string &host, struct in_addr *found)
{
    struct addrinfo hints;
    std::memset(&hints, 0, sizeof hints);
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    struct addrinfo *list = nullptr;
    int rc = getaddrinfo(host.c_str(), nullptr, &hints, &list);
    if (rc != 0 || !list) {
        printf("Error in getaddrinfo(): host \"%s\" does not resolve: %s\n", host.c_str(),
               rc == EAI_SYSTEM ? std::strerror(errno) : gai_strerror(rc));
        if (list)
            freeaddrinfo(list);
        return false;
    }
    *found = reinterpret_cast<struct sockaddr_in *>(list->ai_addr)->sin_addr;
    freeaddrinfo(list);
    return true;
}

} // namespace

int do_tcp_connect(const tcp_settings &settings, int *s)
{
    const char *host = settings.host.c_str();
    int opt = 1;
    struct sockaddr_in addr;
    struct in_addr peer;

    *s = socket(AF_INET, SOCK_STREAM, 0);
    if (*s == -1) {
        printf("Error in socket(): %s\n", std::strerror(errno));
        return -1;
    }
    if (setsockopt(*s, SOL_SOCKET, SO_REUSEADDR, &opt, sizeof opt) == -1) {
        printf("Error in setsockopt(): %s\n", std::strerror(errno));
        return -1;
    }
    if (!settings.src_addr.empty()) {
        std::memset(&addr, 0, sizeof addr);
        addr.sin_family = AF_INET;
        addr.sin_port = htons(settings.src_port);
        inet_pton(AF_INET, settings.src_addr.c_str(), &addr.sin_addr); // checked when read
        if (bind(*s, reinterpret_cast<struct sockaddr *>(&addr), sizeof addr) < 0) {
            printf("Error in bind(%s:%u): %s\n", settings.src_addr.c_str(), settings.src_port,
                   std::strerror(errno));
            return -1;
        }
    }

    if (!look_up(settings.host, &peer))
        return -1;
    std::memset(&addr, 0, sizeof addr);
    addr.sin_family = AF_INET;
    addr.sin_port = htons(settings.port);
    addr.sin_addr = peer;
    // Non-blocking from here on: the connect and every later transfer wait
    // in poll, bounded by the session's time-out.
    int flags = fcntl(*s, F_GETFL);
    if (flags == -1 || fcntl(*s, F_SETFL, flags | O_NONBLOCK) == -1) {
        printf("Error in fcntl(O_NONBLOCK): %s\n", std::strerror(errno));
        return -1;
    }
    int err = 0;
    int rc = connect(*s, reinterpret_cast<struct sockaddr *>(&addr), sizeof addr);
    if (rc != 0)
        err = errno;
    if (rc != 0 && err == EINPROGRESS) {
        if (wait_for(*s, POLLOUT, deadline(session_timeout_s)) == io_timed_out) {
            printf("Error in connect(%s:%u): no answer within %g s\n", host, settings.port,
                   session_timeout_s);
            return -1;
        }
        socklen_t len = sizeof err;
        if (getsockopt(*s, SOL_SOCKET, SO_ERROR, &err, &len) != 0)
            err = errno;
        rc = err == 0 ? 0 : -1;
    }
    if (rc != 0) {
        printf("Error in connect(%s:%u): %s\n", host, settings.port, std::strerror(err));
        return -1;
    }
    return 0;
}

int do_tcp_close(int sock_tcp)
{
    close(sock_tcp);
    return 0;
}
