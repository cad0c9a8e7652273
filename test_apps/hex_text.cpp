#include "hex_text.h"

#include <cstdio>
#include <string_view>

namespace {

bool space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// The lines of the text, without their line ends (a "\r" before "\n" too).
std::vector<std::string_view> lines_of(const char *text, size_t n)
{
    std::vector<std::string_view> lines;
    std::string_view all(text, n);
    while (!all.empty()) {
        size_t end = all.find('\n');
        std::string_view line = all.substr(0, end);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos)
            break;
        all.remove_prefix(end + 1);
    }
    return lines;
}

// The layout of a dump line after its three leading spaces: octet `c` (0
// to 15) at 3c, with two more spaces before the second group of eight; the
// character column at 52, its eight and eight characters split by a space.
constexpr size_t per_line = 16;
size_t column_of(size_t c) { return 3 * c + (c >= 8 ? 2 : 0); }
constexpr size_t chars_at = 52;

char shown(uint8_t c) { return c >= 0x20 && c <= 0x7E ? static_cast<char>(c) : '.'; }

// Whether `line` is a hex dump line; its octets are appended to `out`.
// Its hex columns and the character column must both be there and agree,
// which no line of plain hex or of a record text does by chance. Trailing
// blanks may have been cut by whoever pasted it.
bool dump_line(std::string_view line, std::vector<uint8_t> &out)
{
    if (line.size() < 3 || line.substr(0, 3) != "   ")
        return false;
    std::string_view body = line.substr(3);
    uint8_t octets[per_line];
    size_t count = 0;
    for (; count < per_line; ++count) {
        size_t at = column_of(count);
        if (at + 2 > body.size() || unhex(body[at]) < 0 || unhex(body[at + 1]) < 0)
            break;
        if (at + 2 < body.size() && body[at + 2] != ' ')
            return false;
        octets[count] = static_cast<uint8_t>(unhex(body[at]) * 16 + unhex(body[at + 1]));
    }
    if (count == 0 || body.size() <= chars_at)
        return false;
    // Only blanks between the last octet and the character column.
    for (size_t at = column_of(count - 1) + 2; at < chars_at; ++at)
        if (body[at] != ' ')
            return false;
    std::string want;
    for (size_t c = 0; c < count; ++c) {
        want += shown(octets[c]);
        if (c == 7 && count > 8)
            want += ' ';
    }
    std::string_view chars = body.substr(chars_at);
    // A character column cut after its last visible character still agrees.
    if (chars.size() > want.size() || want.compare(0, chars.size(), chars) != 0 ||
        want.find_first_not_of(' ', chars.size()) != std::string::npos)
        return false;
    out.insert(out.end(), octets, octets + count);
    return true;
}

// The line that a dump ends with when its text was shortened: the octets
// that it does not show cannot be read back.
bool shortened_notice(std::string_view line)
{
    return line.substr(0, 7) == "   ... " && line.find(" bytes not shown") != std::string_view::npos;
}

bool where(std::string &why, size_t line, size_t column, const std::string &what)
{
    why = "line " + std::to_string(line + 1) + ", column " + std::to_string(column + 1) + ": " + what;
    return false;
}

bool plain_hex(const std::vector<std::string_view> &lines, std::vector<uint8_t> &out,
               std::string &why)
{
    for (size_t l = 0; l < lines.size(); ++l) {
        std::string_view line = lines[l];
        for (size_t at = 0; at < line.size();) {
            char c = line[at];
            if (space(c) || c == ':' || c == ',') {
                ++at;
                continue;
            }
            // A group: "0x" and digits, or digits, up to the next separator.
            size_t start = at;
            if (c == '0' && at + 1 < line.size() && (line[at + 1] == 'x' || line[at + 1] == 'X'))
                at += 2;
            size_t first = at;
            while (at < line.size() && unhex(line[at]) >= 0)
                ++at;
            if (at < line.size() && !space(line[at]) && line[at] != ':' && line[at] != ',') {
                char bad = line[at];
                return where(why, l, at, std::string("'") + bad + "' is not a hex digit");
            }
            size_t digits = at - first;
            if (digits == 0 || digits % 2 != 0)
                return where(why, l, start,
                             "\"" + std::string(line.substr(start, at - start)) + "\" has " +
                                 (digits ? "an odd number of" : "no") + " hex digits");
            for (size_t d = first; d < at; d += 2)
                out.push_back(static_cast<uint8_t>(unhex(line[d]) * 16 + unhex(line[d + 1])));
        }
    }
    return true;
}

} // namespace

int unhex(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool is_text(const uint8_t *data, size_t n)
{
    for (size_t i = 0; i < n; ++i) {
        char c = static_cast<char>(data[i]);
        if (!(data[i] >= 0x20 && data[i] <= 0x7E) && !space(c))
            return false;
    }
    return true;
}

bool decode_hex_text(const char *text, size_t n, std::vector<uint8_t> &out, std::string &why)
{
    std::vector<std::string_view> lines = lines_of(text, n);
    out.clear();
    bool dump = false;
    for (size_t l = 0; l < lines.size(); ++l) {
        if (dump_line(lines[l], out)) {
            dump = true;
        } else if (shortened_notice(lines[l])) {
            out.clear();
            return where(why, l, 3,
                         "the hex dump was shortened here (" + std::string(lines[l].substr(7)) +
                             "), its octets cannot be read back");
        }
    }
    if (dump)
        return true;
    out.clear();
    return plain_hex(lines, out, why);
}
