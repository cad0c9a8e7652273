// The engine's calls: its life, the octets out (feed, which takes them in,
// is in session_receive.cpp), the time, and the names of its codes.
#include <cstdio>
#include <cstring>
#include <new>

#include "session_impl.h"
#include "tarvex/frame.hpp"
#include "tarvex_heap.h"

namespace tarvex::session {

using detail::fail;
using detail::session_impl;

namespace detail {

// The one pair through which the engine gets and returns memory. Null is handed to the caller as
// it comes, so whoever calls must test for it, as create does.
void *memory::allocate(std::size_t n) const noexcept
{
    return a.allocate ? a.allocate(a.context, n) : tarvex_malloc(n);
}

// The choice is made on allocate alone, so that a block goes back to the same source it came from;
// this relies on create having refused options with just one of the two functions. The size goes
// to the application's deallocate, so it must equal the size asked for, while tarvex_free does
// without it.
void memory::release(void *p, std::size_t n) const noexcept
{
    if (a.allocate)
        a.deallocate(a.context, p, n);
    else
        tarvex_free(p);
}

} // namespace detail

// The view is of a string literal, so it stays valid for the life of the program and needs no
// copy. The same holds for the other to_string functions here.
std::string_view to_string(role r) noexcept { return r == role::esme ? "esme" : "smsc"; }

std::string_view to_string(state s) noexcept
{
    // There is no default label, so a compiler that warns about unhandled enumerators can point
    // here when a state is added. A value outside the enumeration leaves the switch and gives "?".
    switch (s) {
    case state::open:
        return "open";
    case state::outbind:
        return "outbind";
    case state::bound_tx:
        return "bound_tx";
    case state::bound_rx:
        return "bound_rx";
    case state::bound_trx:
        return "bound_trx";
    case state::unbound:
        return "unbound";
    case state::closed:
        return "closed";
    }
    return "?";
}

std::string_view to_string(bind_type b) noexcept
{
    // Two comparisons cover three names, so any value that is neither transmitter nor receiver
    // reads as "transceiver". A new bind type needs a test of its own.
    return b == bind_type::transmitter ? "transmitter"
           : b == bind_type::receiver  ? "receiver"
                                       : "transceiver";
}

// Checks the options before it takes any memory, then builds the engine's state in one block from
// the chosen allocator. A failure comes back as an error, with whatever was taken already given
// back.
result<engine> engine::create(const options &opt)
{
    // With max_sequence at 2147483647, a quarter is 536870911, the bound in the message. The
    // window can thus cover at most a quarter of the sequence numbers.
    if (opt.window < 1 || opt.window > detail::max_sequence / 4)
        return fail(errc::bad_option, "tarvex::session: window must be 1 to 536870911").error();
    // 16 octets is the bare SMPP header, the smallest PDU there is, and 4294967295 is the largest
    // value the 32-bit command_length can hold.
    if (opt.max_pdu < 16 || opt.max_pdu > 0xFFFFFFFFu)
        return fail(errc::bad_option, "tarvex::session: max_pdu must be 16 to 4294967295").error();
    // Zero is refused because put_request returns 0 to mean that nothing was sent, so no request
    // may carry it as its number.
    if (opt.first_sequence_number < 1 || opt.first_sequence_number > detail::max_sequence)
        return fail(errc::bad_option,
                    "tarvex::session: first_sequence_number must be 1 to 0x7FFFFFFF")
            .error();
    // The two sides differ when exactly one function is null. Both null selects the built-in heap,
    // and both set selects the application's.
    if ((opt.memory.allocate == nullptr) != (opt.memory.deallocate == nullptr))
        return fail(errc::bad_option, "tarvex::session: the allocator needs both functions")
            .error();
    // A local copy, because the allocator is needed before the session_impl that will hold it
    // exists, and again after that object is destroyed on the failure path below.
    detail::memory mem{opt.memory};
    void *p = mem.allocate(sizeof(session_impl));
    if (!p)
        return fail(errc::no_memory, "tarvex::session: no memory for the engine").error();
    auto *s = new (p) session_impl;
    s->opt = opt;
    s->mem = mem;
    s->next_seq = opt.first_sequence_number;
    s->pause_next = opt.throttle_pause;
    // If the table cannot be had, the object is destroyed by hand and its block released, since
    // placement new leaves both to the caller. The order matters: destroy first, then release.
    if (!s->table.reserve(mem, 64, 0)) {
        s->~session_impl();
        mem.release(p, sizeof(session_impl));
        return fail(errc::no_memory, "tarvex::session: no memory for the engine").error();
    }
    // Every slot the table really has is marked, up to capacity() and not just the 64 asked for,
    // so that none is taken for a live request.
    for (std::size_t i = 0; i < s->table.capacity(); ++i)
        s->table[i].kind = detail::slot_kind::free;
    // The mask picks a slot from the low bits of a number, which needs a capacity that is a power
    // of two. With 64 slots it is 63, and the numbers 5 and 69 share slot 5.
    s->mask = static_cast<std::uint32_t>(s->table.capacity() - 1);
    // Comes after the options are stored, because the bits that the sends test depend on the side
    // and the state.
    s->refresh_rules();
    return engine(s);
}

// The source is left with a null impl_, which its destructor accepts. It owns no session any more,
// so it must not be used as one until it is assigned to.
engine::engine(engine &&other) noexcept : impl_(other.impl_) { other.impl_ = nullptr; }

engine &engine::operator=(engine &&other) noexcept
{
    // Without this test, assigning an engine to itself would destroy the session and then keep a
    // pointer to it.
    if (this != &other) {
        // The destructor is called directly to end the session held until now, if there is one. It
        // leaves impl_ null, and the next lines take over the other's.
        this->~engine();
        impl_ = other.impl_;
        other.impl_ = nullptr;
    }
    return *this;
}

engine::~engine()
{
    if (!impl_)
        return;
    session_impl &s = detail::inside(impl_);
    // Copied out of the session, because the last release comes after the destructor of the object
    // that holds the allocator has run. The buffers do not free themselves: each is handed the
    // allocator, so a buffer added to session_impl needs its line here too.
    detail::memory mem = s.mem;
    s.piece[0].free(mem);
    s.piece[1].free(mem);
    s.out.free(mem);
    s.table.free(mem);
    s.tokens.free(mem);
    s.events.free(mem);
    s.retired.free(mem);
    s.~session_impl();
    mem.release(&s, sizeof(session_impl));
    impl_ = nullptr;
}

void engine::disconnected(time_point now)
{
    session_impl &s = detail::inside(impl_);
    // The engine's clock moves forward only. An earlier `now` from the caller is ignored, so
    // deadlines computed from s.now do not go back either; every call that takes a time does the
    // same.
    if (now > s.now)
        s.now = now;
    // A session that has already closed keeps its first reason, and the output still waiting is
    // left alone.
    if (s.st == state::closed)
        return;
    char text[96];
    // With 4 octets the command_length is known and the text can say how much was to come, for
    // example "10 of 16 octets came". With 1 to 3 octets, reading it would take in octets that
    // never arrived, so the next branch gives just the count.
    if (s.piece_len >= 4)
        std::snprintf(text, sizeof text, "the connection ended inside a PDU: %zu of %u octets came",
                      s.piece_len, detail::load32(s.piece[s.piece_at].data()));
    else if (s.piece_len > 0)
        std::snprintf(text, sizeof text,
                      "the connection ended inside a PDU: %zu octets of its command_length came",
                      s.piece_len);
    else
        std::snprintf(text, sizeof text, "the connection ended");
    // Nothing can be written to a lost connection. Were the output kept, want_write would stay
    // true and finished would stay false.
    s.out.clear();
    s.close_with(close_reason::connection_lost, text);
}

bool engine::want_read() const noexcept { return detail::inside(impl_).st != state::closed; }
bool engine::want_write() const noexcept { return !impl_->out.empty(); }
bool engine::finished() const noexcept
{
    // Being closed is not enough: octets queued before the end, such as a last response, may still
    // wait to be written. want_write therefore does not look at the state.
    return detail::inside(impl_).st == state::closed && impl_->out.empty();
}

std::optional<time_point> engine::next_deadline() const noexcept
{
    // Collects the earliest of the times at which advance has something to do. Nothing means that
    // no timer runs, and a closed session has none.
    const session_impl &s = detail::inside(impl_);
    if (s.st == state::closed)
        return std::nullopt;
    std::optional<time_point> at;
    auto earliest = [&](time_point t) {
        if (!at || t < *at)
            at = t;
    };
    // Looking at the head alone relies on the list being in deadline order. Each request gets
    // s.now plus the same response_timeout, and s.now never goes back, so a later request cannot
    // be due before an earlier one.
    if (s.head != detail::nil)
        earliest(s.table[s.head].deadline);
    // Either an enquire_link is outstanding and its answer has a deadline, or the idle time runs
    // from the last octets received, never both. The idle time counts only while bound and not
    // unbinding, and a zero option switches it off.
    if (s.enquire_seq != 0)
        earliest(s.enquire_deadline);
    else if (detail::is_bound(s.st) && !s.cases.unbinding && s.opt.enquire_link_idle > duration::zero())
        earliest(s.last_rx + s.opt.enquire_link_idle);
    if (s.paused)
        earliest(s.pause_until);
    if (s.cases.unbinding)
        earliest(s.unbind_deadline);
    return at;
}

void engine::advance(time_point now)
{
    session_impl &s = detail::inside(impl_);
    if (now > s.now)
        s.now = now;
    // The clock is set first, since both calls work from s.now. The due timers run before the rest
    // are settled, as running them can change what is due next.
    s.run_timers();
    s.settle_timers();
}

namespace {

// What keeps the application's request `id` from going out now, if
// anything: the check alone, which every send passes through, makes no
// error object; refusal() makes it for the send refused.
enum class hold : std::uint8_t {
    none,
    closed,
    unknown_pdu,
    a_response,
    unbind_call,
    unbinding,
    not_in_state,
    bind_outstanding,
    window_full,
    throttled,
};

// Inlined into the sends: its call cost more than most of its checks.
// ix: the place of `id` in pdus.def.
[[gnu::always_inline]] inline hold may_send(const session_impl &s, std::uint32_t id,
                                            detail::pdu_index ix) noexcept
{
    // The order of the tests decides which reason the application sees when several apply: a
    // closed session is reported as closed even for an unknown PDU.
    if (s.st == state::closed)
        return hold::closed;
    // pdu_count is one past the last place, so this must come before rule_of and rule_at, which
    // look up a row by the place.
    if (ix == detail::pdu_count)
        return hold::unknown_pdu;
    const detail::rule_row &row = detail::rule_of(ix, s.opt.side);
    // outbind and alert_notification get no response, so their rows are not marked as requests,
    // yet the application may send them. Any other row without the mark is a response.
    if (!row.request && id != OUTBIND && id != ALERT_NOTIFICATION)
        return hold::a_response;
    if (id == UNBIND)
        return hold::unbind_call;
    if (s.cases.unbinding)
        return hold::unbinding;
    if (detail::rule_at(ix, s.opt.side, s.st) != detail::cell::yes)
        return hold::not_in_state;
    if (detail::is_bind(id) && s.cases.bind_pending)
        return hold::bind_outstanding;
    // enquire_link passes a full window and a throttling pause, so the link can still be tested
    // when other requests must wait. PDUs without a response take no place in the window either.
    if (row.request && id != ENQUIRE_LINK) {
        if (s.in_window >= s.opt.window)
            return hold::window_full;
        if (s.paused)
            return hold::throttled;
    }
    return hold::none;
}

error refusal(const session_impl &s, std::uint32_t id, hold h)
{
    switch (h) {
    case hold::closed:
        return fail(errc::closed, "tarvex::session: the session has ended").error();
    case hold::unknown_pdu:
        return fail(errc::bad_pdu, "tarvex::session: the command_id is not an SMPP v3.4 PDU")
            .error();
    case hold::a_response:
        return fail(errc::not_allowed,
                    "tarvex::session: a response goes out through answer(), not send()")
            .error();
    case hold::unbind_call:
        return fail(errc::not_allowed, "tarvex::session: unbind goes out through unbind()")
            .error();
    case hold::unbinding:
        return fail(errc::unbinding, "tarvex::session: the session is unbinding").error();
    case hold::not_in_state:
        // Each name is a string_view, which need not end in a zero as %s requires, hence the
        // std::string copies. They live until the end of the full expression, after make_error has
        // returned.
        return tarvex::detail::make_error(static_cast<int>(errc::not_allowed),
                                          "tarvex::session: %s may not be sent by the %s in "
                                          "state %s",
                                          std::string(tarvex::detail::code_name(command_id{id})).c_str(),
                                          std::string(to_string(s.opt.side)).c_str(),
                                          std::string(to_string(s.st)).c_str());
    case hold::bind_outstanding:
        return fail(errc::not_allowed, "tarvex::session: a bind is outstanding").error();
    case hold::window_full:
        return fail(errc::window_full, "tarvex::session: the window is full").error();
    // Both leave the switch for the last return, which speaks of throttling. send_other does not
    // call this with none.
    case hold::throttled:
    case hold::none:
        break;
    }
    return fail(errc::throttled, "tarvex::session: sends pause after throttling").error();
}

// The quick pass of a send or answer that has none: write does it all.
constexpr auto no_quick = [](auto) { return std::size_t{0}; };

} // namespace

// The steps of a send that may go: the next sequence_number, the PDU that
// `quick` or else `write` puts at the end of the output (its octets
// counted, not yet committed), numbered and committed, and for a request
// its slot, in the window when `windowed`. The number, or 0 with the
// refusal kept. quick, given the place of `id` in pdus.def, gives 0 where
// it does not write the PDU; write then does, or says why not.
template <class Quick, class Write>
[[gnu::always_inline]] inline std::uint32_t put_request(session_impl &s, std::uint32_t id,
                                                        detail::pdu_index ix, std::uint64_t user,
                                                        Quick &quick, Write &write, bool request,
                                                        bool windowed)
{
    std::uint32_t seq;
    std::uint32_t slot;
    // Kept because seq_slot moves next_seq on. If the PDU then cannot be written, the old value is
    // put back and the refused send uses up no number. The slot needs no undoing, as it is filled
    // only after the commit.
    std::uint32_t keep = s.next_seq;
    if (!s.seq_slot(seq, slot))
        return s.refuse(errc::no_memory, "tarvex::session: no memory for the request");
    std::size_t n = quick(ix);
    if (n == 0) [[unlikely]] {
        result<std::size_t> w = write();
        if (!w) {
            s.next_seq = keep;
            return s.refuse(w.error());
        }
        n = *w;
    }
    // The PDU lies just past the committed output, so end() is its first octet: command_status is
    // at 8 and sequence_number at 12. Both are overwritten here, so for send_pdu the caller's own
    // values do not go out.
    std::uint8_t *p = s.out.end();
    detail::store32(p + 8, 0);
    detail::store32(p + 12, seq);
    // From here on nothing can refuse the send. Everything that may fail comes before, so a
    // request on the wire always has its slot.
    s.out.commit(n);
    if (request) {
        time_point deadline = s.now + s.opt.response_timeout;
        s.table[slot] = {seq,         id, user, deadline, detail::nil, detail::nil,
                         detail::slot_kind::live, windowed};
        s.link(slot);
        s.timer_at(deadline);
        // live counts every request that awaits a response, in_window only those the window
        // limits. An enquire_link raises the first alone.
        ++s.live;
        if (windowed)
            ++s.in_window;
    }
    return seq;
}

// A send that is not plain: the full check says whether it goes and why
// not, and it makes room for the events it may make.
template <class Quick, class Write>
[[gnu::noinline]] static std::uint32_t send_other(session_impl &s, std::uint32_t id,
                                                  detail::pdu_index ix, std::uint64_t user,
                                                  Quick quick, Write write)
{
    // Done before any octet is written: once the PDU is committed, a lack of room for its events
    // could no longer be reported as a refusal.
    if (!s.make_room(detail::step_events))
        return s.refuse(errc::no_memory, "tarvex::session: no memory for the events");
    std::uint32_t bit = std::uint32_t{1} << ix;
    // The same question as may_send, answered from the kept bits. The long check runs only when
    // this fails, mostly to find the reason; should it find none, the send goes ahead.
    bool passes = (s.sendable & bit) != 0 && !(s.cases.bind_pending && detail::is_bind(id)) &&
                  ((s.windowed_kinds & bit) == 0 || (s.in_window < s.opt.window && !s.paused));
    if (hold h = passes ? hold::none : may_send(s, id, ix); h != hold::none) {
        // Only these two refusals are noted, as they pass when responses come or the pause ends.
        // The others depend on the PDU or the state.
        if (h == hold::window_full || h == hold::throttled)
            s.cases.refused = true;
        return s.refuse(refusal(s, id, h));
    }
    bool request = (s.answered_kinds & bit) != 0;
    std::uint32_t seq =
        put_request(s, id, ix, user, quick, write, request, (s.windowed_kinds & bit) != 0);
    if (seq == 0)
        return 0;
    // The flag holds back a second bind while the first is open. An outbind has no response to
    // wait for, so the state changes as soon as it is queued; alert_notification changes nothing.
    if (request && detail::is_bind(id))
        s.cases.bind_pending = true;
    else if (!request && id == OUTBIND)
        s.set_state(state::outbind);
    return seq;
}

// Sends a request (or outbind, alert_notification) as put_request does.
// The bits kept with the state pass nearly every send, a plain request (in
// the window, not a bind) with the fewest tests, and it makes no event;
// send_other takes the others.
template <class Quick, class Write>
static std::uint32_t send_with(session_impl &s, std::uint32_t id, detail::pdu_index ix,
                               std::uint64_t user, time_point now, Quick quick, Write write)
{
    if (now > s.now)
        s.now = now;
    std::uint32_t bit = std::uint32_t{1} << ix;
    // unbinding is not tested here, so plain_sendable must be refreshed whenever it or the state
    // changes. The window and the pause change too often to be kept in the bits and are tested
    // directly.
    if ((s.plain_sendable & bit) == 0 || s.in_window >= s.opt.window || s.paused) [[unlikely]]
        return send_other(s, id, ix, user, quick, write);
    return put_request(s, id, ix, user, quick, write, true, true);
}

std::uint32_t engine::send_record(std::uint8_t place, const void *rec, std::uint64_t user,
                                  time_point now)
{
    session_impl &s = detail::inside(impl_);
    // `place` must be a valid index into pdu_ids, as it is not checked. The first function below
    // is the quick encoder; the second runs when that gives 0, and supplies the error if there is
    // one.
    std::uint32_t id = detail::pdu_ids[place];
    return send_with(
        s, id, detail::pdu_index{place}, user, now,
        [&s, id, rec](detail::pdu_index ix) { return s.encode_quiet(ix, id, rec); },
        [&s, id, rec] { return s.write_record(id, rec); });
}

// Copies a PDU given whole into the output, uncommitted.
static result<std::size_t> copy_pdu(session_impl &s, std::span<const std::uint8_t> pdu)
{
    std::uint8_t *p = s.out.room(s.mem, pdu.size());
    if (!p)
        return fail(errc::no_memory, "tarvex::session: no memory for the output").error();
    std::memcpy(p, pdu.data(), pdu.size());
    return pdu.size();
}

// The command_id of a whole PDU of `pdu.size()` octets, or why it is not one.
static result<std::uint32_t> whole_pdu(std::span<const std::uint8_t> pdu)
{
    // The largest limit makes frame judge the form alone. The second test catches octets after the
    // PDU: 20 octets whose command_length is 16 are complete to frame, but are not one PDU.
    frame_result f = frame(pdu, 0xFFFFFFFFu);
    if (f.status != frame_status::complete || f.length != pdu.size())
        return fail(errc::bad_pdu, "tarvex::session: the octets are not one whole PDU").error();
    return detail::load32(pdu.data() + 4);
}

result<std::uint32_t> engine::send_pdu(std::span<const std::uint8_t> pdu, std::uint64_t user,
                                       time_point now)
{
    session_impl &s = detail::inside(impl_);
    result<std::uint32_t> id = whole_pdu(pdu);
    if (!id)
        return id.error();
    // A number other than 0 is the success. On 0 the reason has been kept in the session, and
    // refused() hands it over.
    if (std::uint32_t seq = send_with(s, *id, detail::index_of(*id), user, now, no_quick,
                                      [&] { return copy_pdu(s, pdu); }))
        return seq;
    return refused();
}

bool engine::can_send() const noexcept
{
    const session_impl &s = detail::inside(impl_);
    // Speaks of the window, the pause and the end of the session, not of a given PDU: before a
    // bind it can be true while the state still refuses a submit_sm.
    return s.st != state::closed && !s.cases.unbinding && !s.paused && s.in_window < s.opt.window;
}

std::size_t engine::outstanding() const noexcept { return detail::inside(impl_).in_window; }

result<std::uint32_t> engine::bind(bind_type type, std::string_view system_id,
                                   std::string_view password, std::string_view system_type,
                                   std::uint64_t user, time_point now)
{
    // One body for the three record types, which differ only in type. A text that set_text refuses
    // returns its error before anything is sent.
    auto as = [&](auto rec) -> result<std::uint32_t> {
        using T = std::remove_reference_t<decltype(rec.get())>;
        if (result<void> ok = rec.set_text(&T::system_id, system_id); !ok)
            return ok.error();
        if (result<void> ok = rec.set_text(&T::password, password); !ok)
            return ok.error();
        if (result<void> ok = rec.set_text(&T::system_type, system_type); !ok)
            return ok.error();
        rec->interface_version = 0x34;
        return send(rec, user, now);
    };
    switch (type) {
    case bind_type::transmitter:
        return as(record<bind_transmitter_t>());
    case bind_type::receiver:
        return as(record<bind_receiver_t>());
    case bind_type::transceiver:
        break;
    }
    // Transceiver is handled after the switch, so that the function returns a value for every
    // `type`.
    return as(record<bind_transceiver_t>());
}

result<void> engine::unbind(time_point now)
{
    session_impl &s = detail::inside(impl_);
    if (now > s.now)
        s.now = now;
    if (s.st == state::closed)
        return fail(errc::closed, "tarvex::session::unbind: the session has ended");
    if (s.cases.unbinding || s.st == state::unbound)
        return fail(errc::unbinding, "tarvex::session::unbind: the session is unbinding");
    if (!detail::is_bound(s.st))
        return fail(errc::not_allowed, "tarvex::session::unbind: the session is not bound");
    if (!s.make_room(detail::step_events))
        return fail(errc::no_memory, "tarvex::session::unbind: no memory for the events");
    // New requests must stop at once, even if the unbind itself has to wait. The flag is set
    // before refresh_rules, because a plain send looks only at the refreshed bits.
    s.cases.unbinding = true;
    s.timer_at(time_point::min());
    s.refresh_rules();
    s.unbind_deadline = s.now + s.opt.unbind_timeout;
    // With requests still outstanding the unbind is not sent yet, but its deadline already runs,
    // so waiting for their responses uses up unbind_timeout.
    if (s.live == 0)
        s.start_unbind();
    // start_unbind has no result of its own here; a lack of memory shows as a session closed for
    // that reason, and is passed on as the error.
    if (s.st == state::closed && s.why == close_reason::no_memory)
        return fail(errc::no_memory, "tarvex::session::unbind: no memory: the session closed");
    return {};
}

void engine::close(time_point now)
{
    session_impl &s = detail::inside(impl_);
    if (now > s.now)
        s.now = now;
    s.out.clear();
    s.close_with(close_reason::closed_here, "closed by the application");
}

// Answers the request of `tok` with what `quick` or else `write` puts at
// the end of the output (uncommitted), as send_with; its sequence_number
// set here. False, the refusal kept, when no answer goes.
template <class Quick, class Write>
static bool answer_with(session_impl &s, token tok, time_point now, Quick quick, Write write)
{
    if (now > s.now)
        s.now = now;
    if (s.st == state::closed)
        return s.refuse(errc::closed, "tarvex::session::answer: the session has ended");
    detail::incoming *e = s.token_entry(tok);
    if (!e)
        return s.refuse(errc::bad_token,
                        "tarvex::session::answer: no unanswered request has that token");
    // A copy, since drop_token below ends the entry while the command_id is still needed after it.
    detail::incoming req = *e;
    // Only an unbind or a bind changes anything once answered, and makes
    // events: the test here spares every other answer the call.
    bool changes = req.command_id == UNBIND || detail::is_bind(req.command_id);
    if (changes && !s.make_room(detail::step_events))
        return s.refuse(errc::no_memory, "tarvex::session::answer: no memory for its events");
    std::uint32_t resp = detail::response_id(req.command_id);
    std::size_t n = quick(resp);
    if (n == 0) [[unlikely]] {
        result<std::size_t> w = write(resp);
        if (!w)
            return s.refuse(w.error());
        n = *w;
    }
    std::uint8_t *p = s.out.end();
    detail::store32(p + 12, req.seq);
    // Read back from the encoded PDU, because only the callback knew the status. It must be taken
    // before the commit, while p still points at the response.
    auto status = command_status{detail::load32(p + 8)};
    s.out.commit(n);
    // The token goes only once the response is committed. After a failed write it stays valid, and
    // the application can answer again.
    s.drop_token(tok);
    if (changes)
        s.answered_request(req.command_id, status);
    return true;
}

bool engine::answer_status(token tok, command_status status, time_point now)
{
    session_impl &s = detail::inside(impl_);
    return answer_with(s, tok, now, no_quick,
                       [&](std::uint32_t resp) { return s.write_cleared(resp, status); });
}

bool engine::answer_record(token tok, std::uint8_t place, const void *rec, time_point now)
{
    session_impl &s = detail::inside(impl_);
    std::uint32_t id = detail::pdu_ids[place];
    auto quick = [&](std::uint32_t resp) {
        // A record of the wrong type gives 0, so that the function below runs and makes the error.
        return id == resp ? s.encode_quiet(detail::pdu_index{place}, id, rec) : 0;
    };
    return answer_with(s, tok, now, quick, [&](std::uint32_t resp) -> result<std::size_t> {
        if (id != resp)
            return fail(errc::bad_pdu, "tarvex::session::answer: the record is not the "
                                       "request's response type")
                .error();
        return s.write_record(id, rec);
    });
}

result<void> engine::answer_pdu(token tok, std::span<const std::uint8_t> pdu, time_point now)
{
    session_impl &s = detail::inside(impl_);
    if (answer_with(s, tok, now, no_quick, [&](std::uint32_t resp) -> result<std::size_t> {
        result<std::uint32_t> id = whole_pdu(pdu);
        if (!id)
            return id.error();
        if (*id != resp)
            return fail(errc::bad_pdu, "tarvex::session::answer_pdu: the PDU is not the "
                                       "request's response type")
                .error();
        return copy_pdu(s, pdu);
    }))
        return {};
    return refused();
}

result<void> engine::answer_generic_nack(token tok, command_status status, time_point now)
{
    session_impl &s = detail::inside(impl_);
    // Refused before the token is looked up, so the request stays unanswered and can still get a
    // proper response.
    if (status == command_status::ESME_ROK)
        return fail(errc::bad_pdu, "tarvex::session::answer_generic_nack: a generic_nack "
                                   "carries an error status, not ESME_ROK")
            .error();
    // The header alone, left uncommitted for answer_with to number.
    if (answer_with(s, tok, now, no_quick, [&](std::uint32_t) -> result<std::size_t> {
        std::uint8_t *p = s.out.room(s.mem, 16);
        if (!p)
            return fail(errc::no_memory, "tarvex::session: no memory for the output").error();
        detail::store32(p, 16);
        detail::store32(p + 4, GENERIC_NACK);
        detail::store32(p + 8, static_cast<std::uint32_t>(status));
        return std::size_t{16};
    }))
        return {};
    return refused();
}

result<void> engine::forget(token tok)
{
    session_impl &s = detail::inside(impl_);
    detail::incoming *e = s.token_entry(tok);
    if (!e)
        return fail(errc::bad_token, "tarvex::session::forget: no unanswered request has that token");
    // A bind forgotten leaves room for the next one.
    if (detail::is_bind(e->command_id))
        s.bind_token = 0;
    // No response goes out, and the token cannot be used afterwards. The entry is read before this
    // line because it ends here.
    s.drop_token(tok);
    return {};
}

std::size_t engine::backlog() const noexcept { return detail::inside(impl_).backlog; }

const event *engine::next_event_rest() noexcept { return detail::inside(impl_).pull_rest(); }

// Moves the error out, so it is to be fetched once, straight after the call that was refused.
error engine::refused() noexcept { return std::move(detail::inside(impl_).refusal); }

state engine::current_state() const noexcept { return detail::inside(impl_).st; }

role engine::side() const noexcept { return detail::inside(impl_).opt.side; }

} // namespace tarvex::session
