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

#include <algorithm>
#include <bit>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

#include "codec_core.h"
#include "session_memory.h"
#include "session_table.h"
#include "view_decode.h"
#include "tarvex/session.hpp"

namespace tarvex::session::detail {

inline constexpr std::uint32_t nil = 0xFFFFFFFFu;
inline constexpr std::uint32_t max_sequence = 0x7FFFFFFFu;
// Requests outstanding at once beside the application's: enquire_link and
// unbind of the engine.
inline constexpr std::size_t internal_slots = 2;
// The most events one step makes: a PDU received (response, protocol_error,
// state_changed, bound, throttled, window_open, and the unbind that may
// follow), a time-out, an answer.
inline constexpr std::size_t step_events = 8;
// Room kept free at the end of the output, so that most records encode at
// the first try.
inline constexpr std::size_t encode_room = 4096;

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

// Events that hold views or octets of the input.
template <class E>
inline constexpr bool borrows_input =
    std::is_same_v<E, request_received> || std::is_same_v<E, response> ||
    std::is_same_v<E, late_response> || std::is_same_v<E, protocol_error>;

// What `make` returns, as a value that converts to it: emplaced into an
// event's slot, the conversion lets the compiler construct the event there
// (g++ does) instead of copying a made event in, as an event with a view is
// some 260 octets.
template <class Make> struct made {
    Make &make;
    operator decltype(make())() const noexcept { return make(); }
};
template <class Make> made<Make> made_by(Make &&make) noexcept { return {make}; }

static_assert(tarvex::pdu_type_count == pdu_count);

// The view of a PDU of the type at `place` (not pdu_count), decoded where
// it is made: in an event's slot. failed: 0, or the error number of a PDU
// that does not decode.
struct decoded {
    pdu_index place;
    std::span<const std::uint8_t> pdu;
    int &failed;
    operator pdu_view() const noexcept
    {
        return tarvex::detail::plain_decoders[place](pdu, failed);
    }
};

// The output and the events are in session_front, which the engine's
// inline calls reach.
struct session_impl : session_front {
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

    // --- requests of this side ---
    flat_array<outgoing> table;
    std::uint32_t mask = 0;
    std::uint32_t head = nil; // oldest live request
    std::uint32_t tail = nil;
    std::size_t live = 0;
    std::size_t in_window = 0;
    std::uint32_t next_seq = 1;
    // The cases that take a response off its plain path, in one word that
    // receive_response tests at once.
    struct response_cases {
        bool refused = false; // a send was refused since the window last opened
        bool bind_pending = false;
        bool unbinding = false; // unbind() called: draining, then unbind out
        bool spare = false;
        bool any() const noexcept
        {
            std::uint32_t word;
            std::memcpy(&word, this, sizeof word);
            return word != 0;
        }
    } cases;
    static_assert(sizeof(response_cases) == 4);
    bind_type binding = bind_type::transceiver;

    // --- the engine's own requests ---
    std::uint32_t enquire_seq = 0; // 0: none outstanding
    time_point enquire_deadline{};
    time_point timers_from = time_point::min();
    std::uint32_t unbind_seq = 0;
    time_point unbind_deadline{};

    // --- the state table's verdicts now ---
    // Bits by place in pdus.def, kept with the state (refresh_rules), so
    // that a send or a PDU received tests a bit instead of the table. The
    // PDUs that the table lets this side send in this state through send()
    // (not unbind, not a response), none while unbinding or closed; of all
    // PDUs, those that take a response, and those that count in the
    // window. Of the peer's: the requests that may come now, and the
    // responses (not outbind or alert_notification); of all the peer's
    // requests, the plain ones, for the application to answer (not a bind,
    // unbind or enquire_link, and answer_requests off).
    std::uint32_t sendable = 0;
    // Of those, the plain ones: requests in the window, not a bind.
    std::uint32_t plain_sendable = 0;
    std::uint32_t answered_kinds = 0;
    std::uint32_t windowed_kinds = 0;
    std::uint32_t requests_in = 0;
    std::uint32_t responses_in = 0;
    std::uint32_t plain_requests_in = 0;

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
    // The slot an empty ring decodes into for input at the page offset
    // decode_offset (see slot_to_decode); no offset is above 4095.
    std::uintptr_t decode_offset = ~std::uintptr_t{0};
    std::size_t decode_front = 0;
    event *decode_slot = nullptr; // &events[decode_front]
    event current{window_open{}}; // the close's events, made when pulled

    // --- the last call refused ---
    // Its error, until the public call that returns it takes it: the calls
    // of the hot path give a plain value (a sequence_number, true), so that
    // their success makes no result object to pass back and test.
    tarvex::error refusal;
    // Keeps `why` as the refusal and gives false (or 0).
    [[gnu::cold, gnu::noinline]] bool refuse(errc code, const char *why) noexcept;
    [[gnu::cold, gnu::noinline]] bool refuse(tarvex::error why) noexcept;

    // --- close ---
    state closed_from = state::open;
    close_reason why = close_reason::closed_here;
    char close_text[128] = {};
    std::string_view close_view;

    // events.cpp. Each step that makes events makes room for all it may
    // make first, so that it never stops half done for want of memory. The
    // slot of the event last pulled stays out of use.
    bool make_room(std::size_t n) noexcept
    {
        return ev_count + n + 1 <= events.capacity() || grow_events(n);
    }
    bool grow_events(std::size_t n) noexcept;
    template <class T> bool push(T &&e) noexcept
    {
        using E = std::decay_t<T>;
        if (!make_room(1))
            return false;
        next_slot().template emplace<E>(std::forward<T>(e));
        commit_slot<E>();
        return true;
    }
    // The same for the event that `make` returns, built in its slot.
    template <class E, class Make> bool push_made(Make make) noexcept
    {
        if (!make_room(1))
            return false;
        next_slot().template emplace<E>(made_by(make));
        commit_slot<E>();
        return true;
    }
    // The slot the next event takes, to build it in place after
    // make_room(), and the count of it once it is whole. An empty ring
    // starts again at its front, beside the slot still held, so that the
    // few slots in use stay in the cache.
    event &next_slot() noexcept
    {
        if (ev_count == 0)
            ev_head = current_in_ring && ev_head == 1 ? 1 : 0;
        return events[(ev_head + ev_count) & ev_mask];
    }
    // The slot a PDU of the peer is decoded into, in feed. An empty ring
    // may start at any slot, as a feed ends the event last pulled (see
    // next_event): one is taken whose low 12 address bits keep clear of
    // those of the input and of the engine's own state that each step
    // reads (the first hot_state octets of this object), since a load
    // whose address matches an earlier store's in those bits waits for
    // that store (4K aliasing), and the view's stores come between such
    // loads. Buffers of one size from one allocator often start at the
    // same place in their pages, and a program reads into the same buffer
    // again and again: the choice is kept for the input's page offset.
    static constexpr std::size_t hot_state = 0x240;
    static constexpr std::size_t input_span = 1024;
    event &slot_to_decode(std::span<const std::uint8_t> pdu) noexcept
    {
        if (ev_count != 0)
            return events[(ev_head + ev_count) & ev_mask];
        std::uintptr_t offset = reinterpret_cast<std::uintptr_t>(pdu.data()) & 4095;
        if (offset != decode_offset) [[unlikely]]
            choose_decode_front(pdu.data());
        ev_head = decode_front;
        current_in_ring = false;
        return *decode_slot;
    }
    void choose_decode_front(const std::uint8_t *in) noexcept;
    template <class E> void commit_slot() noexcept
    {
        ++ev_count;
        if constexpr (borrows_input<E>)
            borrowing = static_cast<std::int64_t>(ev_count);
    }
    // The next event where session_front::pull cannot give it: the
    // close's events; frees the ring's storage retired by a growth.
    const event *pull_rest() noexcept;

    // output.cpp: each writes one whole PDU at the end of the output, or
    // fails with no_memory and writes nothing.
    bool write_header(std::uint32_t id, command_status status, std::uint32_t seq) noexcept;
    bool write_empty_response(std::uint32_t id, command_status status, std::uint32_t seq) noexcept;
    // These leave the PDU uncommitted at out.end() and give its size.
    result<std::size_t> write_record(std::uint32_t id, const void *rec);
    // The encoder's quiet pass into the room kept free: what nearly every
    // record takes, without an error made; 0 when it refuses, and then
    // write_record encodes again (into more room) or says why. place: that
    // of `id` in pdus.def. Inline, as every record sent takes it.
    std::size_t encode_quiet(pdu_index place, std::uint32_t id, const void *rec) noexcept
    {
        // Every record opens with the header's four 32-bit fields.
        std::uint32_t named;
        std::memcpy(&named, static_cast<const char *>(rec) + offsetof(generic_nack_t, command_id),
                    sizeof named);
        std::uint8_t *p = out.free_room() >= encode_room ? out.end() : make_encode_room();
        if (!p || named != id || place >= pdu_count) [[unlikely]]
            return 0;
        std::size_t room = out.free_room();
        int len = 0;
        if (tarvex::quiet_packers[place](p, room > INT_MAX ? INT_MAX : static_cast<int>(room),
                                         &len, const_cast<void *>(rec)) != 0) [[unlikely]]
            return 0;
        return static_cast<std::size_t>(len);
    }
    // The room kept free at the end of the output, or null.
    std::uint8_t *make_encode_room() noexcept;
    result<std::size_t> write_cleared(std::uint32_t id, command_status status);

    // requests.cpp
    // The next sequence_number whose slot is free or late, and that slot;
    // false when the table must grow and no memory comes. Inline, as every
    // send takes one. Fewer than half the slots are held by requests
    // awaiting a response: a free or late slot is found within as many
    // steps as are held.
    bool seq_slot(std::uint32_t &seq, std::uint32_t &slot) noexcept
    {
        if ((live + internal_slots + 1) * 2 > table.capacity() && !grow_table())
            return false;
        for (;;) {
            std::uint32_t cand = next_seq;
            next_seq = cand == max_sequence ? 1 : cand + 1;
            std::uint32_t at = cand & mask;
            slot_kind k = table[at].kind;
            if (k == slot_kind::free || k == slot_kind::late) {
                seq = cand;
                slot = at;
                return true;
            }
        }
    }
    bool grow_table() noexcept;
    void link(std::uint32_t slot) noexcept
    {
        outgoing &o = table[slot];
        o.prev = tail;
        o.next = nil;
        if (tail != nil)
            table[tail].next = slot;
        else
            head = slot;
        tail = slot;
    }
    void unlink(std::uint32_t slot) noexcept
    {
        // Read once: the stores below could alias the slot.
        std::uint32_t prev = table[slot].prev;
        std::uint32_t next = table[slot].next;
        // Responses mostly come in the order of their requests: the one
        // answered is at the head.
        if (prev == nil) [[likely]]
            head = next;
        else
            table[prev].next = next;
        if (next != nil)
            table[next].prev = prev;
        else
            tail = prev;
    }
    // Takes a live request off the list and out of the counts.
    void end_live(std::uint32_t slot) noexcept
    {
        unlink(slot);
        --live;
        if (table[slot].windowed)
            --in_window;
    }
    // Whether a response of command_id `response` and sequence_number
    // `seq` answers the request in slot `o`, that of `seq` (a generic_nack
    // answers any).
    static bool answers(const outgoing &o, std::uint32_t seq, std::uint32_t response) noexcept
    {
        return o.kind != slot_kind::free && o.seq == seq &&
               (response == response_id(o.command_id) || response == GENERIC_NACK);
    }
    bool send_internal(std::uint32_t id, std::uint32_t &seq) noexcept;
    // After a request ended: the window's opening, the unbind that waited
    // for the last one. The test inline, as nearly always neither is due.
    void request_done() noexcept
    {
        if (cases.refused || cases.unbinding)
            window_or_unbind();
    }
    void window_or_unbind() noexcept;
    void throttle(const outgoing &o, command_status status) noexcept;

    // Requests of the peer awaiting the application's answer: slots reused
    // through a free list, each handed out with a new generation, so that a
    // token answered once, or of an earlier request in its slot, is
    // refused. False when no memory comes for a new slot.
    bool take_token(std::uint32_t seq, std::uint32_t id, token &t) noexcept
    {
        std::uint32_t slot = free_token;
        if (slot != nil) {
            free_token = tokens[slot].next_free;
        } else {
            if (!tokens.reserve(mem, tokens_used + 1, tokens_used))
                return false;
            slot = static_cast<std::uint32_t>(tokens_used++);
        }
        // Kept in a local: the store to tokens[] could alias the member.
        std::uint32_t g = generation + 1;
        g += g == 0;
        generation = g;
        tokens[slot] = {seq, id, g, nil};
        ++backlog;
        // One 8-octet store: the token is read back whole (passed by
        // value to answer()), and a load that spans two stores waits for
        // both to reach the cache instead of taking their data.
        static_assert(sizeof(token) == 8 && offsetof(token, generation) == 4);
        std::uint64_t whole = std::endian::native == std::endian::little
                                  ? slot | std::uint64_t{g} << 32
                                  : std::uint64_t{slot} << 32 | g;
        t = std::bit_cast<token>(whole);
        return true;
    }
    incoming *token_entry(token t) noexcept
    {
        if (t.generation == 0 || t.slot >= tokens_used ||
            tokens[t.slot].generation != t.generation)
            return nullptr;
        return &tokens[t.slot];
    }
    void drop_token(token t) noexcept
    {
        tokens[t.slot].generation = 0;
        tokens[t.slot].next_free = free_token;
        free_token = t.slot;
        --backlog;
    }

    // receive.cpp: what each PDU of the peer does. The bits kept with the
    // state pass the requests and responses that may come now straight to
    // their step, inline in feed; receive_ruled takes every other case by
    // the table.
    void receive(std::span<const std::uint8_t> p) noexcept;
    // `c`: the table's verdict on the request.
    void receive_request(std::span<const std::uint8_t> p, pdu_index ix, std::uint32_t id,
                         cell c) noexcept;
    [[gnu::noinline]] void receive_other_request(std::span<const std::uint8_t> p, pdu_index ix,
                                                 std::uint32_t id, cell c) noexcept;
    request_received *decode_request(std::span<const std::uint8_t> p, pdu_index ix,
                                     std::uint32_t id, std::uint32_t seq, cell c) noexcept;
    void receive_response(std::span<const std::uint8_t> p, pdu_index ix,
                          std::uint32_t id) noexcept;
    // The steps of a response that is not plain (see receive_response).
    [[gnu::noinline]] void response_rest(const outgoing &o, const response &r,
                                         int failed) noexcept;
    [[gnu::noinline]] void receive_ruled(std::span<const std::uint8_t> p, pdu_index ix,
                                         std::uint32_t id) noexcept;
    void unframable(std::span<const std::uint8_t> head, std::string_view reason) noexcept;

    // state.cpp
    void set_state(state to) noexcept;
    void refresh_rules() noexcept;
    void close_with(close_reason r, std::string_view text) noexcept;
    // Whether a timer may be due at `now`: the cheap test before the run.
    bool timer_due() const noexcept
    {
        return (head != nil && table[head].deadline <= now) ||
               (enquire_seq != 0 && enquire_deadline <= now) ||
               (enquire_seq == 0 && opt.enquire_link_idle > duration::zero() &&
                now - last_rx >= opt.enquire_link_idle) ||
               (paused && pause_until <= now) || cases.unbinding;
    }
    // No timer is due before timers_from: feed tests that alone, and
    // timer_due only after it. A bound kept low: each step that starts a
    // timer lowers it (timer_at), and settle_timers makes it exact after
    // the timers are looked at.
    void timer_at(time_point t) noexcept
    {
        if (t < timers_from)
            timers_from = t;
    }
    void settle_timers() noexcept;
    // When the idle enquire_link is due (no enquire_link outstanding).
    time_point idle_due() const noexcept;
    void run_timers() noexcept;
    void start_unbind() noexcept;
    void out_of_memory() noexcept;
    void answered_request(std::uint32_t id, command_status status) noexcept;
};

result<void> fail(errc code, const char *text);

// The engine's inside, from the front that the engine holds.
inline session_impl &inside(session_front *f) noexcept { return static_cast<session_impl &>(*f); }

} // namespace tarvex::session::detail

#endif
