/*
 * Turns numeric counts into named ones, adding to what `out` already holds, so that several
 * tallies can be summed in one map and codes sharing a name share an entry.
 */
#include "code_tally.hpp"

#include <tarvex/codes.hpp>

namespace tarvex::smsc {

void code_tally::name_into(std::map<std::string, std::uint64_t> &out) const
{
    auto name = [&](std::uint32_t code) {
        return kind_ == kind::pdu ? to_string(static_cast<command_id>(code))
                                  : to_string(static_cast<command_status>(code));
    };
    for (std::size_t i = 0; i < direct; ++i)
        if (touched_.test(i))
            out[name(code_at(i))] += counts_[i];
    for (const auto &[code, n] : others_)
        out[name(code)] += n;
}

} // namespace tarvex::smsc
