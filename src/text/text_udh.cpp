// User data headers (3GPP TS 23.040 9.2.3.24): UDHL, then information
// elements of IEI, length and data.
#include "text_udh.h"

#include <tuple>

#include "text.hpp"

namespace tarvex::text {

namespace detail {

tarvex::error udh_error(const char *call, const charset::udh_fault &f)
{
    switch (f.k) {
    case charset::udh_fault::none: break;
    case charset::udh_fault::empty:
        return make_error(TARVEX_EUDH, "%s: no octets, not even UDHL", call);
    case charset::udh_fault::udhl_past:
        return make_error(TARVEX_EUDH, "%s: UDHL %zu runs past the %zu octets after it", call,
                          f.length, f.left);
    case charset::udh_fault::short_element:
        return make_error(TARVEX_EUDH,
                          "%s: octet %zu: an element needs IEI and length, "
                          "1 octet of the header is left",
                          call, f.at);
    case charset::udh_fault::element_past:
        return make_error(TARVEX_EUDH,
                          "%s: octet %zu: element 0x%02X of length %zu runs "
                          "past the header (%zu octets left)",
                          call, f.at, f.iei, f.length, f.left);
    }
    return make_error(TARVEX_EARG, "%s: no fault", call);
}

} // namespace detail

result<user_data_header> parse_udh(std::span<const std::uint8_t> user_data)
{
    user_data_header h;
    charset::udh_fault f = charset::walk_udh(
        user_data.data(), user_data.size(), h.length,
        [&](std::uint8_t iei, const std::uint8_t *data, std::size_t len) {
            h.elements.push_back({iei, {data, len}});
        });
    if (f)
        return detail::udh_error("parse_udh", f);
    h.rest = user_data.subspan(h.length);
    return h;
}

result<std::vector<std::uint8_t>> build_udh(std::span<const information_element> elements)
{
    auto at = [&](std::size_t k) {
        return std::tuple(elements[k].iei, elements[k].data.data(), elements[k].data.size());
    };
    auto octets = detail::udh_octets("build_udh", elements.size(), at);
    if (!octets)
        return octets.error();
    std::vector<std::uint8_t> out(*octets);
    detail::write_udh(out.data(), *octets, elements.size(), at);
    return out;
}

std::optional<segment> find_concat(std::span<const information_element> elements)
{
    std::optional<segment> found;
    for (const auto &e : elements) {
        segment s;
        if (e.iei == iei_concat8 && e.data.size() == 3) {
            s = {e.data[0], e.data[1], e.data[2]};
        } else if (e.iei == iei_concat16 && e.data.size() == 4) {
            s = {static_cast<std::uint16_t>(e.data[0] << 8 | e.data[1]), e.data[2], e.data[3]};
        } else {
            continue;
        }
        // A later element stands in for an earlier one; one with numbers
        // out of range is ignored.
        if (s.total != 0 && s.seqnum != 0 && s.seqnum <= s.total)
            found = s;
    }
    return found;
}

} // namespace tarvex::text
