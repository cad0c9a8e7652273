// The printed output of the round-trip driver: the rows around its three
// dumps, a splitter that takes a complete run apart, and a reader of the
// octets shown by a hex dump. Status texts are empty after each call in
// these tests, so every parse line is followed by an empty line.
#ifndef TARVEX_TEST_RT_OUTPUT_H
#define TARVEX_TEST_RT_OUTPUT_H

#include <cctype>
#include <cstdint>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace rt {

inline const std::string separator = std::string(59, '-') + "\n";

inline std::string parse_line(const char *call)
{
    return std::string("parse ") + call + "()\n\n";
}

// Rows 1 to 9: encoding, the source record's dump, the hex dump.
inline std::string encoding_rows(const std::string &source_dump, const std::string &hex_dump)
{
    return parse_line("tarvex_pack") + parse_line("tarvex_dumpPdu") + separator + source_dump +
           "\n" + separator + parse_line("tarvex_dumpBuf") + separator + hex_dump + separator;
}

// Rows 10 to 14: decoding and the decoded record's dump.
inline std::string decoding_rows(const std::string &decoded_dump)
{
    return parse_line("tarvex_unpack") + parse_line("tarvex_dumpPdu") + separator +
           decoded_dump + "\n" + separator;
}

struct RunText {
    std::string source_dump;
    std::string hex_dump;
    std::string decoded_dump;
};

// Takes the output of a successful run apart; nullopt, with the reason in
// *why, when it is not rows 1 to 14 in order and nothing else.
inline std::optional<RunText> split_run(const std::string &out, std::string *why)
{
    size_t pos = 0;
    auto literal = [&](const std::string &lit) {
        if (out.compare(pos, lit.size(), lit) != 0) {
            *why = "expected \"" + lit + "\" at offset " + std::to_string(pos);
            return false;
        }
        pos += lit.size();
        return true;
    };
    // Takes the text up to the next line that is a separator line.
    auto framed = [&](std::string &text) {
        size_t end = out.find("\n" + separator, pos);
        if (end == std::string::npos) {
            *why = "no separator line after offset " + std::to_string(pos);
            return false;
        }
        text = out.substr(pos, end - pos);
        pos = end + 1 + separator.size();
        return true;
    };
    RunText t;
    bool ok = literal(parse_line("tarvex_pack")) && literal(parse_line("tarvex_dumpPdu")) &&
              literal(separator) && framed(t.source_dump) &&
              literal(parse_line("tarvex_dumpBuf")) && literal(separator) &&
              framed(t.hex_dump) && literal(parse_line("tarvex_unpack")) &&
              literal(parse_line("tarvex_dumpPdu")) && literal(separator) &&
              framed(t.decoded_dump);
    if (!ok)
        return std::nullopt;
    if (pos != out.size()) {
        *why = "text after the last separator line at offset " + std::to_string(pos);
        return std::nullopt;
    }
    t.hex_dump += "\n"; // its own line end, which the separator line follows
    return t;
}

// The octets shown by the hexadecimal part of a hex dump: digit pairs at the
// fixed columns of each line; only the last line may hold fewer than 16.
inline std::optional<std::vector<uint8_t>> hex_dump_octets(const std::string &text,
                                                           std::string *why)
{
    std::vector<uint8_t> octets;
    std::istringstream lines(text);
    std::string line;
    bool short_line_seen = false;
    for (int n = 1; std::getline(lines, line); ++n) {
        auto fail = [&](const std::string &what) {
            *why = "line " + std::to_string(n) + ": " + what + ": \"" + line + "\"";
            return std::nullopt;
        };
        if (short_line_seen)
            return fail("a line after a partial line");
        if (line.size() < 55 || line.compare(0, 3, "   ") != 0)
            return fail("not a hex dump line");
        for (int c = 0; c < 16; ++c) {
            size_t at = 3 + 3 * static_cast<size_t>(c) + (c >= 8 ? 2 : 0);
            char hi = line[at], lo = line[at + 1];
            if (hi == ' ' && lo == ' ') {
                if (c == 0)
                    return fail("no octet");
                short_line_seen = true;
                break;
            }
            if (!std::isxdigit(static_cast<unsigned char>(hi)) ||
                !std::isxdigit(static_cast<unsigned char>(lo)))
                return fail("no hex digits at column " + std::to_string(c));
            octets.push_back(static_cast<uint8_t>(std::stoi(line.substr(at, 2), nullptr, 16)));
        }
    }
    return octets;
}

} // namespace rt

#endif
