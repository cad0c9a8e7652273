/*
 * Settles a message's final state and error code, and names states for receipts. A matching route
 * decides without touching the random sequence; only without one can the weighted shares take a
 * draw.
 */
#include "final_states.hpp"

namespace tarvex::smsc {

outcome decide_outcome(const settings &s, std::string_view destination, seeded_random &random)
{
    const prefix_state *route = nullptr;
    for (const prefix_state &r : s.routes)
        if (destination.starts_with(r.prefix) &&
            (!route || r.prefix.size() > route->prefix.size()))
            route = &r;
    if (route)
        return {route->state, route->error};

    double total = 0;
    for (const state_share &sh : s.final_states)
        total += sh.share;
    if (s.final_states.empty() || total <= 0)
        return {};
    // One draw per message, whatever the shares, so that the sequence of
    // draws does not depend on them.
    double at = random.percent() * total / 100;
    // With shares 70 and 30 and a percent() of 80, `at` starts at 80, passes the first share,
    // drops to 10 and lands in the second.
    for (const state_share &sh : s.final_states) {
        if (at < sh.share)
            return {sh.state, sh.error};
        at -= sh.share;
    }
    // Rounding in the subtractions can leave `at` just past the last share; the last entry then
    // takes it.
    return {s.final_states.back().state, s.final_states.back().error};
}

std::string_view stat_word(message_state state)
{
    switch (state) {
    case message_state::enroute:
        return "ENROUTE";
    case message_state::delivered:
        return "DELIVRD";
    case message_state::expired:
        return "EXPIRED";
    case message_state::deleted:
        return "DELETED";
    case message_state::undeliverable:
        return "UNDELIV";
    case message_state::accepted:
        return "ACCEPTD";
    case message_state::unknown:
        return "UNKNOWN";
    case message_state::rejected:
        return "REJECTD";
    }
    return "UNKNOWN";
}

} // namespace tarvex::smsc
