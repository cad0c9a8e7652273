// User data headers (3GPP TS 23.040 9.2.3.24): UDHL, then information
// elements of IEI, length and data.
#include "text.hpp"
#include "text_error.h"
#include "udh_walk.h"

namespace tarvex::text {

result<user_data_header> parse_udh(std::span<const std::uint8_t> user_data)
{
    user_data_header h;
    charset::udh_fault f = charset::walk_udh(
        user_data.data(), user_data.size(), h.length,
        [&](std::uint8_t iei, const std::uint8_t *data, std::size_t len) {
            h.elements.push_back({iei, {data, len}});
        });
    switch (f.k) {
    case charset::udh_fault::none: break;
    case charset::udh_fault::empty:
        return detail::make_error(TARVEX_EUDH, "parse_udh: no octets, not even UDHL");
    case charset::udh_fault::udhl_past:
        return detail::make_error(TARVEX_EUDH,
                                  "parse_udh: UDHL %zu runs past the %zu octets after it",
                                  f.length, f.left);
    case charset::udh_fault::short_element:
        return detail::make_error(TARVEX_EUDH,
                                  "parse_udh: octet %zu: an element needs IEI and length, "
                                  "1 octet of the header is left",
                                  f.at);
    case charset::udh_fault::element_past:
        return detail::make_error(TARVEX_EUDH,
                                  "parse_udh: octet %zu: element 0x%02X of length %zu runs "
                                  "past the header (%zu octets left)",
                                  f.at, f.iei, f.length, f.left);
    }
    h.rest = user_data.subspan(h.length);
    return h;
}

result<std::vector<std::uint8_t>> build_udh(std::span<const information_element> elements)
{
    std::size_t total = 0;
    for (std::size_t k = 0; k < elements.size(); ++k) {
        if (elements[k].data.size() > 255)
            return detail::make_error(TARVEX_EUDH,
                                      "build_udh: element %zu (0x%02X) has %zu octets, above 255",
                                      k, elements[k].iei, elements[k].data.size());
        total += 2 + elements[k].data.size();
    }
    if (total > 255)
        return detail::make_error(TARVEX_EUDH, "build_udh: the elements take %zu octets, above 255",
                                  total);
    std::vector<std::uint8_t> out;
    out.reserve(1 + total);
    out.push_back(static_cast<std::uint8_t>(total));
    for (const auto &e : elements) {
        out.push_back(e.iei);
        out.push_back(static_cast<std::uint8_t>(e.data.size()));
        out.insert(out.end(), e.data.begin(), e.data.end());
    }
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
