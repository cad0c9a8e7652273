// Encoding records: encode() writes a record's PDU with the checks and error
// texts of tarvex_pack, into the caller's octets or at the end of a vector,
// optionally with optional parameters beyond what the record's nodes hold;
// encoded_size() gives the size it will take; view_of() gives the view of a
// record's encoding.
#ifndef TARVEX_ENCODE_HPP
#define TARVEX_ENCODE_HPP

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "record.hpp"
#include "result.hpp"
#include "tarvex_export.h"
#include "views.hpp"

namespace tarvex {

// An optional parameter to send as it stands: its tag and the octets of
// its value (up to 65535), which the caller keeps while encode() runs (and
// which are not in the vector that encode() appends to, whose octets may
// move).
struct tlv_param {
    std::uint16_t tag;
    std::span<const std::uint8_t> value;
};

namespace detail {
TARVEX_EXTERN result<std::size_t> encode(std::uint32_t id, const void *rec,
                                         std::span<std::uint8_t> out);
TARVEX_EXTERN result<std::size_t> encode(std::uint32_t id, const void *rec, bool has_list,
                                         std::span<const tlv_param> extra,
                                         std::vector<std::uint8_t> &out);
TARVEX_EXTERN std::size_t encoded_size(std::uint32_t id, const void *rec);
} // namespace detail

// Writes the PDU into `out`; gives the octets written, or an error (nothing
// written past `out`).
template <class T> result<std::size_t> encode(const record<T> &r, std::span<std::uint8_t> out)
{
    return detail::encode(static_cast<std::uint32_t>(record<T>::pdu_id), &r.get(), out);
}

// The octets that encode() writes for the record when it succeeds.
template <class T> std::size_t encoded_size(const record<T> &r)
{
    return detail::encoded_size(static_cast<std::uint32_t>(record<T>::pdu_id), &r.get());
}

// Appends the PDU to `out`; `out` is as it was after an error.
template <class T> result<std::size_t> encode(const record<T> &r, std::vector<std::uint8_t> &out)
{
    std::size_t at = out.size();
    out.resize(at + encoded_size(r));
    result<std::size_t> n = encode(r, std::span<std::uint8_t>(out).subspan(at));
    out.resize(n ? at + *n : at);
    return n;
}

// The PDU in a vector of its own.
template <class T> result<std::vector<std::uint8_t>> encode(const record<T> &r)
{
    std::vector<std::uint8_t> out;
    if (result<std::size_t> n = encode(r, out); !n)
        return n.error();
    return out;
}

// Appends the PDU with the parameters of `extra` after the record's own,
// command_length counting them all: a message_payload above the 1024
// octets of a record's node goes out this way. Each value is checked as
// add_tlv checks one for a tag the table knows, and any value is refused
// above 65535 octets (TARVEX_ETLVLEN); refused (TARVEX_EARG) for a PDU
// without optional parameters, and for a bind or submit_sm response with a
// non-zero command_status, which goes out as its header alone. `out` is as
// it was after an error.
template <class T>
result<std::size_t> encode(const record<T> &r, std::span<const tlv_param> extra,
                           std::vector<std::uint8_t> &out)
{
    return detail::encode(static_cast<std::uint32_t>(record<T>::pdu_id), &r.get(),
                          detail::has_tlvs<T>, extra, out);
}

// The view of the record's encoding, which is put into `storage` (replacing
// what it held); the view borrows `storage`.
template <class T>
result<typename record<T>::view_type> view_of(const record<T> &r, std::vector<std::uint8_t> &storage)
{
    storage.clear();
    if (result<std::size_t> n = encode(r, storage); !n)
        return n.error();
    return decode_as<typename record<T>::view_type>(storage);
}

} // namespace tarvex

#endif
