// The SMPP session engine: one session of either side (ESME or SMSC) as a
// state machine that owns no socket, reads no clock and starts no thread.
// Octets from the peer go in through feed(), with the time; the octets to
// send come out of to_write() and are marked sent with written(); what
// happened comes out of next_event(), one event at a time, pulled by the
// caller (the engine calls nothing back). next_deadline() says when the
// engine wants advance() called with the time, at the latest.
//
// What the engine does itself: framing (one PDU at a time, in order, viewed
// in place while it lies whole in the octets given to feed); the states of
// SMPP v3.4 and which PDUs may travel in each (def_frame/session_states.def):
// a request that may not come in a state is answered with the status the
// table gives, a PDU that never travels that way with generic_nack;
// sequence numbers from 1 to 0x7FFFFFFF, wrapping to 1 and skipping numbers
// still outstanding; the send window; matching each response or
// generic_nack to its request by command_id and sequence_number; time-outs,
// with a late response still reported with its request; enquire_link after
// an idle time and the link's end when its answer does not come; the
// answers to enquire_link and unbind (settable); a backlog cap on the
// peer's unanswered requests (answered ESME_RTHROTTLED beyond it); a pause
// of sends when the peer throttles.
//
// Every request sent ends in exactly one terminal event: response (its
// response or a generic_nack), timed_out, or unanswered (the session ended
// first). Every request that arrives reaches the application as
// request_received, or is answered by the engine and reported.
//
// One engine is used by one thread at a time; distinct engines share
// nothing. Nothing throws: calls that can fail return a tarvex::result.
//
// Driving it (an event loop): after each feed(), advance() or any other
// call, pull the events until next_event() gives null; write to_write()
// when want_write(); wait for reading while want_read(); wake up at
// next_deadline(); drop the connection when finished().
#ifndef TARVEX_SESSION_HPP
#define TARVEX_SESSION_HPP

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include "codes.hpp"
#include "encode.hpp"
#include "record.hpp"
#include "result.hpp"
#include "tarvex_export.h"
#include "views.hpp"

namespace tarvex::session {

// The caller's clock: steady_clock's time points, passed in; the engine
// never reads a clock. A test passes any time points it likes, as long as
// they do not go back (a time before the last one given counts as the last).
using clock = std::chrono::steady_clock;
using time_point = clock::time_point;
using duration = clock::duration;

enum class role : std::uint8_t { esme, smsc };

// The states of SMPP v3.4, with outbind: the SMSC sent an outbind (or the
// ESME received one) and the ESME's bind is awaited. unbound: an unbind was
// sent or received and the session is ending; closed: it has ended.
enum class state : std::uint8_t { open, outbind, bound_tx, bound_rx, bound_trx, unbound, closed };

enum class bind_type : std::uint8_t { transmitter, receiver, transceiver };

// "esme", "smsc"; "open", "outbind", "bound_tx", ..., "closed";
// "transmitter", "receiver", "transceiver".
TARVEX_EXTERN std::string_view to_string(role r) noexcept;
TARVEX_EXTERN std::string_view to_string(state s) noexcept;
TARVEX_EXTERN std::string_view to_string(bind_type b) noexcept;

// Where the engine's memory comes from. Left empty, the library's allocator
// (tarvex_heap.h). allocate may return null: the call that needed the
// memory fails with errc::no_memory and the engine stays whole.
struct allocator {
    void *(*allocate)(void *context, std::size_t size) = nullptr;
    void (*deallocate)(void *context, void *p, std::size_t size) = nullptr;
    void *context = nullptr;
};

struct options {
    role side = role::esme;
    // Requests of the application outstanding at once (at least 1).
    // enquire_link, unbind and every response go out whatever the window.
    std::size_t window = 10;
    // A request without its response this long after it was sent ends in
    // timed_out; a response that still comes is reported as late_response
    // (while the request's slot in the engine's table has not been taken
    // by a later request: for at least the next 63 requests).
    duration response_timeout = std::chrono::seconds(10);
    // enquire_link is sent when nothing has come from the peer for this long
    // while bound; zero: never.
    duration enquire_link_idle = std::chrono::seconds(30);
    // The link is dead, and the session closes, when an enquire_link of the
    // engine has no answer in this time.
    duration enquire_link_timeout = std::chrono::seconds(10);
    // unbind(): the time to drain the outstanding requests, and again the
    // time to wait for unbind_resp, before the session closes anyway.
    duration unbind_timeout = std::chrono::seconds(5);
    // The largest PDU taken from the peer (command_length); at least 16.
    std::size_t max_pdu = 65536;
    // The engine answers these requests of the peer itself, ESME_ROK, and
    // reports them without a token; off, the application answers them.
    bool answer_enquire_link = true;
    bool answer_unbind = true;
    // Every other request of the peer that the state allows (deliver_sm,
    // data_sm, submit_sm, ...; never a bind) answered at once with ESME_ROK
    // and the response's empty body.
    bool answer_requests = false;
    // Requests of the peer left unanswered at once; beyond, the engine
    // answers ESME_RTHROTTLED itself.
    std::size_t incoming_backlog = 1024;
    // On ESME_RTHROTTLED or ESME_RMSGQFUL, the application's sends pause for
    // throttle_pause, doubled with each throttling that follows a pause, up
    // to throttle_pause_max; an accepted response starts again from
    // throttle_pause. Zero: throttling is reported and nothing pauses.
    duration throttle_pause = std::chrono::milliseconds(100);
    duration throttle_pause_max = std::chrono::seconds(5);
    // The first sequence_number the engine gives (1 to 0x7FFFFFFF).
    std::uint32_t first_sequence_number = 1;
    allocator memory{};
};

// The errors of the engine's calls: error::code() is one of these values.
enum class errc : int {
    window_full = 0x100, // as many requests outstanding as the window allows
    throttled,           // sends pause after the peer throttled
    not_allowed,         // the PDU may not be sent in this state, or by this side
    unbinding,           // unbind() was called: no new request
    closed,              // the session has ended
    bad_token,           // no unanswered request of that token
    bad_pdu,             // the octets are not one PDU, or not of the kind asked for
    no_memory,           // the allocator gave no memory
    events_pending,      // feed() before the events of the last feed were pulled
    bad_option,          // create(): an option out of its range
};

// An unanswered request of the peer: answer it through this. An empty token
// (the default) stands for a request that needs no answer from the
// application (the engine answered it, or it takes none).
struct token {
    std::uint32_t slot = 0;
    std::uint32_t generation = 0;
    bool empty() const noexcept { return generation == 0; }
    friend bool operator==(const token &, const token &) = default;
};

// The events. A pdu_view or octets in an event borrow the octets given to
// feed() (or the engine's copy of a PDU that came in pieces): they stay
// valid until the next feed() call.

// The session is bound: for the ESME when its bind was accepted, for the
// SMSC when it accepted the ESME's bind. system_id is the peer's (the
// bind_resp's or the bind's), valid as long as the engine.
struct bound {
    state now;
    std::string_view system_id;
};

// A request of the peer. Answer it through `tok` with answer(); an empty
// token: already answered by the engine, or outbind or alert_notification,
// which take no answer.
struct request_received {
    token tok;
    pdu_view pdu;
};

// The response (or generic_nack) to a request of this side: the request's
// user data, command_id and sequence_number; the response's status. pdu is
// empty when the response is malformed (octets holds it; a protocol_error
// follows).
struct response {
    std::uint64_t user;
    command_id request;
    std::uint32_t sequence_number;
    command_status status;
    std::span<const std::uint8_t> octets;
    std::optional<pdu_view> pdu;
};

// No response came in time: the request has ended, but the peer may still
// have acted on it.
struct timed_out {
    std::uint64_t user;
    command_id request;
    std::uint32_t sequence_number;
};

// A response to a request that had timed out: what the peer did with it.
struct late_response {
    std::uint64_t user;
    command_id request;
    std::uint32_t sequence_number;
    command_status status;
    std::span<const std::uint8_t> octets;
    std::optional<pdu_view> pdu;
};

// The session ended, or unbind's drain time ran out, before the request's
// response came: the peer may or may not have acted on it.
struct unanswered {
    std::uint64_t user;
    command_id request;
    std::uint32_t sequence_number;
};

// The peer answered ESME_RTHROTTLED or ESME_RMSGQFUL (the response event
// came first). until: when sends resume, if they pause.
struct throttled {
    std::uint64_t user;
    std::uint32_t sequence_number;
    command_status status;
    std::optional<time_point> until;
};

// A send was refused (window full, or paused) and one may go again now.
struct window_open {};

struct state_changed {
    state from;
    state to;
};

enum class problem : std::uint8_t {
    bad_length,         // command_length below 16 or above max_pdu
    unknown_command,    // a command_id that is not one of the 27 PDUs
    not_allowed,        // a PDU that may not come in this state or from that side
    malformed,          // the PDU does not decode (decode_error says why)
    unexpected_response, // a response to no outstanding request
    backlog_full,       // more unanswered requests than incoming_backlog
};

// Something the peer sent was wrong. The engine answered it with `answer`
// where it could (generic_nack or the request's response), or not at all.
// octets: the PDU, or what arrived of it (bad_length).
struct protocol_error {
    problem kind;
    std::string_view reason; // a static text
    std::uint32_t command_id;
    std::uint32_t sequence_number;
    std::optional<command_status> answer;
    int decode_error;        // the tarvex_error of a malformed PDU, else 0
    std::span<const std::uint8_t> octets;
};

enum class close_reason : std::uint8_t {
    closed_here,     // close() was called
    connection_lost, // disconnected() was called
    unframable,      // the peer's octets cannot be framed
    link_dead,       // enquire_link had no answer in time
    unbound,         // the unbind exchange is over
    unbind_timeout,  // unbind_resp did not come in time
    no_memory,       // the allocator gave no memory for what arrived
};

// The session has ended; nothing more comes in. text: what happened, valid
// as long as the engine.
struct closed {
    close_reason why;
    std::string_view text;
};

using event = std::variant<bound, request_received, response, timed_out, late_response,
                           unanswered, throttled, window_open, state_changed, protocol_error,
                           closed>;

namespace detail {

// The front of the engine's inside (session_front below) and the
// containers it holds: private to the library.
struct memory;

// The command_ids in the order of pdus.def, the order of the library's
// tables of encoders and decoders, and the place of one of them there: a
// record's place is known where it is sent, which spares each send and
// answer the lookup.
inline constexpr std::uint32_t pdu_ids[] = {
#define TVX_PDU(name, constant, id) id,
#include "def_frame/pdus.def"
};
template <std::uint32_t Id> inline constexpr std::uint8_t place_of = [] {
    std::uint8_t i = 0;
    while (pdu_ids[i] != Id)
        ++i;
    return i;
}();

// A growable array of trivially copyable elements, from the engine's
// allocator (free and reserve are the library's).
template <class T> class flat_array {
    static_assert(std::is_trivially_copyable_v<T>);

  public:
    flat_array() = default;
    flat_array(const flat_array &) = delete;
    flat_array &operator=(const flat_array &) = delete;

    void free(const memory &m) noexcept;
    // Room for at least `n` elements, the first `keep` kept; false, and
    // nothing changed, when no memory comes.
    bool reserve(const memory &m, std::size_t n, std::size_t keep) noexcept;
    void swap(flat_array &other) noexcept
    {
        std::swap(data_, other.data_);
        std::swap(cap_, other.cap_);
    }
    T *data() const noexcept { return data_; }
    std::size_t capacity() const noexcept { return cap_; }
    T &operator[](std::size_t i) const noexcept { return data_[i]; }

  private:
    T *data_ = nullptr;
    std::size_t cap_ = 0;
};

// Octets written at the end and taken from the front: the output (free
// and room are the library's).
class byte_queue {
  public:
    void free(const memory &m) noexcept;
    std::span<const std::uint8_t> pending() const noexcept
    {
        return {buf_.data() + rd_, wr_ - rd_};
    }
    bool empty() const noexcept { return rd_ == wr_; }
    void take(std::size_t n) noexcept
    {
        if (n < wr_ - rd_)
            rd_ += n;
        else
            rd_ = wr_ = 0;
    }
    void clear() noexcept { rd_ = wr_ = 0; }
    // At least `n` free octets at the end (moving what is pending to the
    // front first when that makes the room); null when no memory comes.
    std::uint8_t *room(const memory &m, std::size_t n) noexcept;
    std::size_t free_room() const noexcept { return buf_.capacity() - wr_; }
    std::uint8_t *end() const noexcept { return buf_.data() + wr_; }
    // Counts `n` octets written at end().
    void commit(std::size_t n) noexcept { wr_ += n; }

  private:
    flat_array<std::uint8_t> buf_;
    std::size_t rd_ = 0;
    std::size_t wr_ = 0;
};

// What the closing sequence of events has left to give: they are made as
// they are pulled, from the engine's table, so that a close needs no
// memory.
enum class close_step : std::uint8_t { none, state_change, unanswered, closed, done };

// What the engine's inline calls (to_write, written, next_event) read and
// write without a call, as each round trip makes several of them.
// Programs compile its layout into those calls, so that it is part of the
// library's ABI as the records are: a change to it bumps the SOVERSION.
struct session_front {
    byte_queue out;

    // The events: a ring whose capacity is a power of 2. The last event
    // pulled lies in `events`, at the slot before ev_head while no event
    // has been queued since.
    flat_array<event> events;
    std::size_t ev_head = 0;
    std::size_t ev_count = 0;
    std::size_t ev_mask = 0;    // the ring's capacity less 1
    // The ring's storage before it grew, where the event last pulled may
    // lie: kept until the ring grows again, the close's events are pulled
    // or the engine ends, so that a pull needs no test of it.
    flat_array<event> retired;
    // Events to pull until none that borrows octets of the last feed is
    // left, while above 0: the count queued when the last of those was,
    // less the pulls since (events leave in order). Each pull counts down,
    // below 0 too, without a test (it would take some 2^63 of them to
    // reach the end of its range).
    std::int64_t borrowing = 0;
    bool current_in_ring = false;
    close_step closing = close_step::none;

    // The next event, or null for none, where the ring says it alone;
    // false where the library must: the close's events to make.
    bool pull(const event *&e) noexcept
    {
        if (ev_count == 0) {
            current_in_ring = false;
            e = nullptr;
            return closing == close_step::none;
        }
        e = &events[ev_head];
        ev_head = (ev_head + 1) & ev_mask;
        --ev_count;
        --borrowing;
        current_in_ring = true;
        return true;
    }
};

} // namespace detail

class TARVEX_EXTERN engine {
  public:
    // An engine in state open, or errc::no_memory.
    static result<engine> create(const options &opt);

    engine(engine &&other) noexcept;
    engine &operator=(engine &&other) noexcept;
    engine(const engine &) = delete;
    engine &operator=(const engine &) = delete;
    ~engine();

    // --- octets ---

    // Takes octets the peer sent, in any pieces, then runs the timers due
    // at `now`. Refused with errc::events_pending (nothing taken) while
    // events that borrow the octets of the last feed (request_received,
    // response, late_response, protocol_error) are still to be pulled;
    // after the close, octets are ignored. errc::no_memory: the session
    // closed for want of memory (its events tell the rest).
    result<void> feed(std::span<const std::uint8_t> octets, time_point now)
    {
        if (feed_octets(octets, now)) [[likely]]
            return {};
        return refused();
    }
    // The octets to send, in order; valid until the next call that is not
    // const. written(n) marks the first n of them sent.
    std::span<const std::uint8_t> to_write() const noexcept { return impl_->out.pending(); }
    void written(std::size_t n) noexcept { impl_->out.take(n); }
    // The connection ended from below (EOF, reset): the session closes
    // (connection_lost), naming a PDU cut short.
    void disconnected(time_point now);

    bool want_read() const noexcept;  // not closed
    bool want_write() const noexcept; // to_write() is not empty
    // Closed and everything to send has been taken: the connection may go.
    bool finished() const noexcept;

    // --- time ---

    // When advance() is due at the latest, or nothing while no timer runs.
    std::optional<time_point> next_deadline() const noexcept;
    // Runs the timers due at `now`: time-outs, enquire_link, pauses, unbind.
    void advance(time_point now);

    // --- requests of this side ---

    // Sends a request (or outbind, alert_notification) with the engine's
    // next sequence_number (the record's own is not used), and gives that
    // number; `user` comes back in the request's terminal event. Refused,
    // nothing sent: errc::window_full, throttled, not_allowed, unbinding,
    // closed, no_memory, or the encoder's error.
    template <class T>
    result<std::uint32_t> send(const record<T> &r, std::uint64_t user, time_point now)
    {
        if (std::uint32_t seq = send_record(
                detail::place_of<static_cast<std::uint32_t>(record<T>::pdu_id)>, &r.get(), user,
                now)) [[likely]]
            return seq;
        return refused();
    }
    // The same for a PDU encoded already (whole, one PDU of a request type;
    // any size up to 65536 octets): its sequence_number is replaced.
    result<std::uint32_t> send_pdu(std::span<const std::uint8_t> pdu, std::uint64_t user,
                                   time_point now);
    // Whether send() would pass the window and the pause now.
    bool can_send() const noexcept;
    // Requests of the application outstanding now.
    std::size_t outstanding() const noexcept;

    // A bind of the ESME (interface_version 0x34), sent as send() sends.
    // A bind that timed out leaves the session open even when its response
    // comes late (late_response): the peer's state is then unknown, and the
    // session is best closed.
    result<std::uint32_t> bind(bind_type type, std::string_view system_id,
                               std::string_view password, std::string_view system_type,
                               std::uint64_t user, time_point now);
    // Ends a bound session in order: no new requests; the outstanding ones
    // drain (until unbind_timeout), then unbind goes out and its response
    // closes the session. unbind's own response comes as no event of its
    // own; the close does.
    result<void> unbind(time_point now);
    // Ends the session at once: the outstanding requests end unanswered,
    // nothing more is sent (to_write() is empty), finished() is true.
    void close(time_point now);

    // --- requests of the peer ---

    // Answers the request of `tok` with `status` and the response's body
    // left empty (a status other than ESME_ROK: the header alone). For the
    // SMSC, ESME_ROK to a bind binds the session.
    result<void> answer(token tok, command_status status, time_point now)
    {
        if (answer_status(tok, status, now)) [[likely]]
            return {};
        return refused();
    }
    // Answers with a response record of the request's response type; the
    // engine sets its sequence_number, and its command_status to `status`
    // (a failed bind or submit_sm goes out as the header alone).
    template <class T>
    result<void> answer(token tok, const record<T> &r, command_status status, time_point now)
    {
        constexpr std::uint8_t place =
            detail::place_of<static_cast<std::uint32_t>(record<T>::pdu_id)>;
        // The record as it is when it has the status already (as a record
        // left ESME_ROK answered ESME_ROK), without the copy.
        bool done;
        if (r.get().command_status == static_cast<std::uint32_t>(status)) {
            done = answer_record(tok, place, &r.get(), now);
        } else {
            T head = r.get(); // a shallow copy: the encoder only reads its lists
            head.command_status = static_cast<std::uint32_t>(status);
            done = answer_record(tok, place, &head, now);
        }
        if (done) [[likely]]
            return {};
        return refused();
    }
    // Answers with a response encoded already; its sequence_number is set.
    result<void> answer_pdu(token tok, std::span<const std::uint8_t> pdu, time_point now);
    // Answers the request with a generic_nack of `status` instead of its
    // own response, as for a request the application cannot take at all;
    // ESME_ROK is refused (errc::bad_pdu).
    result<void> answer_generic_nack(token tok, command_status status, time_point now);
    // Lets the request go unanswered: the token ends and leaves the
    // backlog, and nothing is sent (the peer's request may time out).
    result<void> forget(token tok);
    // Requests of the peer left to answer.
    std::size_t backlog() const noexcept;

    // --- events and state ---

    // The next event, or null when there is none; the event stays valid
    // until the next call of next_event() or feed().
    const event *next_event() noexcept
    {
        const event *e;
        return impl_->pull(e) ? e : next_event_rest();
    }
    state current_state() const noexcept;
    role side() const noexcept;

  private:
    explicit engine(detail::session_front *impl) noexcept : impl_(impl) {}
    const event *next_event_rest() noexcept;
    // The calls behind feed, send and answer: a plain value (true, the
    // sequence_number), or false and 0 with the error kept for refused(),
    // so that a call that succeeds passes back no result object.
    bool feed_octets(std::span<const std::uint8_t> octets, time_point now);
    // place: the place of the record's PDU in pdus.def (detail::place_of).
    std::uint32_t send_record(std::uint8_t place, const void *rec, std::uint64_t user,
                              time_point now);
    bool answer_record(token tok, std::uint8_t place, const void *rec, time_point now);
    bool answer_status(token tok, command_status status, time_point now);
    // The error of the call last refused, taken.
    error refused() noexcept;
    detail::session_front *impl_;
};

} // namespace tarvex::session

#endif
