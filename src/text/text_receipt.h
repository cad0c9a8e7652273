// The rule that picks a receipt's message id and state from its text and
// its parameters, shared by the C++ and the C calls.
#ifndef TARVEX_TEXT_TEXT_RECEIPT_H
#define TARVEX_TEXT_TEXT_RECEIPT_H

#include <cstdint>
#include <optional>
#include <string_view>

namespace tarvex::text::detail {

struct receipt_check {
    std::optional<std::string_view> message_id; // the parameter, else the text's id
    std::optional<std::uint8_t> state;          // the parameter, else the stat word's
    bool id_mismatch = false;                   // both given and naming other messages
    bool state_mismatch = false;                // both given and disagreeing
};

receipt_check check_receipt(std::optional<std::string_view> id, std::optional<std::string_view> stat,
                            std::optional<std::string_view> receipted_message_id,
                            std::optional<std::uint8_t> message_state);

} // namespace tarvex::text::detail

#endif
