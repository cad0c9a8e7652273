// Reads the hand-worked PDU vectors of tests/vectors/*.txt: sections headed
// "[name]", two-hex-digit tokens, '#' comments to the end of the line.
#ifndef TARVEX_TEST_VECTORS_H
#define TARVEX_TEST_VECTORS_H

#include <cctype>
#include <cstdint>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace testutil {

using Bytes = std::vector<uint8_t>;

// Sections of the file in file order; an unreadable file gives no section.
inline std::vector<std::pair<std::string, Bytes>> read_vectors(const std::string &path)
{
    std::vector<std::pair<std::string, Bytes>> out;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        line = line.substr(0, line.find('#'));
        std::istringstream words(line);
        std::string w;
        while (words >> w) {
            if (w.size() > 2 && w.front() == '[' && w.back() == ']') {
                out.emplace_back(w.substr(1, w.size() - 2), Bytes{});
            } else if (!out.empty() && w.size() == 2 && std::isxdigit(static_cast<unsigned char>(w[0])) &&
                       std::isxdigit(static_cast<unsigned char>(w[1]))) {
                out.back().second.push_back(static_cast<uint8_t>(std::stoi(w, nullptr, 16)));
            }
        }
    }
    return out;
}

inline std::map<std::string, Bytes> vector_map(const std::string &path)
{
    std::map<std::string, Bytes> m;
    for (auto &[name, bytes] : read_vectors(path))
        m[name] = bytes;
    return m;
}

inline std::string to_hex(const Bytes &b)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string s;
    for (size_t i = 0; i < b.size(); ++i) {
        if (i)
            s += ' ';
        s += digits[b[i] >> 4];
        s += digits[b[i] & 15];
    }
    return s;
}

} // namespace testutil

#endif
