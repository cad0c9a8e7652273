/* tarvex::to_string and the dispatch of both texts of a view: the dump is
 * the codec's record dump run over the view, into a text that grows until
 * the whole dump fits. */
#include <string>

#include "tarvex/pdu_text.hpp"
#include "view_dump.h"

namespace tarvex {
namespace detail {

std::string view_json(std::uint32_t id, const view_base &view);

namespace {

std::string view_dump(std::uint32_t id, const view_base &view)
{
    // Most dumps of real PDUs fit the first size; a long one doubles it.
    std::string text(4096, '\0');
    while (!dump_view(id, view, text.data(), text.size()))
        text.assign(text.size() * 2, '\0');
    text.resize(std::char_traits<char>::length(text.data()));
    return text;
}

} // namespace

std::string view_text(std::uint32_t id, const view_base &view, bool json)
{
    return json ? view_json(id, view) : view_dump(id, view);
}

} // namespace detail

std::string to_string(const pdu_view &v)
{
    return std::visit(
        [](const auto &b) { return detail::view_dump(static_cast<std::uint32_t>(b.pdu_id), b); },
        v.body());
}

} // namespace tarvex
