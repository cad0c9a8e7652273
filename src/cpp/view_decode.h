/* The view decoder without its result, for the session engine, which
 * decodes each PDU into the slot of the event that reports it and knows the
 * PDU's type already: each view type's decode in the order of pdus.def,
 * plain_decoders[place] for the type that octets 4 to 7 name, called
 * without a dispatch on the id. The view comes back by value (made in the
 * caller's place), and `failed` says whether it decoded: 0, or the error
 * number that decode() gives. A view that did not decode holds nothing to
 * read. */
#ifndef TARVEX_CPP_VIEW_DECODE_H
#define TARVEX_CPP_VIEW_DECODE_H

#include <cstdint>
#include <span>

#include "codec_core.h"
#include "tarvex/views.hpp"

namespace tarvex::detail {

using plain_decoder = pdu_view (*)(std::span<const std::uint8_t>, int &) noexcept;
extern const plain_decoder plain_decoders[pdu_type_count];

} // namespace tarvex::detail

#endif
