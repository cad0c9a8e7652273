// The reader and writer of delivery receipt texts behind the C++ and the C
// calls: fields found as views into the text, so that the C call needs no
// allocation and the C++ call copies what it keeps.
#ifndef TARVEX_TEXT_RECEIPT_SCAN_H
#define TARVEX_TEXT_RECEIPT_SCAN_H

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarvex::text::detail {

// The fields in the customary order, which build_receipt keeps.
enum receipt_field { r_id, r_sub, r_dlvrd, r_submit_date, r_done_date, r_stat, r_err, r_text,
                     receipt_fields };

using receipt_views = std::array<std::optional<std::string_view>, receipt_fields>;

// Finds the fields of a receipt text: a key (any case; the two words of a
// date's key joined by spaces or '_', or not at all) at the start or after
// white space, then ':'. A value runs to the next white space; `text` to
// the end (less trailing NULs), or to the first key after it, after white
// space, of a field not found before it. The first of repeated keys
// counts. Returns whether any field was found.
bool scan_receipt(std::string_view text, receipt_views &out);

// message_state (1 to 8) of a stat word: the receipt's short forms
// (DELIVRD ...) or the standard's names (DELIVERED ...), any case, also
// in double or single quotes.
std::optional<std::uint8_t> state_of_stat(std::string_view stat);

// The receipt text of the present fields, `text` cut to 20 characters.
std::string format_receipt(const receipt_views &fields);

} // namespace tarvex::text::detail

#endif
