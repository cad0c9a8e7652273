// The delivery receipt of one destination of a message: a deliver_sm from
// the destination back to the source, esm_class 0x04, the customary text
// and the receipted_message_id and message_state parameters.
#ifndef TARVEX_SMSC_RECEIPTS_HPP
#define TARVEX_SMSC_RECEIPTS_HPP

#include <string>

#include <tarvex/record.hpp>
#include <tarvex/result.hpp>

#include "message_store.hpp"

namespace tarvex::smsc {

// Whether registered_delivery asks for a receipt when a message ends in
// `state`: 1 in its low bits at any final state, 2 on failure only.
bool receipt_wanted(std::uint8_t registered_delivery, message_state state);

// `id:… sub:001 dlvrd:… submit date:… done date:… stat:… err:… text:…`
std::string receipt_text(const message &m, const destination &d);

result<record<deliver_sm_t>> build_receipt_pdu(const message &m, const destination &d);

} // namespace tarvex::smsc

#endif
