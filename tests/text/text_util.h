// Small helpers of the text tests: octets as hex text and back.
#ifndef TARVEX_TEXT_TEST_UTIL_H
#define TARVEX_TEXT_TEST_UTIL_H

#include <cstdint>
#include <cstdio>
#include <span>
#include <sstream>
#include <string>
#include <vector>

namespace textutil {

using Bytes = std::vector<std::uint8_t>;

// "E8 32 9B": two hex digits an octet, one space between.
inline std::string hex(std::span<const std::uint8_t> b)
{
    std::string out;
    char buf[4];
    for (std::size_t i = 0; i < b.size(); ++i) {
        std::snprintf(buf, sizeof buf, i ? " %02X" : "%02X", b[i]);
        out += buf;
    }
    return out;
}

// The octets of a text of hex pairs (spaces anywhere).
inline Bytes unhex(const std::string &text)
{
    Bytes out;
    std::istringstream in(text);
    std::string w;
    while (in >> w)
        for (std::size_t i = 0; i + 1 < w.size(); i += 2)
            out.push_back(static_cast<std::uint8_t>(std::stoul(w.substr(i, 2), nullptr, 16)));
    return out;
}

inline Bytes bytes(const std::string &s) { return Bytes(s.begin(), s.end()); }

} // namespace textutil

#endif
