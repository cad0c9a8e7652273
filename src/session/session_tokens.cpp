// Requests of the peer awaiting the application's answer: slots reused
// through a free list, each handed out with a new generation, so that a
// token answered once, or of an earlier request in its slot, is refused.
#include "session_impl.h"

namespace tarvex::session::detail {

std::optional<token> session_impl::take_token(std::uint32_t seq, std::uint32_t id) noexcept
{
    std::uint32_t slot;
    if (free_token != nil) {
        slot = free_token;
        free_token = tokens[slot].next_free;
    } else {
        if (!tokens.reserve(mem, tokens_used + 1, tokens_used))
            return std::nullopt;
        slot = static_cast<std::uint32_t>(tokens_used++);
    }
    if (++generation == 0)
        generation = 1;
    tokens[slot] = {seq, id, generation, nil};
    ++backlog;
    return token{slot, generation};
}

incoming *session_impl::token_entry(token t) noexcept
{
    if (t.generation == 0 || t.slot >= tokens_used || tokens[t.slot].generation != t.generation)
        return nullptr;
    return &tokens[t.slot];
}

void session_impl::drop_token(token t) noexcept
{
    tokens[t.slot].generation = 0;
    tokens[t.slot].next_free = free_token;
    free_token = t.slot;
    --backlog;
}

} // namespace tarvex::session::detail
