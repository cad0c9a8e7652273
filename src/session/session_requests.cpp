// Requests of this side: sequence numbers, the flat table and the list of
// live requests in the order of their deadlines, the window and throttling.
#include "session_impl.h"

namespace tarvex::session::detail {

// Doubles the table, each entry moved to the slot of its sequence_number
// under the wider mask (no two meet there: they did not under the narrower
// one), and the live list linked again in its order.
static bool grow(session_impl &s) noexcept
{
    std::size_t cap = s.table.capacity() * 2;
    flat_array<outgoing> bigger;
    if (!bigger.reserve(s.mem, cap, 0))
        return false;
    cap = bigger.capacity();
    auto mask = static_cast<std::uint32_t>(cap - 1);
    for (std::size_t i = 0; i < cap; ++i)
        bigger[i].kind = slot_kind::free;
    for (std::size_t i = 0; i < s.table.capacity(); ++i)
        if (s.table[i].kind != slot_kind::free)
            bigger[s.table[i].seq & mask] = s.table[i];
    std::uint32_t old = s.head;
    std::uint32_t prev = nil;
    while (old != nil) {
        std::uint32_t at = s.table[old].seq & mask;
        bigger[at].prev = prev;
        if (prev != nil)
            bigger[prev].next = at;
        else
            s.head = at;
        prev = at;
        old = s.table[old].next;
    }
    if (prev != nil)
        bigger[prev].next = nil;
    s.tail = prev;
    s.table.free(s.mem);
    s.table.swap(bigger);
    s.mask = mask;
    return true;
}

bool session_impl::grow_table() noexcept { return grow(*this); }

bool session_impl::send_internal(std::uint32_t id, std::uint32_t &seq) noexcept
{
    std::uint32_t slot;
    std::uint32_t keep = next_seq;
    if (!seq_slot(seq, slot) || !write_header(id, command_status::ESME_ROK, seq)) {
        next_seq = keep;
        return false;
    }
    table[slot] = {seq, id, 0, now, nil, nil, slot_kind::internal, false};
    return true;
}

void session_impl::window_or_unbind() noexcept
{
    if (cases.refused && in_window < opt.window && !paused) {
        cases.refused = false;
        if (!push(window_open{}))
            return out_of_memory();
    }
    if (cases.unbinding && unbind_seq == 0 && live == 0 && st != state::unbound &&
        st != state::closed)
        start_unbind();
}

void session_impl::throttle(const outgoing &o, command_status status) noexcept
{
    std::optional<time_point> until;
    if (opt.throttle_pause > duration::zero()) {
        if (!paused) {
            paused = true;
            pause_until = now + pause_next;
            timer_at(pause_until);
            pause_next = pause_next * 2 < opt.throttle_pause_max ? pause_next * 2
                                                                 : opt.throttle_pause_max;
        }
        until = pause_until;
    }
    if (!push(throttled{o.user, o.seq, status, until}))
        out_of_memory();
}

} // namespace tarvex::session::detail
