// A walk over a user data header (3GPP TS 23.040 9.2.3.24): UDHL, then
// information elements of IEI, length and data. Part of the charset leaf:
// no allocation, no dependency, for the text helpers' parse_udh and for the
// codec's dumps alike.
#ifndef TARVEX_CHARSET_UDH_WALK_H
#define TARVEX_CHARSET_UDH_WALK_H

#include <cstddef>
#include <cstdint>

namespace tarvex::charset {

// Why a header does not fit its octets, and where.
struct udh_fault {
    enum kind : std::uint8_t {
        none,
        empty,        // no octet at all, not even UDHL
        udhl_past,    // UDHL (`length`) runs past the `left` octets after it
        short_element, // at octet `at` one octet of the header is left: no IEI and length
        element_past   // at octet `at` element `iei` of `length` runs past the `left` octets
    };
    kind k = none;
    std::size_t at = 0;
    std::uint8_t iei = 0;
    std::size_t length = 0;
    std::size_t left = 0;
    explicit operator bool() const { return k != none; }
};

// Walks the header at the start of ud[0, n): `header` receives its octets,
// UDHL included, and each(iei, data, length) is called per element in
// order. Stops at the first fault, with nothing read past n.
template <class F>
udh_fault walk_udh(const std::uint8_t *ud, std::size_t n, std::size_t &header, F &&each)
{
    udh_fault f;
    header = 0;
    if (n == 0) {
        f.k = udh_fault::empty;
        return f;
    }
    std::size_t udhl = ud[0];
    if (udhl > n - 1) {
        f.k = udh_fault::udhl_past;
        f.length = udhl;
        f.left = n - 1;
        return f;
    }
    header = 1 + udhl;
    for (std::size_t i = 1; i < header;) {
        if (header - i < 2) {
            f.k = udh_fault::short_element;
            f.at = i;
            return f;
        }
        std::uint8_t iei = ud[i];
        std::size_t len = ud[i + 1];
        if (len > header - i - 2) {
            f.k = udh_fault::element_past;
            f.at = i;
            f.iei = iei;
            f.length = len;
            f.left = header - i - 2;
            return f;
        }
        each(iei, ud + i + 2, len);
        i += 2 + len;
    }
    return f;
}

} // namespace tarvex::charset

#endif
