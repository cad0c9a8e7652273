// The state table of def_frame/session_states.def as data: for each PDU (by
// its place in pdus.def), each sending side and each state, whether it may
// travel, and how a request that may not is answered.
#ifndef TARVEX_SESSION_TABLE_H
#define TARVEX_SESSION_TABLE_H

#include <cstdint>

#include "tarvex/session.hpp"

namespace tarvex::session::detail {

// The 27 PDUs in the order of pdus.def.
enum pdu_index : std::uint8_t {
#define TVX_PDU(name, constant, id) ix_##name,
#include "def_frame/pdus.def"
    pdu_count
};

// The place of a command_id in pdus.def, or pdu_count for one it lacks.
pdu_index index_of(std::uint32_t command_id) noexcept;

enum class cell : std::uint8_t {
    yes,    // it may travel
    bndsts, // a request answered ESME_RINVBNDSTS
    alybnd, // a bind answered ESME_RALYBND
    nack,   // a request answered with generic_nack, ESME_RINVCMDID
    no,     // a PDU without a response, dropped
};

// The states that the table has columns for: all but closed.
inline constexpr int table_states = 6;

struct rule_row {
    cell cells[table_states];
    bool request; // a TVX_SESSION_REQUEST line: the PDU takes a response
    bool present;
};

// The row of a PDU sent by `from`.
const rule_row &rule_of(pdu_index pdu, role from) noexcept;

// What the table says of the PDU sent by `from` in `s`; closed lets nothing
// through (a request gives bndsts, any other PDU no).
cell rule_at(pdu_index pdu, role from, state s) noexcept;

// The command_id of the response to a request, and whether the id is that
// of a PDU answered by a response.
inline std::uint32_t response_id(std::uint32_t request) noexcept { return request | 0x80000000u; }

inline bool is_bind(std::uint32_t id) noexcept
{
    return id == BIND_TRANSMITTER || id == BIND_RECEIVER || id == BIND_TRANSCEIVER;
}

// The state a bind of command_id `bind_id` leads to when accepted.
inline state bound_state(std::uint32_t bind_id) noexcept
{
    return bind_id == BIND_TRANSMITTER ? state::bound_tx
           : bind_id == BIND_RECEIVER  ? state::bound_rx
                                       : state::bound_trx;
}

inline bool is_bound(state s) noexcept
{
    return s == state::bound_tx || s == state::bound_rx || s == state::bound_trx;
}

} // namespace tarvex::session::detail

#endif
