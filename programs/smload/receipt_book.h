// Ties receipts to the message_id of their submit_sm_resp, and times them.
// Kept behind this one class so that the library's receipt matcher can take
// its place.
//
// Ids are compared the way SMSCs differ: letter case and leading zeros
// aside, and the same number in decimal and in hex. A receipt that comes
// before its submit_sm_resp is held until the response comes.
#ifndef SMLOAD_RECEIPT_BOOK_H
#define SMLOAD_RECEIPT_BOOK_H

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace smload {

class receipt_book {
  public:
    using time_point = std::chrono::steady_clock::time_point;
    using duration = std::chrono::steady_clock::duration;

    // A submit_sm_resp gave `id` to the message sent at `sent`. When its
    // receipt came already: the receipt's latency.
    std::optional<duration> submitted(std::string_view id, time_point sent);
    // A receipt for `id` came at `now`: its latency when its message is known.
    std::optional<duration> receipt(std::string_view id, time_point now);
    // Messages that wait for their receipt.
    std::size_t waiting() const noexcept { return sent_.size(); }
    // Receipts held for no known message.
    std::size_t held() const noexcept { return early_.size(); }

  private:
    std::unordered_map<std::string, time_point> sent_;  // by canonical id
    std::unordered_map<std::string, time_point> early_; // receipts before their response
};

// The id as it is compared: lower case, no leading zeros.
std::string canonical_id(std::string_view id);
// The other reading of an id of digits: a decimal one in hex, a hex one in
// decimal, canonical; empty when it has none or is too long.
std::string hex_of_decimal(std::string_view canonical);
std::string decimal_of_hex(std::string_view canonical);

} // namespace smload

#endif
