// The engine's inside. Two machines share it, as the design has them: the
// input (the framer's piece of a PDU and what each PDU does to the state)
// and the requests outstanding with their deadlines.
//
// Requests of this side live in a flat table indexed by sequence_number
// (its low bits): a response finds its request in one step. The live ones
// are linked in the order they were sent, which is also the order of their
// deadlines (one time-out for all, and time never goes back), so the first
// is the next to time out. A request that timed out stays in its slot,
// marked late, until its slot is wanted again: its late response still
// finds it.
#ifndef TARVEX_SESSION_IMPL_H
#define TARVEX_SESSION_IMPL_H

#include <cstddef>
#include <cstdint>
#include <optional>

#include "session_memory.h"
#include "session_table.h"
#include "tarvex/session.hpp"

namespace tarvex::session::detail {

inline constexpr std::uint32_t nil = 0xFFFFFFFFu;
inline constexpr std::uint32_t max_sequence = 0x7FFFFFFFu;

enum class slot_kind : std::uint8_t {
    free,
    live,     // a request of the application awaiting its response
    late,     // timed out; kept for its late response
    internal, // the engine's own enquire_link or unbind
};

struct outgoing {
    std::uint32_t seq;
    std::uint32_t command_id;
    std::uint64_t user;
    time_point deadline;
    std::uint32_t prev;
    std::uint32_t next;
    slot_kind kind;
    bool windowed; // counts in the window (every request but enquire_link)
};

// A request of the peer awaiting the application's answer.
struct incoming {
    std::uint32_t seq;
    std::uint32_t command_id;
    std::uint32_t generation; // 0 while the slot is free
    std::uint32_t next_free;
};

// What the closing sequence of events has left to give: they are made as
// they are pulled, from the table, so that a close needs no memory.
enum class close_step : std::uint8_t { none, state_change, unanswered, closed, done };

struct session_impl {
    options opt;
    memory mem;
    state st = state::open;

    // --- input ---
    // The PDU that came in pieces: two buffers that take turns, so that the
    // one completed at the start of a feed stays valid while the next piece
    // starts in the other.
    flat_array<std::uint8_t> piece[2];
    std::size_t piece_len = 0; // octets of the PDU in piece[piece_at]
    int piece_at = 0;
    time_point now{};
    time_point last_rx{};

    // --- output ---
    byte_queue out;

    // --- requests of this side ---
    flat_array<outgoing> table;
    std::uint32_t mask = 0;
    std::uint32_t head = nil; // oldest live request
    std::uint32_t tail = nil;
    std::size_t live = 0;
    std::size_t in_window = 0;
    std::uint32_t next_seq = 1;
    bool refused = false;   // a send was refused since the window last opened
    bool bind_pending = false;
    bind_type binding = bind_type::transceiver;

    // --- the engine's own requests ---
    std::uint32_t enquire_seq = 0; // 0: none outstanding
    time_point enquire_deadline{};
    bool unbinding = false; // unbind() called: draining, then unbind out
    std::uint32_t unbind_seq = 0;
    time_point unbind_deadline{};

    // --- throttling ---
    bool paused = false;
    time_point pause_until{};
    duration pause_next{};

    // --- requests of the peer ---
    flat_array<incoming> tokens;
    std::size_t tokens_used = 0; // slots ever handed out
    std::uint32_t free_token = nil;
    std::size_t backlog = 0;
    std::uint32_t generation = 0;
    std::uint32_t bind_token = 0; // generation of the SMSC's unanswered bind
    char peer_system_id[17] = {};

    // --- events ---
    flat_array<event> events;
    std::size_t ev_head = 0;
    std::size_t ev_count = 0;
    event current{window_open{}};
    // Queued events that borrow octets of the last feed.
    std::size_t borrowing = 0;

    // --- close ---
    close_step closing = close_step::none;
    state closed_from = state::open;
    close_reason why = close_reason::closed_here;
    char close_text[128] = {};
    std::string_view close_view;

    // events.cpp
    bool push(const event &e) noexcept;
    const event *pull() noexcept;

    // output.cpp: each writes one whole PDU at the end of the output, or
    // fails with no_memory and writes nothing.
    bool write_header(std::uint32_t id, command_status status, std::uint32_t seq) noexcept;
    bool write_empty_response(std::uint32_t id, command_status status, std::uint32_t seq) noexcept;
    // These two leave the PDU uncommitted at out.end() and give its size.
    result<std::size_t> write_record(std::uint32_t id, const void *rec);
    result<std::size_t> write_cleared(std::uint32_t id, command_status status);

    // requests.cpp
    bool seq_slot(std::uint32_t &seq, std::uint32_t &slot) noexcept;
    void link(std::uint32_t slot) noexcept;
    void unlink(std::uint32_t slot) noexcept;
    // Takes a live request off the list and out of the counts.
    void end_live(std::uint32_t slot) noexcept;
    std::optional<std::uint32_t> find(std::uint32_t seq, std::uint32_t response) const noexcept;
    bool send_internal(std::uint32_t id, std::uint32_t &seq) noexcept;
    void request_done() noexcept;
    void throttle(const outgoing &o, command_status status) noexcept;

    // tokens.cpp
    std::optional<token> take_token(std::uint32_t seq, std::uint32_t id) noexcept;
    incoming *token_entry(token t) noexcept;
    void drop_token(token t) noexcept;

    // receive.cpp
    void receive(std::span<const std::uint8_t> pdu) noexcept;
    void unframable(std::span<const std::uint8_t> head, std::string_view reason) noexcept;

    // state.cpp
    void set_state(state to) noexcept;
    void close_with(close_reason r, std::string_view text) noexcept;
    void run_timers() noexcept;
    void start_unbind() noexcept;
    void out_of_memory() noexcept;
    void answered_request(std::uint32_t id, command_status status) noexcept;
};

result<void> fail(errc code, const char *text);

} // namespace tarvex::session::detail

#endif
