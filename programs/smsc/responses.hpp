// Encoding what the simulator sends: a record with its header set, and the
// bare response of any command with a status (header and an empty body).
#ifndef TARVEX_SMSC_RESPONSES_HPP
#define TARVEX_SMSC_RESPONSES_HPP

#include <cstdint>
#include <string>
#include <vector>

#include <tarvex/encode.hpp>

namespace tarvex::smsc {

// The record's PDU with the status and sequence_number given; on an
// encoding error, `note` says why and the octets are empty.
template <class T>
std::vector<std::uint8_t> encode_with(record<T> &r, command_status status,
                                      std::uint32_t sequence_number, std::string &note)
{
    r->command_status = static_cast<std::uint32_t>(status);
    r->sequence_number = sequence_number;
    std::vector<std::uint8_t> out;
    if (auto n = encode(r, out); !n)
        note = n.error().text();
    return out;
}

// The PDU of `id` (a response, or generic_nack) with every field empty.
std::vector<std::uint8_t> bare_pdu(std::uint32_t id, command_status status,
                                   std::uint32_t sequence_number, std::string &note);

} // namespace tarvex::smsc

#endif
