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

// Why an account cannot be outbound to (tarvex::error::code()).
enum outbind_refusal {
    outbind_no_account = 2001, // no account of that system_id
    outbind_no_address = 2002, // the account has no outbind address
    outbind_no_answer = 2003,  // the event loop did not take the request
};

// The account of `system_id` with its outbind address, for --outbind and
// the HTTP API alike.
result<const account *> outbind_account(const settings &s, std::string_view system_id);

// "host:port" or "[v6 address]:port", port 1 to 65535.
result<outbind_address> parse_outbind_address(std::string_view text);

// The outbind PDU of the account (system_id, password), sequence_number 0:
// the session engine numbers it.
std::vector<std::uint8_t> outbind_pdu(const account &a);

} // namespace tarvex::smsc

#endif
