// How a message id reads: as a number in base 10 or 16, and its text
// without leading zeros. The comparison of ids (same_message_id) and the
// receipt matcher's index of ids read them alike.
#ifndef TARVEX_TEXT_MESSAGE_ID_H
#define TARVEX_TEXT_MESSAGE_ID_H

#include <cstdint>
#include <optional>
#include <string_view>

namespace tarvex::text::detail {

// Digits of `s` as a number in base 10 or 16, none when s is empty, has
// another character or does not fit 64 bits. (Written out rather than with
// std::from_chars, whose instances would join the library's exports.)
inline std::optional<std::uint64_t> number(std::string_view s, unsigned base)
{
    if (s.empty())
        return std::nullopt;
    std::uint64_t v = 0;
    for (char c : s) {
        unsigned d = c >= '0' && c <= '9'   ? static_cast<unsigned>(c - '0')
                     : c >= 'a' && c <= 'f' ? static_cast<unsigned>(c - 'a' + 10)
                     : c >= 'A' && c <= 'F' ? static_cast<unsigned>(c - 'A' + 10)
                                            : 99;
        if (d >= base || v > (UINT64_MAX - d) / base)
            return std::nullopt;
        v = v * base + d;
    }
    return v;
}

inline std::string_view without_leading_zeros(std::string_view s)
{
    while (s.size() > 1 && s[0] == '0')
        s.remove_prefix(1);
    return s;
}

} // namespace tarvex::text::detail

#endif
