// A scripted fake SMSC on 127.0.0.1: for each request that it reads it
// answers with exactly the bytes that a test gives (in segments, with
// pauses between them), or closes the connection. It serves one client
// connection, on a thread of the test, and stops by itself when the client
// closes, when the script says so, or after a bounded wait.
#ifndef TARVEX_TESTS_CLIENTS_FAKE_SMSC_H
#define TARVEX_TESTS_CLIENTS_FAKE_SMSC_H

#include <functional>
#include <map>
#include <thread>
#include <vector>

#include "support.h"

namespace clients {

struct Segment {
    int pause_ms; // before these bytes are written
    Bytes bytes;
};

struct Answer {
    std::vector<Segment> segments;
    bool close_after = false; // close the connection after the segments
};

// The answer to the request at `index` (0 for the bind).
using Script = std::function<Answer(const Bytes &request, int index)>;

// An SMSC that accepts everything: a bind_transmitter_resp with system_id
// "fake", a submit_sm_resp with message_id "1", an unbind_resp, each
// echoing the request's sequence_number; other requests are not answered.
Answer accept_all(const Bytes &request);
// accept_all but for the requests whose index is in `answers`.
Script accept_but(std::map<int, Answer> answers);
// One segment of bytes at once.
Answer reply(const Bytes &bytes);
// The 16-octet header alone.
Bytes header(uint32_t length, uint32_t id, uint32_t status, uint32_t sequence);

class FakeSmsc {
public:
    explicit FakeSmsc(Script script);
    ~FakeSmsc();
    FakeSmsc(const FakeSmsc &) = delete;
    FakeSmsc &operator=(const FakeSmsc &) = delete;

    int port() const { return port_; }
    // Waits for the session to end; the requests that it read, whole.
    const std::vector<Bytes> &requests();

private:
    void serve();

    Script script_;
    int listener_ = -1;
    int port_ = 0;
    std::vector<Bytes> requests_;
    std::thread thread_;
};

} // namespace clients

#endif
