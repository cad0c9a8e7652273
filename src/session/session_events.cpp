// The event queue: a ring of events, and after it the close's events, made
// from the table as they are pulled so that a close needs no memory.
//
// next_event() hands out a pointer into the ring, not a copy (an event is
// some 260 octets): the slot stays out of use until the next pull, and when
// the ring grows meanwhile its old storage is kept (retired) until the ring
// grows again, the close's events are pulled or the engine ends.
#include <algorithm>
#include <cstdint>

#include "session_impl.h"

namespace tarvex::session::detail {

bool session_impl::grow_events(std::size_t n) noexcept
{
    std::size_t cap = events.capacity();
    flat_array<event> bigger;
    std::size_t want = cap ? cap * 2 : 64;
    while (want < ev_count + n + 1)
        want *= 2;
    if (!bigger.reserve(mem, want, 0))
        return false;
    for (std::size_t i = 0; i < ev_count; ++i)
        bigger[i] = events[(ev_head + i) & (cap - 1)];
    if (current_in_ring) {
        retired.free(mem);
        retired.swap(events);
        current_in_ring = false;
    }
    events.free(mem);
    events.swap(bigger);
    ev_mask = events.capacity() - 1;
    ev_head = 0;
    decode_offset = ~std::uintptr_t{0};
    return true;
}

namespace {
// Whether an event at `at` and the `n` octets at `p` share no low 12
// address bits.
bool clear_of(std::uintptr_t at, const void *p, std::size_t n) noexcept
{
    constexpr std::uintptr_t page = 4096;
    std::uintptr_t gap = (at - reinterpret_cast<std::uintptr_t>(p)) & (page - 1);
    return gap >= n && gap <= page - sizeof(event);
}
} // namespace

void session_impl::choose_decode_front(const std::uint8_t *in) noexcept
{
    std::size_t tries = std::min<std::size_t>(16, ev_mask + 1);
    auto at = reinterpret_cast<std::uintptr_t>(events.data());
    std::size_t h = 0;
    for (; h < tries; ++h, at += sizeof(event))
        if (clear_of(at, in, input_span) && clear_of(at, this, hot_state))
            break;
    decode_front = h < tries ? h : 0;
    decode_slot = &events[decode_front];
    decode_offset = reinterpret_cast<std::uintptr_t>(in) & 4095;
}

const event *session_impl::pull_rest() noexcept
{
    if (retired.data())
        retired.free(mem);
    current_in_ring = false;
    const event *e = nullptr;
    if (ev_count > 0 && pull(e))
        return e;
    switch (closing) {
    case close_step::state_change:
        closing = close_step::unanswered;
        current = state_changed{closed_from, state::closed};
        return &current;
    case close_step::unanswered:
        if (head != nil) {
            outgoing &o = table[head];
            current = unanswered{o.user, command_id{o.command_id}, o.seq};
            end_live(head);
            o.kind = slot_kind::free;
            return &current;
        }
        [[fallthrough]];
    case close_step::closed:
        closing = close_step::done;
        current = closed{why, close_view};
        return &current;
    case close_step::none:
    case close_step::done:
        break;
    }
    return nullptr;
}

} // namespace tarvex::session::detail
