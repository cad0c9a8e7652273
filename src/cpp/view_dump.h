/* The record dump of a view (tarvex::to_string). */
#ifndef TARVEX_CPP_VIEW_DUMP_H
#define TARVEX_CPP_VIEW_DUMP_H

#include <cstddef>
#include <cstdint>

#include "tarvex/views.hpp"

namespace tarvex {

// Writes the dump of the view of PDU type `id` into `size` octets of
// `text`, NUL-terminated (empty for an unknown `id`); false when it does not
// fit.
bool dump_view(std::uint32_t id, const detail::view_base &view, char *text, std::size_t size);

} // namespace tarvex

#endif
