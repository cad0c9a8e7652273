// How a message ends: by the first route whose prefix its destination
// starts with (the longest, when several do), else by the configured
// shares, drawn from the seeded sequence.
#ifndef TARVEX_SMSC_FINAL_STATES_HPP
#define TARVEX_SMSC_FINAL_STATES_HPP

#include <string_view>

#include "seeded_random.hpp"
#include "settings.hpp"

namespace tarvex::smsc {

struct outcome {
    message_state state = message_state::delivered;
    unsigned error = 0;
};

outcome decide_outcome(const settings &s, std::string_view destination, seeded_random &random);

// The seven letters a receipt's stat field gives a state: DELIVRD, UNDELIV...
std::string_view stat_word(message_state state);

} // namespace tarvex::smsc

#endif
