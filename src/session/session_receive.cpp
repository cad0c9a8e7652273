// The octets from the peer: feed() frames them into PDUs, and what each
// PDU does: the state table's verdict, the answer the engine gives itself,
// the match of a response to its request, and the event that reports it.
// In one file, so that the steps of the PDUs that nearly always come are
// inline in feed().
#include <algorithm>
#include <cstring>

#include "session_impl.h"
#include "tarvex/frame.hpp"

namespace tarvex::session::detail {

namespace {

// The status that answers a request the decoder refused.
command_status status_for(int decode_error) noexcept
{
    switch (decode_error) {
    case TARVEX_ELENGTH:
    case TARVEX_ETRUNC:
        return command_status::ESME_RINVCMDLEN;
    case TARVEX_ESMLEN:
        return command_status::ESME_RINVMSGLEN;
    case TARVEX_ECOUNT:
        return command_status::ESME_RINVNUMDESTS;
    case TARVEX_EDESTFLAG:
        return command_status::ESME_RINVDESTFLAG;
    case TARVEX_ECSTR:
    case TARVEX_ETLVLEN:
        return command_status::ESME_RINVPARLEN;
    default:
        return command_status::ESME_RSYSERR;
    }
}

command_status refusal_of(cell c) noexcept
{
    return c == cell::alybnd ? command_status::ESME_RALYBND
           : c == cell::nack ? command_status::ESME_RINVCMDID
                             : command_status::ESME_RINVBNDSTS;
}

const char *refusal_text(cell c) noexcept
{
    return c == cell::alybnd ? "a bind while bound"
           : c == cell::nack ? "a request that never comes from that side"
                             : "a request that may not come in this state";
}

template <class View> std::string_view system_id_of(const pdu_view &v) noexcept
{
    const View *b = std::get_if<View>(&v.body());
    return b ? std::string_view(b->system_id()) : std::string_view();
}

// The system_id of a bind or bind response.
std::string_view system_id(const pdu_view &v) noexcept
{
    switch (static_cast<std::uint32_t>(v.command_id())) {
    case BIND_TRANSMITTER:
        return system_id_of<bind_transmitter_view>(v);
    case BIND_RECEIVER:
        return system_id_of<bind_receiver_view>(v);
    case BIND_TRANSCEIVER:
        return system_id_of<bind_transceiver_view>(v);
    case BIND_TRANSMITTER_RESP:
        return system_id_of<bind_transmitter_resp_view>(v);
    case BIND_RECEIVER_RESP:
        return system_id_of<bind_receiver_resp_view>(v);
    case BIND_TRANSCEIVER_RESP:
        return system_id_of<bind_transceiver_resp_view>(v);
    }
    return {};
}

void keep_system_id(session_impl &s, std::string_view sid) noexcept
{
    std::size_t n = sid.copy(s.peer_system_id, sizeof s.peer_system_id - 1);
    s.peer_system_id[n] = 0;
}

} // namespace

// A request refused: its response (or generic_nack) with `status`, and
// the protocol_error that reports it.
[[gnu::noinline]] static void refuse_request(session_impl &s, std::span<const std::uint8_t> p,
                                             std::uint32_t id, std::uint32_t seq, cell c,
                                             problem kind, const char *why,
                                             command_status status, int code) noexcept
{
    bool written = c == cell::nack ? s.write_header(GENERIC_NACK, status, seq)
                                   : s.write_empty_response(response_id(id), status, seq);
    if (!written || !s.push(protocol_error{kind, why, id, seq, status, code, p}))
        s.out_of_memory();
}

// A request of the peer, decoded into the slot of the event that reports
// it (receive made the room), uncounted until the request is taken; null
// when it does not decode and is refused, the refusal's event taking the
// slot over.
[[gnu::always_inline]] inline request_received *
session_impl::decode_request(std::span<const std::uint8_t> p, pdu_index ix, std::uint32_t id,
                             std::uint32_t seq, cell c) noexcept
{
    int failed;
    request_received *r = &slot_to_decode(p).emplace<request_received>(
        made_by([&] { return request_received{{}, decoded{ix, p, failed}}; }));
    if (failed != 0) [[unlikely]] {
        refuse_request(*this, p, id, seq, c, problem::malformed, "a request that does not decode",
                       status_for(failed), failed);
        return nullptr;
    }
    return r;
}

// A PDU of the peer that takes a response. Nearly every request is plain:
// one that may come, for the application to answer, with room in the
// backlog; its steps alone are inline, the others' checks are in
// receive_other_request.
[[gnu::always_inline]] inline void session_impl::receive_request(std::span<const std::uint8_t> p,
                                                                 pdu_index ix, std::uint32_t id,
                                                                 cell c) noexcept
{
    if (c != cell::yes || (plain_requests_in & std::uint32_t{1} << ix) == 0 ||
        backlog >= opt.incoming_backlog) [[unlikely]]
        return receive_other_request(p, ix, id, c);
    std::uint32_t seq = load32(p.data() + 12);
    request_received *r = decode_request(p, ix, id, seq, c);
    if (!r)
        return;
    if (!take_token(seq, id, r->tok)) [[unlikely]]
        return out_of_memory();
    commit_slot<request_received>();
}

void session_impl::receive_other_request(std::span<const std::uint8_t> p, pdu_index ix,
                                         std::uint32_t id, cell c) noexcept
{
    session_impl &s = *this;
    std::uint32_t seq = load32(p.data() + 12);
    bool plain = c == cell::yes && (s.plain_requests_in & std::uint32_t{1} << ix) != 0;
    if (!plain) {
        if (c != cell::yes)
            return refuse_request(s, p, id, seq, c, problem::not_allowed, refusal_text(c),
                                  refusal_of(c), 0);
        if (is_bind(id) && s.bind_token != 0)
            return refuse_request(s, p, id, seq, c, problem::not_allowed,
                                  "a bind while another awaits its answer",
                                  command_status::ESME_RINVBNDSTS, 0);
    }
    request_received *r = decode_request(p, ix, id, seq, c);
    if (!r)
        return;
    if (!plain) {
        bool automatic = id == ENQUIRE_LINK ? s.opt.answer_enquire_link
                         : id == UNBIND     ? s.opt.answer_unbind
                                            : !is_bind(id) && s.opt.answer_requests;
        if (id == UNBIND) {
            // The change of state is reported first: the request's event is
            // made again after it.
            pdu_view v = r->pdu;
            s.set_state(state::unbound);
            r = &s.next_slot().emplace<request_received>(request_received{{}, v});
        }
        if (automatic) {
            if (!s.write_empty_response(response_id(id), command_status::ESME_ROK, seq))
                return s.out_of_memory();
            s.commit_slot<request_received>();
            if (id == UNBIND)
                s.close_with(close_reason::unbound, "the peer unbound");
            return;
        }
    }
    if (s.backlog >= s.opt.incoming_backlog)
        return refuse_request(s, p, id, seq, c, problem::backlog_full,
                              "more requests unanswered than the backlog holds",
                              command_status::ESME_RTHROTTLED, 0);
    if (!s.take_token(seq, id, r->tok))
        return s.out_of_memory();
    s.commit_slot<request_received>();
    if (!plain && is_bind(id)) {
        s.bind_token = r->tok.generation;
        keep_system_id(s, system_id(r->pdu));
    }
}

// A response to the engine's own enquire_link or unbind, or to a request
// that timed out.
[[gnu::noinline]] static void receive_other_response(session_impl &s,
                                                     std::span<const std::uint8_t> p,
                                                     std::uint32_t id, std::uint32_t seq,
                                                     const outgoing &o,
                                                     command_status status) noexcept
{
    result<pdu_view> v = decode(p);
    auto report_malformed = [&]() {
        return v || s.push(protocol_error{problem::malformed, "a response that does not decode", id,
                                          seq, std::nullopt, v.error().code(), p});
    };
    if (o.kind == slot_kind::internal) {
        if (!report_malformed())
            return s.out_of_memory();
        if (seq == s.enquire_seq) {
            s.enquire_seq = 0;
            if (s.opt.enquire_link_idle > duration::zero())
                s.timer_at(s.idle_due());
        }
        if (seq == s.unbind_seq) {
            s.unbind_seq = 0;
            s.close_with(close_reason::unbound, "unbind answered");
        }
        return;
    }
    std::optional<pdu_view> view;
    if (v)
        view = *v;
    if (!s.push(late_response{o.user, command_id{o.command_id}, seq, status, p, view}) ||
        !report_malformed())
        s.out_of_memory();
}

// A response that answers no outstanding request.
[[gnu::noinline]] static void receive_unexpected(session_impl &s, std::span<const std::uint8_t> p,
                                                 std::uint32_t id, std::uint32_t seq) noexcept
{
    if (!s.push(protocol_error{problem::unexpected_response, "a response to no outstanding request",
                               id, seq, std::nullopt, 0, p}))
        s.out_of_memory();
}

// A response of the peer: the end of the request it answers. Nearly every
// one is plain: ESME_ROK to a request that is not a bind, decoded, with
// no refused send or unbind waiting; the others' steps are in
// response_rest.
[[gnu::always_inline]] inline void session_impl::receive_response(std::span<const std::uint8_t> p,
                                                                  pdu_index ix,
                                                                  std::uint32_t id) noexcept
{
    session_impl &s = *this;
    std::uint32_t seq = load32(p.data() + 12);
    auto status = command_status{load32(p.data() + 8)};
    std::uint32_t at = seq & s.mask;
    outgoing &o = s.table[at];
    if (!answers(o, seq, id)) [[unlikely]]
        return receive_unexpected(s, p, id, seq);
    if (o.kind != slot_kind::live) [[unlikely]] {
        outgoing other = o;
        o.kind = slot_kind::free;
        return receive_other_response(s, p, id, seq, other, status);
    }
    s.end_live(at);
    // The slot stays as it is, but free, until the next request takes it:
    // after this step.
    o.kind = slot_kind::free;
    // Decoded into the event's slot (receive made the room).
    int failed;
    response &r = s.slot_to_decode(p).emplace<response>(made_by([&] {
        return response{o.user, command_id{o.command_id}, seq, status, p,
                        std::optional<pdu_view>(std::in_place, decoded{ix, p, failed})};
    }));
    if (failed != 0) [[unlikely]]
        r.pdu.reset();
    s.commit_slot<response>();
    // A bind's response comes while cases.bind_pending holds.
    if (failed != 0 || status != command_status::ESME_ROK || s.cases.any()) [[unlikely]]
        return s.response_rest(o, r, failed);
    s.pause_next = s.opt.throttle_pause;
}

// What it needs it reads again from the response's event, so that the
// plain path keeps nothing for it across the decode.
void session_impl::response_rest(const outgoing &o, const response &r, int failed) noexcept
{
    session_impl &s = *this;
    std::span<const std::uint8_t> p = r.octets;
    std::uint32_t id = load32(p.data() + 4);
    std::uint32_t seq = r.sequence_number;
    command_status status = r.status;
    if (failed != 0 && !s.push(protocol_error{problem::malformed, "a response that does not decode",
                                              id, seq, std::nullopt, failed, p}))
        return s.out_of_memory();
    if (is_bind(o.command_id)) {
        s.cases.bind_pending = false;
        if (status == command_status::ESME_ROK) {
            keep_system_id(s, r.pdu ? system_id(*r.pdu) : std::string_view());
            s.set_state(bound_state(o.command_id));
            if (!s.push(bound{s.st, s.peer_system_id}))
                return s.out_of_memory();
        }
    }
    if (status == command_status::ESME_ROK)
        s.pause_next = s.opt.throttle_pause;
    else if (status == command_status::ESME_RTHROTTLED || status == command_status::ESME_RMSGQFUL)
        s.throttle(o, status);
    if (s.st != state::closed)
        s.request_done();
}

void session_impl::receive_ruled(std::span<const std::uint8_t> p, pdu_index ix,
                                 std::uint32_t id) noexcept
{
    std::uint32_t seq = load32(p.data() + 12);
    if (ix == pdu_count) {
        // Never answer a response: only a request's unknown id is nacked.
        bool request = (id & 0x80000000u) == 0;
        std::optional<command_status> a;
        if (request) {
            if (!write_header(GENERIC_NACK, command_status::ESME_RINVCMDID, seq))
                return out_of_memory();
            a = command_status::ESME_RINVCMDID;
        }
        if (!push(protocol_error{problem::unknown_command, "a command_id that is not an SMPP v3.4 PDU",
                                 id, seq, a, 0, p}))
            out_of_memory();
        return;
    }
    role from = peer_of(opt.side);
    cell c = rule_at(ix, from, st);
    if (rule_of(ix, from).request)
        return receive_request(p, ix, id, c);
    if (c != cell::yes) {
        if (!push(protocol_error{problem::not_allowed, "a PDU that may not come in this state",
                                 id, seq, std::nullopt, 0, p}))
            out_of_memory();
        return;
    }
    if (id != OUTBIND && id != ALERT_NOTIFICATION)
        return receive_response(p, ix, id);
    result<pdu_view> v = decode(p);
    if (!v) {
        if (!push(protocol_error{problem::malformed, "a PDU that does not decode", id, seq,
                                 std::nullopt, v.error().code(), p}))
            out_of_memory();
        return;
    }
    if (id == OUTBIND)
        set_state(state::outbind);
    if (!push_made<request_received>([&] { return request_received{{}, *v}; }))
        out_of_memory();
}

[[gnu::always_inline]] inline void session_impl::receive(std::span<const std::uint8_t> p) noexcept
{
    if (!make_room(step_events)) [[unlikely]]
        return out_of_memory();
    std::uint32_t id = load32(p.data() + 4);
    pdu_index ix = index_of(id);
    std::uint32_t bit = std::uint32_t{1} << ix;
    if ((responses_in & bit) != 0)
        return receive_response(p, ix, id);
    if ((requests_in & bit) != 0)
        return receive_request(p, ix, id, cell::yes);
    receive_ruled(p, ix, id);
}

void session_impl::unframable(std::span<const std::uint8_t> head, std::string_view reason) noexcept
{
    // SMPP v3.4 answers a bad command_length with generic_nack; no
    // sequence_number can be trusted, so it carries 0.
    if (write_header(GENERIC_NACK, command_status::ESME_RINVCMDLEN, 0))
        push(protocol_error{problem::bad_length, reason, 0, 0, command_status::ESME_RINVCMDLEN, 0,
                            head});
    close_with(close_reason::unframable, reason);
}

} // namespace tarvex::session::detail

namespace tarvex::session {

using detail::session_impl;

bool engine::feed_octets(std::span<const std::uint8_t> in, time_point now)
{
    session_impl &s = detail::inside(impl_);
    if (s.st == state::closed)
        return true;
    if (s.borrowing > 0)
        return s.refuse(errc::events_pending,
                        "tarvex::session::feed: events of the last feed are still to be pulled");
    if (now > s.now)
        s.now = now;
    if (!in.empty())
        s.last_rx = s.now;
    // Whole PDUs at the front, as nearly every one comes, taken without the
    // framer's call; frame() decides every other case below. A length of
    // 16 to max_pdu, in one test.
    if (s.piece_len == 0) {
        while (in.size() >= 16) {
            std::uint32_t length = detail::load32(in.data());
            if (length - 16 > s.opt.max_pdu - 16 || length > in.size())
                break;
            s.receive(in.first(length));
            in = in.subspan(length);
            if (s.st == state::closed)
                break;
        }
    }
    while (!in.empty() && s.st != state::closed) {
        if (s.piece_len == 0) {
            frame_result f = frame(in, s.opt.max_pdu);
            if (f.status == frame_status::complete) {
                s.receive(in.first(f.length));
                in = in.subspan(f.length);
                continue;
            }
            if (f.status == frame_status::unframable) {
                s.unframable(in.first(4), f.reason);
                break;
            }
            // The start of a PDU that comes in pieces.
            std::size_t want = f.command_length ? f.command_length : 16;
            if (!s.piece[s.piece_at].reserve(s.mem, want, 0)) {
                s.out_of_memory();
                break;
            }
            std::memcpy(s.piece[s.piece_at].data(), in.data(), in.size());
            s.piece_len = in.size();
            break;
        }
        detail::flat_array<std::uint8_t> &buf = s.piece[s.piece_at];
        std::size_t take;
        if (s.piece_len < 4) {
            take = std::min(4 - s.piece_len, in.size());
            std::memcpy(buf.data() + s.piece_len, in.data(), take);
            s.piece_len += take;
            in = in.subspan(take);
            if (s.piece_len < 4)
                break;
        }
        frame_result f = frame({buf.data(), s.piece_len}, s.opt.max_pdu);
        if (f.status == frame_status::unframable) {
            s.unframable({buf.data(), 4}, f.reason);
            break;
        }
        std::size_t total = f.command_length;
        if (!buf.reserve(s.mem, total, s.piece_len)) {
            s.out_of_memory();
            break;
        }
        take = std::min(total - s.piece_len, in.size());
        std::memcpy(buf.data() + s.piece_len, in.data(), take);
        s.piece_len += take;
        in = in.subspan(take);
        if (s.piece_len == total) {
            s.piece_len = 0;
            s.piece_at ^= 1;
            s.receive({buf.data(), total});
        }
    }
    if (s.timers_from <= s.now) [[unlikely]] {
        if (s.timer_due())
            s.run_timers();
        s.settle_timers();
    }
    if (s.st == state::closed && s.why == close_reason::no_memory)
        return s.refuse(errc::no_memory, "tarvex::session::feed: no memory: the session closed");
    return true;
}

} // namespace tarvex::session
