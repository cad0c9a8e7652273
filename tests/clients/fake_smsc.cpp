/*
 * Plays the server side of one SMPP session over a loopback socket, so that a test can dictate the
 * octets a client receives. The constructor opens the listener and starts a thread, which accepts
 * one connection and then alternates between reading a whole PDU and writing the script's answer
 * to it. The PDUs read gather in a vector that the thread alone fills; requests() joins the thread
 * before handing it out, which is why no lock is needed. Call it after the client has been
 * started, since it blocks until the session ends.
 */
#include "fake_smsc.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "tarvex/frame.hpp"

namespace clients {

namespace {

// No wait of the fake lasts longer than this: a client that neither
// connects nor sends ends the session.
constexpr int wait_ms = 10000;
// Requests of the clients are small; anything larger is not an SMPP
// request of theirs.
constexpr uint32_t max_request = 4096;

// Most significant octet first, as SMPP sends integers: 0x15 becomes 00 00 00 15.
void put32(Bytes &b, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        b.push_back(static_cast<uint8_t>(v >> shift));
}

// Reads exactly `n` octets, each wait bounded. False when the client
// closed, failed or went quiet.
bool read_exact(int fd, uint8_t *p, size_t n)
{
    while (n > 0) {
        struct pollfd pfd = {fd, POLLIN, 0};
        if (poll(&pfd, 1, wait_ms) != 1)
            return false;
        ssize_t got = recv(fd, p, n, 0);
        if (got < 0 && errno == EINTR)
            continue;
        // Zero means that the peer closed, which is a failure here because octets are still owed.
        if (got <= 0)
            return false;
        p += got;
        n -= static_cast<size_t>(got);
    }
    return true;
}

bool write_all(int fd, const Bytes &b)
{
    size_t sent = 0;
    while (sent < b.size()) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error; otherwise SIGPIPE could
        // end the whole test process.
        ssize_t n = send(fd, b.data() + sent, b.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        sent += static_cast<size_t>(n);
    }
    return true;
}

} // namespace

Bytes header(uint32_t length, uint32_t id, uint32_t status, uint32_t sequence)
{
    Bytes b;
    put32(b, length);
    put32(b, id);
    put32(b, status);
    put32(b, sequence);
    return b;
}

Answer reply(const Bytes &bytes)
{
    return Answer{{Segment{0, bytes}}, false};
}

Answer accept_all(const Bytes &request)
{
    uint32_t id = be32(request, 4);
    uint32_t seq = be32(request, 12);
    Bytes b;
    switch (id) {
    case 0x00000002: // bind_transmitter: bind_transmitter_resp, system_id "fake"
        // The length counts the header too: 16 + 5 octets of "fake" with its NUL = 0x15.
        b = header(0x15, 0x80000002, 0, seq);
        b.insert(b.end(), {'f', 'a', 'k', 'e', 0x00});
        break;
    case 0x00000004: // submit_sm: submit_sm_resp, message_id "1"
        b = header(0x12, 0x80000004, 0, seq);
        b.insert(b.end(), {'1', 0x00});
        break;
    case 0x00000006: // unbind: unbind_resp
        b = header(0x10, 0x80000006, 0, seq);
        break;
    default:
        // No segments and no close: the session stays open and serve() reads the next request.
        return Answer{};
    }
    return reply(b);
}

Script accept_but(std::map<int, Answer> answers)
{
    // The map is captured by value because the script runs later, on the fake's thread.
    return [answers](const Bytes &request, int index) {
        auto it = answers.find(index);
        return it != answers.end() ? it->second : accept_all(request);
    };
}

FakeSmsc::FakeSmsc(Script script) : script_(std::move(script))
{
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    struct sockaddr_in addr;
    std::memset(&addr, 0, sizeof addr);
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free one; getsockname() below reads it back. On failure port_
    // stays 0 and no thread starts.
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 ||
        listen(listener_, 1) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr *>(&addr), &len) != 0)
        return;
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { serve(); });
}

FakeSmsc::~FakeSmsc()
{
    if (thread_.joinable())
        thread_.join();
    if (listener_ >= 0)
        close(listener_);
}

const std::vector<Bytes> &FakeSmsc::requests()
{
    if (thread_.joinable())
        thread_.join();
    return requests_;
}

void FakeSmsc::serve()
{
    struct pollfd pfd = {listener_, POLLIN, 0};
    if (poll(&pfd, 1, wait_ms) != 1)
        return;
    int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0)
        return;
    // Every PDU read takes an index, so a client's enquire_link_resp shifts the indexes of the
    // requests after it.
    for (int index = 0;; ++index) {
        Bytes req(4);
        if (!read_exact(fd, req.data(), 4))
            break;
        // Four octets suffice to judge command_length, before it sizes the buffer and enters the
        // subtraction below.
        tarvex::frame_result f = tarvex::frame(req, max_request);
        if (f.status == tarvex::frame_status::unframable)
            break;
        const uint32_t length = f.command_length;
        req.resize(length);
        if (!read_exact(fd, req.data() + 4, length - 4))
            break;
        // Stored before the script runs, so a request that gets no answer is still recorded.
        requests_.push_back(req);
        Answer a = script_(req, index);
        bool ok = true;
        for (const auto &s : a.segments) {
            if (s.pause_ms > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(s.pause_ms));
            ok = ok && write_all(fd, s.bytes);
        }
        if (!ok || a.close_after)
            break;
    }
    close(fd);
}

} // namespace clients
