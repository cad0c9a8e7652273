// Plain TCP: send with MSG_NOSIGNAL, so that a peer that went away is an
// error and not a signal.
#include <sys/socket.h>

#include <cerrno>
#include <cstring>

#include "transport.h"

namespace tarvex::io {

namespace {

// Passes octets straight between the caller and the socket and holds none itself, hence the
// constant answers of flush and the pending methods. It never closes fd_, which must stay open
// while this object is in use.
class plain_transport final : public transport {
  public:
    explicit plain_transport(int fd) : fd_(fd) {}

    io_outcome handshake() override { return {io_status::ok}; }

    io_outcome read(std::span<std::uint8_t> into) override
    {
        io_outcome o = recv_some(fd_, into, errno_);
        return o.status == io_status::error ? fail("read") : o;
    }

    io_outcome write(std::span<const std::uint8_t> from) override
    {
        io_outcome o = send_some(fd_, from, errno_);
        return o.status == io_status::error ? fail("write") : o;
    }

    io_outcome flush() override { return {io_status::ok}; }
    bool pending_write() const override { return false; }
    bool pending_read() const override { return false; }
    bool handshake_wants_write() const override { return false; }
    // Ends only the sending side: the peer reads the end of the stream, while octets it still
    // sends can be read here.
    void close_notify() override { ::shutdown(fd_, SHUT_WR); }
    const std::string &error_text() const override { return text_; }
    int error_errno() const override { return errno_; }
    std::string version() const override { return {}; }

  private:
    // Relies on errno_, which socket_call sets only on an error; after again or eof it keeps its
    // former value.
    io_outcome fail(const char *what)
    {
        text_ = std::string(what) + ": " + std::strerror(errno_);
        return {io_status::error};
    }

    int fd_;
    int errno_ = 0;
    std::string text_;
};

} // namespace

namespace {

// Repeats `call` while it is interrupted; a count of 0 is the end of the
// stream for a read.
template <class Call> io_outcome socket_call(Call call, bool zero_is_eof, int &err)
{
    // For example, a recv interrupted once and then giving 120 octets returns ok with 120, while
    // EAGAIN returns again and leaves err alone.
    for (;;) {
        ssize_t n = call();
        // A recv into an empty span gives 0 as well and would pass for eof, so callers must offer
        // room.
        if (n > 0 || (n == 0 && !zero_is_eof))
            return {io_status::ok, static_cast<std::size_t>(n)};
        if (n == 0)
            return {io_status::eof};
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return {io_status::again};
        err = errno;
        return {io_status::error};
    }
}

} // namespace

io_outcome recv_some(int fd, std::span<std::uint8_t> into, int &err)
{
    return socket_call([&] { return ::recv(fd, into.data(), into.size(), 0); }, true, err);
}

io_outcome send_some(int fd, std::span<const std::uint8_t> from, int &err)
{
    return socket_call([&] { return ::send(fd, from.data(), from.size(), MSG_NOSIGNAL); }, false,
                       err);
}

std::unique_ptr<transport> make_plain_transport(int fd)
{
    return std::make_unique<plain_transport>(fd);
}

} // namespace tarvex::io
