// The user data of a PDU read for the record dumps and for JSON alike: what
// the fields before it said of it, then its steps, the header's elements
// and the text of the rest, each handed to the writer. Part of the charset
// leaf: no allocation here, no dependency beyond it.
#ifndef TARVEX_CHARSET_USER_DATA_H
#define TARVEX_CHARSET_USER_DATA_H

#include <cstddef>
#include <cstdint>

#include "charset.h"
#include "udh_walk.h"

namespace tarvex::charset {

// What the fields before the user data said of it, in wire order.
struct user_data_seen {
    int data_coding = -1;           // none seen yet
    bool udh_indicated = false;     // esm_class has 0x40
    bool short_message_held = false; // short_message had octets

    void esm_class(std::uint32_t v) { udh_indicated = v & 0x40; }
    void coding(std::uint32_t v) { data_coding = static_cast<int>(v & 0xFF); }
    // A message_payload carries the user data where short_message is empty.
    bool payload_carries_it() const { return !short_message_held; }
};

// Reads the user data `s` of `n` octets by what `seen` says. Nothing for
// binary data, an unknown coding, or no data_coding before it. Else, when
// esm_class has the UDH indicator: out.udh_begin(), out.element(iei, data,
// length) for each element of the header in order, then out.udh_end(), or
// out.udh_fault() and nothing more for a header that runs past its octets;
// then out.text(data_coding, alphabet, rest, rest_length). Stops at the
// first step of `out` that gives false, and gives what it gave.
template <class Out>
bool read_user_data(const user_data_seen &seen, const std::uint8_t *s, std::size_t n, Out &out)
{
    if (seen.data_coding < 0)
        return true;
    auto dc = static_cast<std::uint8_t>(seen.data_coding);
    alphabet a = alphabet_of(dc);
    if (a == alphabet::binary || a == alphabet::unknown)
        return true;
    if (seen.udh_indicated) {
        if (!out.udh_begin())
            return false;
        bool ok = true;
        std::size_t header = 0;
        udh_fault f = walk_udh(s, n, header, [&](std::uint8_t iei, const std::uint8_t *d,
                                                 std::size_t len) {
            ok = ok && out.element(iei, d, len);
        });
        if (!ok)
            return false;
        if (f)
            return out.udh_fault();
        if (!out.udh_end())
            return false;
        s += header;
        n -= header;
    }
    return out.text(dc, a, s, n);
}

} // namespace tarvex::charset

#endif
