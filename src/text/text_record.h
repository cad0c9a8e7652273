// Reading the fields of a PDU that the text helpers need, alike from a C
// record and from a view: text fields as views, optional parameters by tag
// (the first of a tag, an integer of 1, 2 or 4 octets), and the user data.
#ifndef TARVEX_TEXT_TEXT_RECORD_H
#define TARVEX_TEXT_TEXT_RECORD_H

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "tarvex_structs.h"
#include "text.hpp"
#include "views.hpp"

namespace tarvex::text::detail {

// A C-Octet String field up to its NUL (or its width, where it has none).
std::string_view cstr_view(const std::uint8_t *field, std::size_t width);
// The first parameter of `tag` in a list whose length fits its node.
const tlv_t *find_tlv(const tlv_t *head, std::uint16_t tag);

// The optional parameters of a record.
struct record_params {
    const tlv_t *head;
    // The first parameter of `tag` as an integer of length 1, 2 or 4;
    // none for another length (kept as octets: not a usable number).
    std::optional<std::uint32_t> integer(std::uint16_t tag) const;
    std::optional<std::span<const std::uint8_t>> octets(std::uint16_t tag) const;
};

// The optional parameters of a view, read as a record's are; a value may
// be of any length a TLV carries.
struct view_params {
    tlv_range tlvs;
    std::optional<std::uint32_t> integer(std::uint16_t tag) const;
    std::optional<std::span<const std::uint8_t>> octets(std::uint16_t tag) const;
};

// The user data of a part: its message_payload when it has one, else
// short_message; `rest` after the UDH when esm_class has 0x40, whose
// octets (UDHL included) `header` counts. Fails on a header that runs past
// its octets.
struct user_data_rest {
    std::span<const std::uint8_t> rest;
    std::size_t header = 0;
    std::optional<segment> concat; // from the header's concatenation element
};
result<user_data_rest> user_data_of(const incoming &in);

// The parameters of a delivery receipt.
struct receipt_params {
    std::optional<std::string_view> receipted_message_id;
    std::optional<std::uint8_t> message_state;
};
template <class Params> receipt_params receipt_params_of(const Params &p);

} // namespace tarvex::text::detail

#endif
