// Helpers of the engine's tests: a fake clock, events as one line of text
// each, and the drive of one engine or of two joined back to back.
#ifndef TARVEX_SESSION_TEST_SUPPORT_H
#define TARVEX_SESSION_TEST_SUPPORT_H

#include <cstdint>
#include <string>
#include <vector>

#include <tarvex/session.hpp>

namespace sessiontest {

using Bytes = std::vector<std::uint8_t>;
namespace ts = tarvex::session;

// Milliseconds since the fake clock's start.
inline ts::time_point at_ms(long ms)
{
    return ts::time_point(std::chrono::milliseconds(ms));
}

// "response submit_sm seq=2 ESME_ROK user=7", "request deliver_sm seq=9
// token", "state open>bound_tx", "closed unbound: the peer unbound", ...
std::string describe(const ts::event &e);

// Pulls every event, as describe() writes them.
std::vector<std::string> drain(ts::engine &e);
// Takes all the engine wants to write.
Bytes take_output(ts::engine &e);

// The token of the last request_received pulled by drain_tokens.
struct pulled {
    std::vector<std::string> lines;
    std::vector<ts::token> tokens;
};
pulled drain_tokens(ts::engine &e);

// An engine made with `opt`, checked.
ts::engine make(const ts::options &opt);

// Two engines joined: what one writes, the other is fed.
struct link {
    ts::engine esme;
    ts::engine smsc;
    std::vector<std::string> esme_events;
    std::vector<std::string> smsc_events;
    std::vector<ts::token> smsc_tokens;
    std::vector<ts::token> esme_tokens;
    // Moves octets both ways until neither has any to write, pulling the
    // events of each side after each feed.
    void pump(ts::time_point now);
};
link make_link(ts::options esme, ts::options smsc);

Bytes cat(std::initializer_list<Bytes> parts);

} // namespace sessiontest

#endif
