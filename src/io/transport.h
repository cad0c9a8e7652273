// How a connection moves octets: plain TCP, or TLS over it. The loop talks
// to a transport only; neither knows SMPP.
#ifndef TARVEX_IO_TRANSPORT_H
#define TARVEX_IO_TRANSPORT_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "tarvex/io/options.hpp"
#include "tarvex/result.hpp"

namespace tarvex::io {

enum class io_status {
    ok,    // n octets moved (handshake: done)
    again, // nothing now: wait for the socket
    eof,   // the peer closed
    error, // error_text() says why
};

struct io_outcome {
    io_status status;
    std::size_t n = 0;
};

class transport {
  public:
    virtual ~transport() = default;
    // Drives the TLS handshake; plain TCP is done at once.
    virtual io_outcome handshake() = 0;
    virtual io_outcome read(std::span<std::uint8_t> into) = 0;
    virtual io_outcome write(std::span<const std::uint8_t> from) = 0;
    // Writes what the transport itself holds (TLS records); ok when none
    // is left.
    virtual io_outcome flush() = 0;
    // Octets of its own still to write: wait for the socket to be writable.
    virtual bool pending_write() const = 0;
    // Input decoded and held: read again without waiting for the socket.
    virtual bool pending_read() const = 0;
    virtual bool handshake_wants_write() const = 0;
    // Ends the stream properly, as far as it goes without waiting.
    virtual void close_notify() = 0;
    virtual const std::string &error_text() const = 0;
    virtual int error_errno() const = 0;
    virtual std::string version() const = 0;
};

std::unique_ptr<transport> make_plain_transport(int fd);

// One recv or send on a non-blocking socket, EINTR retried, without
// SIGPIPE: ok with the octets moved, again, eof (recv), or error with the
// errno in `err`.
io_outcome recv_some(int fd, std::span<std::uint8_t> into, int &err);
io_outcome send_some(int fd, std::span<const std::uint8_t> from, int &err);

// A TLS setup shared by the connections of one client or listener.
class tls_context;
using tls_context_ptr = std::shared_ptr<tls_context>;

result<tls_context_ptr> make_client_tls(const tls_client_options &options);
result<tls_context_ptr> make_server_tls(const tls_server_options &options);
// host: the name connected to, checked against the certificate unless the
// options name another.
result<std::unique_ptr<transport>> make_tls_transport(int fd, const tls_context_ptr &ctx,
                                                      const std::string &host);

} // namespace tarvex::io

#endif
