// The loop's record of one connection and one listener. Private to the
// loop's sources.
#ifndef TARVEX_IO_CONNECTION_H
#define TARVEX_IO_CONNECTION_H

#include <memory>
#include <string>
#include <vector>

#include "output_buffer.h"
#include "socket_ops.h"
#include "tarvex/io/backoff.hpp"
#include "tarvex/io/loop.hpp"
#include "transport.h"

namespace tarvex::io {

enum class phase {
    waiting,     // a client before its (next) connect
    connecting,  // TCP connect under way
    handshaking, // TLS handshake under way
    open,        // the handler runs
    closing,     // the handler is done: the output is written out, then closed
    dead,        // removed at the end of the loop's round
};

struct connection {
    connection(conn_id i, bool is_client, std::unique_ptr<connection_handler> handler,
               std::size_t limit, const reconnect_options &ro)
        : id(i), client(is_client), h(std::move(handler)), out(limit), output_limit(limit),
          retry(ro)
    {
    }

    conn_id id;
    bool client;
    std::unique_ptr<connection_handler> h;
    phase ph = phase::waiting;
    int fd = -1;
    std::unique_ptr<transport> tr;
    output_buffer out;
    std::size_t output_limit;
    link_info link;

    // A client's target, its addresses and its back-off.
    client_options options;
    tls_context_ptr tls;
    std::vector<endpoint> addrs;
    std::size_t next_addr = 0;
    backoff retry;
    int last_connect_errno = 0;

    time_point wait_until = no_deadline;       // the next connect
    time_point connect_deadline = no_deadline; // connect and handshake
    time_point drain_deadline = no_deadline;   // a shutdown asked for
    time_point armed = no_deadline;            // its entry in the loop's timers
    bool shutdown_asked = false;
    bool dirty = false;
    std::uint32_t events = 0; // the epoll interest registered
};

struct listener {
    listener_id id;
    int fd;
    server_options options;
    handler_factory factory;
    tls_context_ptr tls;
};

} // namespace tarvex::io

#endif
