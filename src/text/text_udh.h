// User data headers for the C++ and the C calls alike: the error of a
// header that does not fit its octets, and the size and octets of a header
// built from elements, whichever form the caller holds them in.
#ifndef TARVEX_TEXT_TEXT_UDH_H
#define TARVEX_TEXT_TEXT_UDH_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "result.hpp"
#include "tarvex_text.h"
#include "text_error.h"
#include "udh_walk.h"

namespace tarvex::text::detail {

// The error of a walk that stopped at fault `f`, naming `call`.
tarvex::error udh_error(const char *call, const charset::udh_fault &f);

// The octets of a header of `count` elements, UDHL included, where at(k)
// gives element k's IEI, data and length; fails when an element or the
// header exceeds 255 octets.
template <class At>
result<std::size_t> udh_octets(const char *call, std::size_t count, At at)
{
    std::size_t total = 0;
    for (std::size_t k = 0; k < count; ++k) {
        auto [iei, data, len] = at(k);
        (void)data;
        if (len > 255)
            return make_error(TARVEX_EUDH, "%s: element %zu (0x%02X) has %zu octets, above 255",
                              call, k, iei, len);
        total += 2 + len;
    }
    if (total > 255)
        return make_error(TARVEX_EUDH, "%s: the elements take %zu octets, above 255", call, total);
    return 1 + total;
}

// Writes the header that udh_octets measured, `octets` of them, to `out`.
template <class At> void write_udh(std::uint8_t *out, std::size_t octets, std::size_t count, At at)
{
    out[0] = static_cast<std::uint8_t>(octets - 1);
    std::size_t w = 1;
    for (std::size_t k = 0; k < count; ++k) {
        auto [iei, data, len] = at(k);
        out[w] = iei;
        out[w + 1] = static_cast<std::uint8_t>(len);
        if (len)
            std::memcpy(out + w + 2, data, len);
        w += 2 + len;
    }
}

} // namespace tarvex::text::detail

#endif
