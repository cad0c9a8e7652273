// Outbind: the simulator connects to an account's ESME and asks it to bind
// (as a receiver) on that connection.
#ifndef TARVEX_SMSC_OUTBIND_HPP
#define TARVEX_SMSC_OUTBIND_HPP

#include <cstdint>
#include <string_view>
#include <vector>

#include <tarvex/result.hpp>

#include "settings.hpp"

namespace tarvex::smsc {

// "host:port" or "[v6 address]:port", port 1 to 65535.
result<outbind_address> parse_outbind_address(std::string_view text);

// The outbind PDU of the account (system_id, password), sequence_number 0:
// the session engine numbers it.
std::vector<std::uint8_t> outbind_pdu(const account &a);

} // namespace tarvex::smsc

#endif
