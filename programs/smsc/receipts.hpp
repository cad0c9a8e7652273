// The delivery receipt of one destination of a message: a deliver_sm from
// the destination back to the source, esm_class 0x04, the customary text
// and the receipted_message_id and message_state parameters. An
// intermediate notification is the same with esm_class 0x20 and the state
// the message is in on its way.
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

// Whether registered_delivery asks for an intermediate notification: 0x10.
bool notification_wanted(std::uint8_t registered_delivery);

// `id:… sub:001 dlvrd:… submit date:… done date:… stat:… err:… text:…`
std::string receipt_text(const message &m, const destination &d);

result<record<deliver_sm_t>> build_receipt_pdu(const message &m, const destination &d);

// The intermediate notification of a message still on its way at `at`:
// stat ENROUTE, its done date `at`.
result<record<deliver_sm_t>> build_notification_pdu(const message &m, const destination &d,
                                                    millis at);

} // namespace tarvex::smsc

#endif
