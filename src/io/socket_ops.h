// The socket calls of the loop: resolving, connecting and listening
// without blocking (name resolution aside), and addresses as text.
#ifndef TARVEX_IO_SOCKET_OPS_H
#define TARVEX_IO_SOCKET_OPS_H

#include <sys/socket.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tarvex/result.hpp"

namespace tarvex::io {

struct endpoint {
    sockaddr_storage addr{};
    socklen_t len = 0;
};

// The addresses of host:port, in the resolver's order.
result<std::vector<endpoint>> resolve(const std::string &host, std::uint16_t port);
// A non-blocking socket connecting to `to`: the fd, or -1 with errno set.
int start_connect(const endpoint &to);
// The outcome of a non-blocking connect (SO_ERROR): 0 or an errno.
int connect_error(int fd);
// A non-blocking listening socket.
result<int> open_listener(const std::string &address, std::uint16_t port, bool reuse_port,
                          int backlog);
// TCP_NODELAY: a PDU goes out when written, not after the peer's ACK.
void set_nodelay(int fd);
// "127.0.0.1:2775", "[::1]:2775".
std::string address_text(const sockaddr *sa);
std::string peer_text(int fd);
std::string local_text(int fd);
std::uint16_t local_port(int fd);

} // namespace tarvex::io

#endif
