// The message_id of the n-th accepted message, in the configured format:
// decimal ("1234"), hex (lower case, at least 8 digits, so that leading
// zeros occur: "0000a3f1") or UUID-like ("8-4-4-4-12" hex digits, mixed
// with the seed). Each is unique for its n within a run, and gives its n back.
#ifndef TARVEX_SMSC_MESSAGE_IDS_HPP
#define TARVEX_SMSC_MESSAGE_IDS_HPP

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "settings.hpp"

namespace tarvex::smsc {

std::string make_message_id(id_format f, std::uint64_t n, std::uint64_t seed);

// The n whose message_id `id` is (hex digits in any case); none for an id
// that make_message_id does not make.
std::optional<std::uint64_t> message_number(id_format f, std::string_view id,
                                            std::uint64_t seed);

} // namespace tarvex::smsc

#endif
