/* The view decoder without its result, for the session engine, which
 * decodes each PDU into the slot of the event that reports it: the view
 * comes back by value (made in the caller's place), and `failed` says
 * whether it decoded: 0, or the error number that decode() gives. A view
 * that did not decode holds nothing to read. */
#ifndef TARVEX_CPP_VIEW_DECODE_H
#define TARVEX_CPP_VIEW_DECODE_H

#include <cstdint>
#include <span>

#include "tarvex/views.hpp"

namespace tarvex::detail {

pdu_view decode_unwrapped(std::span<const std::uint8_t> pdu, int &failed) noexcept;

} // namespace tarvex::detail

#endif
