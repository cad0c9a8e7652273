// The session's state over time: changes of state, the close, the timers,
// the unbind in order.
#include <algorithm>

#include "session_impl.h"

namespace tarvex::session::detail {

// Wraps the code and text in an error that converts to a failed result; a caller with another
// result type takes the error back out, as no_output_memory does.
result<void> fail(errc code, const char *text)
{
    return error(static_cast<int>(code), text);
}

// Keeps the error in refusal and returns false, so that a caller can refuse in one return
// statement; the session's state stays as it was.
bool session_impl::refuse(errc code, const char *why) noexcept
{
    refusal = error(static_cast<int>(code), why);
    return false;
}

bool session_impl::refuse(tarvex::error why) noexcept
{
    refusal = std::move(why);
    return false;
}

// Folds the state table into masks with one bit per pdu_index, so that receive tests a bit instead
// of looking up a rule. The masks depend on st and cases.unbinding, and are stale after either
// changes until this runs again.
void session_impl::refresh_rules() noexcept
{
    sendable = answered_kinds = windowed_kinds = requests_in = responses_in = 0;
    plain_requests_in = 0;
    role peer = peer_of(opt.side);
    for (unsigned ix = 0; ix < pdu_count; ++ix) {
        std::uint32_t id = pdu_ids[ix];
        std::uint32_t bit = 1u << ix;
        auto place = static_cast<pdu_index>(ix);
        const rule_row &row = rule_of(place, opt.side);
        if (rule_of(place, peer).request && !is_bind(id) && id != UNBIND && id != ENQUIRE_LINK &&
            !opt.answer_requests)
            plain_requests_in |= bit;
        // OUTBIND and ALERT_NOTIFICATION enter neither mask, which sends them to receive_ruled
        // even when they may come.
        if (rule_at(place, peer, st) == cell::yes) {
            if (rule_of(place, peer).request)
                requests_in |= bit;
            else if (id != OUTBIND && id != ALERT_NOTIFICATION)
                responses_in |= bit;
        }
        if (row.request) {
            answered_kinds |= bit;
            if (id != ENQUIRE_LINK)
                windowed_kinds |= bit;
        }
        if (st != state::closed && !cases.unbinding && id != UNBIND &&
            (row.request || id == OUTBIND || id == ALERT_NOTIFICATION) &&
            rule_at(place, opt.side, st) == cell::yes)
            sendable |= bit;
    }
    plain_sendable = sendable & windowed_kinds;
    for (std::uint32_t id : {BIND_TRANSMITTER, BIND_RECEIVER, BIND_TRANSCEIVER})
        plain_sendable &= ~(std::uint32_t{1} << index_of(id));
}

void session_impl::set_state(state to) noexcept
{
    if (to == st)
        return;
    state from = st;
    st = to;
    refresh_rules();
    if (!push(state_changed{from, to}))
        out_of_memory();
}

// The first close wins: a later call changes neither the reason nor the text. Nothing is pushed
// here, so closing needs no event memory and out_of_memory can rely on it; closing records the
// step to report from.
void session_impl::close_with(close_reason r, std::string_view text) noexcept
{
    if (st == state::closed)
        return;
    closed_from = st;
    st = state::closed;
    refresh_rules();
    why = r;
    std::size_t n = text.copy(close_text, sizeof close_text - 1);
    close_text[n] = 0;
    close_view = {close_text, n};
    closing = close_step::state_change;
    // Drops a PDU received only in part.
    piece_len = 0;
}

void session_impl::out_of_memory() noexcept
{
    close_with(close_reason::no_memory, "no memory for what the session needed");
}

// The deadline starts anew here, so time spent waiting for live requests does not shorten the wait
// for the response.
void session_impl::start_unbind() noexcept
{
    std::uint32_t seq;
    if (!send_internal(UNBIND, seq))
        return out_of_memory();
    unbind_seq = seq;
    unbind_deadline = now + opt.unbind_timeout;
    set_state(state::unbound);
}

void session_impl::answered_request(std::uint32_t id, command_status status) noexcept
{
    if (id == UNBIND) {
        close_with(close_reason::unbound, "the peer unbound");
    } else if (is_bind(id)) {
        // Cleared for a refused bind too, or receive_other_request would refuse the peer's next
        // attempt.
        bind_token = 0;
        if (status != command_status::ESME_ROK)
            return;
        set_state(bound_state(id));
        // set_state may itself have closed the session when its event found no memory.
        if (st != state::closed && !push(bound{st, peer_system_id}))
            out_of_memory();
    }
}

time_point session_impl::idle_due() const noexcept
{
    // Compared by subtraction because the sum could overflow: with a maximum of 100, an idle time
    // of 30 and last_rx at 80, 80 > 70 yields 100.
    return last_rx > time_point::max() - opt.enquire_link_idle ? time_point::max()
                                                               : last_rx + opt.enquire_link_idle;
}

void session_impl::settle_timers() noexcept
{
    time_point t = time_point::max();
    auto earliest = [&](time_point at) {
        if (at < t)
            t = at;
    };
    // The live list is in deadline order, so its head stands for all of it.
    if (head != nil)
        earliest(table[head].deadline);
    if (enquire_seq != 0)
        earliest(enquire_deadline);
    else if (opt.enquire_link_idle > duration::zero())
        earliest(idle_due());
    if (paused)
        earliest(pause_until);
    // The earliest possible time makes feed_octets call timer_due at every feed while unbinding.
    if (cases.unbinding)
        t = time_point::min();
    timers_from = t;
}

void session_impl::run_timers() noexcept
{
    while (st != state::closed && head != nil && table[head].deadline <= now) {
        if (!make_room(step_events))
            return out_of_memory();
        std::uint32_t at = head;
        outgoing &o = table[at];
        end_live(at);
        // The slot stays occupied, so that a response arriving after the timeout is reported as
        // late_response, not as unexpected.
        o.kind = slot_kind::late;
        if (is_bind(o.command_id))
            cases.bind_pending = false;
        if (!push(timed_out{o.user, command_id{o.command_id}, o.seq}))
            return out_of_memory();
        request_done();
    }
    if (st == state::closed)
        return;
    if (!make_room(step_events))
        return out_of_memory();
    if (enquire_seq != 0 && enquire_deadline <= now)
        return close_with(close_reason::link_dead, "enquire_link had no answer in time");
    if (is_bound(st) && !cases.unbinding && enquire_seq == 0 &&
        opt.enquire_link_idle > duration::zero() && now - last_rx >= opt.enquire_link_idle) {
        std::uint32_t seq;
        if (!send_internal(ENQUIRE_LINK, seq))
            return out_of_memory();
        enquire_seq = seq;
        enquire_deadline = now + opt.enquire_link_timeout;
    }
    if (paused && pause_until <= now) {
        paused = false;
        request_done();
        if (st == state::closed)
            return;
    }
    if (cases.unbinding) {
        // One deadline serves two waits: before the unbind is sent it limits the wait for live
        // requests, afterwards the wait for unbind_resp.
        if (unbind_seq == 0 && is_bound(st) && unbind_deadline <= now)
            start_unbind();
        else if (unbind_seq != 0 && unbind_deadline <= now)
            close_with(close_reason::unbind_timeout, "unbind_resp did not come in time");
    }
}

} // namespace tarvex::session::detail
