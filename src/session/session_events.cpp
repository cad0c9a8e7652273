// The event queue: a ring of events, and after it the close's events, made
// from the table as they are pulled so that a close needs no memory.
#include "session_impl.h"

namespace tarvex::session::detail {

namespace {

// Events that hold views or octets of the input.
bool borrows(const event &e) noexcept
{
    return std::holds_alternative<request_received>(e) || std::holds_alternative<response>(e) ||
           std::holds_alternative<late_response>(e) || std::holds_alternative<protocol_error>(e);
}

} // namespace

bool session_impl::push(const event &e) noexcept
{
    std::size_t cap = events.capacity();
    if (ev_count == cap) {
        flat_array<event> bigger;
        if (!bigger.reserve(mem, cap ? cap * 2 : 64, 0))
            return false;
        for (std::size_t i = 0; i < ev_count; ++i)
            bigger[i] = events[(ev_head + i) & (cap - 1)];
        events.free(mem);
        events.swap(bigger);
        ev_head = 0;
        cap = events.capacity();
    }
    events[(ev_head + ev_count) & (cap - 1)] = e;
    ++ev_count;
    if (borrows(e))
        ++borrowing;
    return true;
}

const event *session_impl::pull() noexcept
{
    if (ev_count > 0) {
        current = events[ev_head];
        ev_head = (ev_head + 1) & (events.capacity() - 1);
        --ev_count;
        if (borrows(current))
            --borrowing;
        return &current;
    }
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
