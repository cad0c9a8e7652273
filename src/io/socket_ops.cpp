/*
 * Opens TCP sockets for both ends of a connection and turns socket addresses into text. An
 * outgoing connection takes an endpoint from resolve to start_connect, and connect_error gives the
 * outcome once the attempt has ended; open_listener does the whole listening side in one call. The
 * sockets come back non-blocking and belong to the caller. Errors of system calls travel in errno,
 * which is read or saved before any cleanup.
 */
#include "socket_ops.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "tarvex/io/loop.hpp"

namespace tarvex::io {

namespace {

tarvex::error system_error(const std::string &what)
{
    return tarvex::error(loop_system, what + ": " + std::strerror(errno));
}

} // namespace

result<std::vector<endpoint>> resolve(const std::string &host, std::uint16_t port)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    // Without a socket type the resolver could list an address once per type, and the same
    // endpoint would come back several times.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *list = nullptr;
    std::string service = std::to_string(port);
    int r = getaddrinfo(host.c_str(), service.c_str(), &hints, &list);
    if (r != 0)
        return tarvex::error(loop_address, "host " + host + ": " + gai_strerror(r));
    std::vector<endpoint> out;
    for (addrinfo *a = list; a; a = a->ai_next) {
        // The copy below must fit addr: an IPv4 address takes 16 octets and an IPv6 one 28, well
        // within it.
        if (a->ai_addrlen > sizeof(sockaddr_storage))
            continue;
        endpoint e;
        std::memcpy(&e.addr, a->ai_addr, a->ai_addrlen);
        e.len = a->ai_addrlen;
        out.push_back(e);
    }
    freeaddrinfo(list);
    if (out.empty())
        return tarvex::error(loop_address, "host " + host + ": no TCP address");
    return out;
}

int start_connect(const endpoint &to)
{
    int fd = ::socket(to.addr.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    int r;
    do
        r = ::connect(fd, reinterpret_cast<const sockaddr *>(&to.addr), to.len);
    while (r != 0 && errno == EINTR);
    // EINPROGRESS is the usual answer of a non-blocking connect, so it counts as started; an
    // immediate success returns the fd just the same.
    if (r != 0 && errno != EINPROGRESS) {
        // close may change errno, which the caller reads after -1.
        int e = errno;
        ::close(fd);
        errno = e;
        return -1;
    }
    return fd;
}

int connect_error(int fd)
{
    int err = 0;
    socklen_t len = sizeof err;
    // Reading SO_ERROR also clears it, so a second call could report 0: keep the first answer.
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0)
        return errno;
    return err;
}

result<int> open_listener(const std::string &address, std::uint16_t port, bool reuse_port,
                          int backlog)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    // AI_NUMERICHOST rules out a DNS lookup, so a host name is refused; with an empty address
    // AI_PASSIVE gives the wildcard address.
    hints.ai_flags = AI_PASSIVE | AI_NUMERICHOST;
    addrinfo *list = nullptr;
    std::string service = std::to_string(port);
    int r = getaddrinfo(address.empty() ? nullptr : address.c_str(), service.c_str(), &hints, &list);
    if (r != 0)
        return tarvex::error(loop_address, "listen address " + address + ": " + gai_strerror(r));
    int fd = ::socket(list->ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        freeaddrinfo(list);
        return system_error("socket");
    }
    int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (reuse_port && setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &one, sizeof one) != 0) {
        // The text is made first, since the cleanup may change errno.
        auto e = system_error("SO_REUSEPORT");
        freeaddrinfo(list);
        ::close(fd);
        return e;
    }
    if (::bind(fd, list->ai_addr, list->ai_addrlen) != 0) {
        auto e = system_error("listen on " + address_text(list->ai_addr));
        freeaddrinfo(list);
        ::close(fd);
        return e;
    }
    freeaddrinfo(list);
    if (::listen(fd, backlog) != 0) {
        auto e = system_error("listen");
        ::close(fd);
        return e;
    }
    return fd;
}

void set_nodelay(int fd)
{
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

std::string address_text(const sockaddr *sa)
{
    char host[INET6_ADDRSTRLEN] = "";
    if (sa->sa_family == AF_INET) {
        auto *in = reinterpret_cast<const sockaddr_in *>(sa);
        inet_ntop(AF_INET, &in->sin_addr, host, sizeof host);
        return std::string(host) + ":" + std::to_string(ntohs(in->sin_port));
    }
    // The brackets keep the port apart from the colons of the address.
    if (sa->sa_family == AF_INET6) {
        auto *in6 = reinterpret_cast<const sockaddr_in6 *>(sa);
        inet_ntop(AF_INET6, &in6->sin6_addr, host, sizeof host);
        return "[" + std::string(host) + "]:" + std::to_string(ntohs(in6->sin6_port));
    }
    return "?";
}

namespace {

std::string name_text(int fd, int (*name)(int, sockaddr *, socklen_t *))
{
    sockaddr_storage ss{};
    socklen_t len = sizeof ss;
    if (name(fd, reinterpret_cast<sockaddr *>(&ss), &len) != 0)
        return "?";
    return address_text(reinterpret_cast<sockaddr *>(&ss));
}

} // namespace

std::string peer_text(int fd)
{
    return name_text(fd, ::getpeername);
}

std::string local_text(int fd)
{
    return name_text(fd, ::getsockname);
}

// Tells which port the kernel chose for a socket bound to port 0. A result of 0 means that the
// call failed or the family is neither IPv4 nor IPv6.
std::uint16_t local_port(int fd)
{
    sockaddr_storage ss{};
    socklen_t len = sizeof ss;
    if (getsockname(fd, reinterpret_cast<sockaddr *>(&ss), &len) != 0)
        return 0;
    if (ss.ss_family == AF_INET)
        return ntohs(reinterpret_cast<sockaddr_in *>(&ss)->sin_port);
    if (ss.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<sockaddr_in6 *>(&ss)->sin6_port);
    return 0;
}

} // namespace tarvex::io
