// Views as text: to_string() gives the record dump of tarvex_dumpPdu (one
// field a line, names aligned, codes with their standard names) without its
// buffer limit, and to_json() one canonical JSON object of the PDU; the
// JSON format is described in the README.
#ifndef TARVEX_PDU_TEXT_HPP
#define TARVEX_PDU_TEXT_HPP

#include <concepts>
#include <cstdint>
#include <string>

#include "tarvex_export.h"
#include "views.hpp"

namespace tarvex {

TARVEX_EXTERN std::string to_string(const pdu_view &v);
TARVEX_EXTERN std::string to_json(const pdu_view &v);

namespace detail {
// The text of the view of PDU type `id` at `view`: its dump, or its JSON.
TARVEX_EXTERN std::string view_text(std::uint32_t id, const view_base &view, bool json);
} // namespace detail

// The same for one PDU type's view (submit_sm_view, ...).
template <class View>
    requires std::derived_from<View, detail::view_base>
std::string to_string(const View &v)
{
    return detail::view_text(static_cast<std::uint32_t>(View::pdu_id), v, false);
}
template <class View>
    requires std::derived_from<View, detail::view_base>
std::string to_json(const View &v)
{
    return detail::view_text(static_cast<std::uint32_t>(View::pdu_id), v, true);
}

} // namespace tarvex

#endif
