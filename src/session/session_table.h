// The state table of def_frame/session_states.def as data: for each PDU (by
// its place in pdus.def), each sending side and each state, whether it may
// travel, and how a request that may not is answered.
#ifndef TARVEX_SESSION_TABLE_H
#define TARVEX_SESSION_TABLE_H

#include <array>
#include <cstdint>
#include <iterator>

#include "tarvex/session.hpp"

namespace tarvex::session::detail {

// The 27 PDUs in the order of pdus.def.
enum pdu_index : std::uint8_t {
#define TVX_PDU(name, constant, id) ix_##name,
#include "def_frame/pdus.def"
    pdu_count
};

// The place of each command_id in pdus.def, looked up by its response bit
// and its low nine bits (every id of the 27 has no others) as one index of
// ten bits: a table read in place of a switch of 27 sparse cases, as this
// runs for every PDU sent and received.
inline constexpr std::uint32_t id_low_bits = 0x1FFu;
using index_table = std::array<pdu_index, 2 * (id_low_bits + 1)>;

// The table's index of a command_id that has no other bits.
constexpr std::uint32_t index_key(std::uint32_t id) { return id >> 22 | (id & id_low_bits); }

constexpr index_table make_index_table()
{
    index_table t{};
    for (pdu_index &ix : t)
        ix = pdu_count;
#define TVX_PDU(name, constant, id) t[index_key(id)] = ix_##name;
#include "def_frame/pdus.def"
    return t;
}

inline constexpr index_table pdu_indexes = make_index_table();

constexpr std::size_t indexed_pdus()
{
    std::size_t n = 0;
    for (pdu_index ix : pdu_indexes)
        n += ix != pdu_count;
    return n;
}
static_assert(indexed_pdus() == pdu_count, "two command_ids share a place in the index table");
// Sets of PDUs are bits of a word, by place.
static_assert(pdu_count < 32);

// pdu_ids, the command_id of each place in pdus.def, is in session.hpp.
static_assert(std::size(pdu_ids) == pdu_count);

// The place of a command_id in pdus.def, or pdu_count for one it lacks.
inline pdu_index index_of(std::uint32_t command_id) noexcept
{
    if ((command_id & ~(0x80000000u | id_low_bits)) != 0)
        return pdu_count;
    return pdu_indexes[index_key(command_id)];
}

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

using table_type = std::array<std::array<rule_row, 2>, pdu_count>;

constexpr table_type make_table()
{
    table_type t{};
    constexpr int esme = 0;
    constexpr int smsc = 1;
#define TVX_SESSION_REQUEST(pdu, from, open, outbind, tx, rx, trx, unbound)                  \
    t[ix_##pdu][from] = {                                                                  \
        {cell::open, cell::outbind, cell::tx, cell::rx, cell::trx, cell::unbound}, true, true};
#define TVX_SESSION_ONEWAY(pdu, from, open, outbind, tx, rx, trx, unbound)                   \
    t[ix_##pdu][from] = {                                                                  \
        {cell::open, cell::outbind, cell::tx, cell::rx, cell::trx, cell::unbound}, false, true};
#include "def_frame/session_states.def"
    (void)esme;
    (void)smsc;
    return t;
}

inline constexpr table_type session_table = make_table();

// The other side of a session.
inline role peer_of(role r) noexcept { return r == role::esme ? role::smsc : role::esme; }

// The row of a PDU sent by `from`.
inline const rule_row &rule_of(pdu_index pdu, role from) noexcept
{
    return session_table[pdu][from == role::esme ? 0 : 1];
}

// What the table says of the PDU sent by `from` in `s`; closed lets nothing
// through (a request gives bndsts, any other PDU no).
inline cell rule_at(pdu_index pdu, role from, state s) noexcept
{
    const rule_row &r = rule_of(pdu, from);
    auto column = static_cast<int>(s);
    if (column >= table_states)
        return r.request ? cell::bndsts : cell::no;
    return r.cells[column];
}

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
