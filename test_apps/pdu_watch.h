// What the clients know of the SMSC's stream beyond the engine's events:
// how much of the PDU in progress has come (for the line of a wait that ran
// out, or of a connection closed within a PDU), and the octets of the last
// whole PDU (the engine answers the unbind_resp of its own unbind with no
// event that holds it). The engine frames the stream; the watch only
// splits each arrival where a PDU ends, with tarvex::frame, so that the
// engine takes one PDU at a time and its events are those of that PDU.
#ifndef TARVEX_CLIENTS_PDU_WATCH_H
#define TARVEX_CLIENTS_PDU_WATCH_H

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

class pdu_watch {
public:
    // A PDU above `max_pdu` octets is never whole: the engine refuses it.
    explicit pdu_watch(size_t max_pdu) : max_pdu_(max_pdu) {}

    // The first octets of `in` that belong to the PDU in progress (all of
    // them, once the stream cannot be framed), taken into the watch.
    std::span<const uint8_t> take(std::span<const uint8_t> in);

    // Octets of the PDU in progress that have come, and its command_length
    // (0 while fewer than 4 octets are in).
    size_t got() const { return current_.size(); }
    uint32_t announced() const { return announced_; }
    // The last PDU that came whole; empty before the first.
    std::span<const uint8_t> last() const { return last_; }

private:
    size_t max_pdu_;
    bool unframable_ = false;
    uint32_t announced_ = 0;
    std::vector<uint8_t> current_;
    std::vector<uint8_t> last_;
};

#endif
