/*
 * Turns a command_id known only at run time into its record type, through a switch generated from
 * def_frame/pdus.def, and encodes that record with nothing but its header set.
 */
#include "responses.hpp"

namespace tarvex::smsc {

std::vector<std::uint8_t> bare_pdu(std::uint32_t id, command_status status,
                                   std::uint32_t sequence_number, std::string &note)
{
    switch (id) {
#define TVX_PDU(name, constant, value)                                                     \
    case value: {                                                                          \
        record<::name##_t> r;                                                              \
        return encode_with(r, status, sequence_number, note);                              \
    }
#include "def_frame/pdus.def"
    }
    // A known id has returned from its case by now.
    note = "no PDU has command_id " + std::to_string(id);
    return {};
}

} // namespace tarvex::smsc
