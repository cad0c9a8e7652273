// Views and records as text: to_string() gives the record dump of
// tarvex_dumpPdu (one field a line, names aligned, codes with their standard
// names) without its buffer limit, and to_json() one canonical JSON object
// of the PDU; the JSON format is described in the README. operator<< writes
// the dump. A record's JSON is that of the PDU it encodes to, so it is the
// encoding's error for a record that does not encode.
#ifndef TARVEX_PDU_TEXT_HPP
#define TARVEX_PDU_TEXT_HPP

#include <concepts>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "encode.hpp"
#include "record.hpp"
#include "tarvex_export.h"
#include "views.hpp"

namespace tarvex {

TARVEX_EXTERN std::string to_string(const pdu_view &v);
TARVEX_EXTERN std::string to_json(const pdu_view &v);

namespace detail {
// The text of the view of PDU type `id` at `view`: its dump, or its JSON.
TARVEX_EXTERN std::string view_text(std::uint32_t id, const view_base &view, bool json);
// The dump of the C record of type `id` at `rec`.
TARVEX_EXTERN std::string record_dump(std::uint32_t id, const void *rec);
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

template <class T> std::string to_string(const record<T> &r)
{
    return detail::record_dump(static_cast<std::uint32_t>(record<T>::pdu_id), &r.get());
}
template <class T> result<std::string> to_json(const record<T> &r)
{
    std::vector<std::uint8_t> storage;
    auto v = view_of(r, storage);
    if (!v)
        return v.error();
    return to_json(*v);
}

inline std::ostream &operator<<(std::ostream &o, const pdu_view &v) { return o << to_string(v); }
template <class View>
    requires std::derived_from<View, detail::view_base>
std::ostream &operator<<(std::ostream &o, const View &v)
{
    return o << to_string(v);
}
template <class T> std::ostream &operator<<(std::ostream &o, const record<T> &r)
{
    return o << to_string(r);
}

} // namespace tarvex

#endif
