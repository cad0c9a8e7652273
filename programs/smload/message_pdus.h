// The submit_sm PDUs of smload's message, encoded once: one per part of the
// text, which the sessions send again and again (the engine sets each one's
// sequence_number).
#ifndef SMLOAD_MESSAGE_PDUS_H
#define SMLOAD_MESSAGE_PDUS_H

#include <cstdint>
#include <vector>

#include <tarvex/result.hpp>

#include "load_options.h"

namespace smload {

using pdu_bytes = std::vector<std::uint8_t>;

tarvex::result<std::vector<pdu_bytes>> message_pdus(const load_options &o);

} // namespace smload

#endif
