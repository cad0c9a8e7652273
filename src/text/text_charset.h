// Conversions into containers that the calls of the text layer share, each
// naming its caller in its errors.
#ifndef TARVEX_TEXT_TEXT_CHARSET_H
#define TARVEX_TEXT_TEXT_CHARSET_H

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "result.hpp"

namespace tarvex::text::detail {

// UTF-8 to GSM 03.38 septets, one an octet.
result<std::vector<std::uint8_t>> gsm7_septets_of(const char *call, std::string_view utf8,
                                                  bool replace);
// Septets packed after `fill` bits, and back (`count` SIZE_MAX: all that
// the octets hold, less padding).
std::vector<std::uint8_t> pack(std::span<const std::uint8_t> septets, unsigned fill);
std::vector<std::uint8_t> unpack(std::span<const std::uint8_t> octets, unsigned fill,
                                 std::size_t count);
// Octets of a data_coding to UTF-8 (GSM 03.38 one septet an octet), and
// back.
result<std::string> utf8_of(const char *call, std::span<const std::uint8_t> octets,
                            std::uint8_t data_coding, bool replace);
result<std::vector<std::uint8_t>> octets_of(const char *call, std::string_view utf8,
                                            std::uint8_t data_coding, bool replace);

} // namespace tarvex::text::detail

#endif
