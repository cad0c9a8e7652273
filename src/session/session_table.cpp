// The state table's checks: a line for every PDU and side, each well formed.
#include "session_table.h"

namespace tarvex::session::detail {

namespace {

constexpr bool complete()
{
    for (const auto &pdu : session_table)
        for (const rule_row &r : pdu) {
            if (!r.present)
                return false;
            // A request's cells answer; a one-way PDU's only pass or drop.
            for (cell c : r.cells)
                if (r.request ? c == cell::no : (c != cell::yes && c != cell::no))
                    return false;
        }
    return true;
}
static_assert(complete(), "session_states.def needs one well-formed line for every PDU and side");

} // namespace

} // namespace tarvex::session::detail
