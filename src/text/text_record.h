// Reading the fields of a record that the text helpers need: text fields
// as views, optional parameters by tag.
#ifndef TARVEX_TEXT_TEXT_RECORD_H
#define TARVEX_TEXT_TEXT_RECORD_H

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "tarvex_structs.h"
#include "text.hpp"

namespace tarvex::text::detail {

// A C-Octet String field up to its NUL (or its width, where it has none).
std::string_view cstr_view(const std::uint8_t *field, std::size_t width);
// The first parameter of `tag` in a list whose length fits its node.
const tlv_t *find_tlv(const tlv_t *head, std::uint16_t tag);
// Its value as an integer of length 1, 2 or 4.
std::optional<std::uint32_t> tlv_int(const tlv_t *head, std::uint16_t tag);
// The three sar_* parameters, when all are there.
std::optional<segment> sar_of(const tlv_t *head);
std::optional<std::span<const std::uint8_t>> payload_of(const tlv_t *head);

} // namespace tarvex::text::detail

#endif
