// The state table's expansion: one constant array, checked at compile time
// to have a line for every PDU and side.
#include "session_table.h"

#include <array>

namespace tarvex::session::detail {

namespace {

constexpr int side_esme = 0;
constexpr int side_smsc = 1;

using table_type = std::array<std::array<rule_row, 2>, pdu_count>;

constexpr table_type make_table()
{
    table_type t{};
#define TVX_SESSION_REQUEST(pdu, from, open, outbind, tx, rx, trx, unbound)                  \
    t[ix_##pdu][side_##from] = {{cell::open, cell::outbind, cell::tx, cell::rx, cell::trx,  \
                                 cell::unbound},                                          \
                                true, true};
#define TVX_SESSION_ONEWAY(pdu, from, open, outbind, tx, rx, trx, unbound)                   \
    t[ix_##pdu][side_##from] = {{cell::open, cell::outbind, cell::tx, cell::rx, cell::trx,  \
                                 cell::unbound},                                          \
                                false, true};
#include "def_frame/session_states.def"
    return t;
}

constexpr table_type table = make_table();

constexpr bool complete()
{
    for (const auto &pdu : table)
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

pdu_index index_of(std::uint32_t command_id) noexcept
{
    switch (command_id) {
#define TVX_PDU(name, constant, id)                                                        \
    case id:                                                                               \
        return ix_##name;
#include "def_frame/pdus.def"
    }
    return pdu_count;
}

const rule_row &rule_of(pdu_index pdu, role from) noexcept
{
    return table[pdu][from == role::esme ? side_esme : side_smsc];
}

cell rule_at(pdu_index pdu, role from, state s) noexcept
{
    const rule_row &r = rule_of(pdu, from);
    auto column = static_cast<int>(s);
    if (column >= table_states)
        return r.request ? cell::bndsts : cell::no;
    return r.cells[column];
}

} // namespace tarvex::session::detail
