#include "hex_literals.h"

#include "hex_digit.h"

namespace {

bool has(const std::vector<std::string_view> &lines, std::string_view what)
{
    for (std::string_view l : lines)
        if (l.find(what) != std::string_view::npos)
            return true;
    return false;
}

bool digit(char c) { return c >= '0' && c <= '9'; }
bool word_char(char c)
{
    return unhex(c) >= 0 || c == 'x' || c == 'X' || c == 'u' || c == 'U' || c == 'l' || c == 'L' ||
           digit(c);
}

// The C integer literal `t`, at most 255, or -1 with `what` set.
int c_literal(std::string_view t, std::string &what)
{
    size_t end = t.size();
    while (end > 0 &&
           (t[end - 1] == 'u' || t[end - 1] == 'U' || t[end - 1] == 'l' || t[end - 1] == 'L'))
        --end;
    std::string_view d = t.substr(0, end);
    unsigned base = 10;
    if (d.size() > 2 && d[0] == '0' && (d[1] == 'x' || d[1] == 'X')) {
        base = 16;
        d.remove_prefix(2);
    } else if (d.size() > 1 && d[0] == '0') {
        base = 8;
        d.remove_prefix(1);
    }
    unsigned long v = 0;
    for (char c : d) {
        int n = unhex(c);
        if (n < 0 || static_cast<unsigned>(n) >= base) {
            what = "\"" + std::string(t) + "\" is not a C integer";
            return -1;
        }
        v = v * base + static_cast<unsigned>(n);
        if (v > 0xFF) {
            what = "\"" + std::string(t) + "\" does not fit an octet";
            return -1;
        }
    }
    if (d.empty()) {
        what = "\"" + std::string(t) + "\" is not a C integer";
        return -1;
    }
    return static_cast<int>(v);
}

} // namespace

read_result read_c_array(const std::vector<std::string_view> &lines, std::vector<uint8_t> &out,
                         std::string &why)
{
    if (!has(lines, "{"))
        return read_result::not_this;
    out.clear();
    int depth = 0;
    bool block_comment = false;
    size_t open_line = 0, open_column = 0;
    for (size_t l = 0; l < lines.size(); ++l) {
        std::string_view line = lines[l];
        for (size_t at = 0; at < line.size();) {
            if (block_comment) {
                size_t end = line.find("*/", at);
                if (end == std::string_view::npos)
                    break;
                block_comment = false;
                at = end + 2;
                continue;
            }
            if (line.compare(at, 2, "/*") == 0) {
                block_comment = true;
                at += 2;
                continue;
            }
            if (line.compare(at, 2, "//") == 0)
                break;
            char c = line[at];
            if (c == '{') {
                if (depth++ == 0) {
                    open_line = l;
                    open_column = at;
                }
                ++at;
                continue;
            }
            if (c == '}') {
                if (depth == 0)
                    return refuse_at(why, l, at, "\"}\" with no \"{\" before it");
                --depth;
                ++at;
                continue;
            }
            if (depth == 0 || blank(c) || c == ',') {
                ++at;
                continue;
            }
            size_t start = at;
            while (at < line.size() && word_char(line[at]))
                ++at;
            if (at == start)
                return refuse_at(why, l, at,
                                 std::string("'") + c + "' is not part of a C integer in an array");
            std::string what;
            int v = c_literal(line.substr(start, at - start), what);
            if (v < 0)
                return refuse_at(why, l, start, what);
            out.push_back(static_cast<uint8_t>(v));
        }
    }
    if (depth != 0)
        return refuse_at(why, open_line, open_column, "the \"{\" is not closed");
    return read_result::read;
}

read_result read_escapes(const std::vector<std::string_view> &lines, std::vector<uint8_t> &out,
                         std::string &why)
{
    if (!has(lines, "\\x") && !has(lines, "\\X"))
        return read_result::not_this;
    out.clear();
    bool quoted = has(lines, "\"") || has(lines, "'");
    char quote = 0; // the quote of the string we are in
    for (size_t l = 0; l < lines.size(); ++l) {
        std::string_view line = lines[l];
        bool continued = false;
        for (size_t at = 0; at < line.size();) {
            char c = line[at];
            if (quoted && quote == 0) {
                if (c == '"' || c == '\'')
                    quote = c;
                ++at; // code outside the strings
                continue;
            }
            if (quoted && c == quote) {
                quote = 0;
                ++at;
                continue;
            }
            if (c != '\\') {
                if (!quoted && !blank(c))
                    return refuse_at(why, l, at,
                                     std::string("'") + c + "' among \\x escapes outside quotes");
                if (quoted)
                    out.push_back(static_cast<uint8_t>(c));
                ++at;
                continue;
            }
            if (at + 1 == line.size()) {
                if (!quoted || quote == 0)
                    return refuse_at(why, l, at, "a \"\\\" at the end of the line");
                continued = true; // the string goes on on the next line
                ++at;
                continue;
            }
            char e = line[at + 1];
            if (e == 'x' || e == 'X') {
                if (at + 3 >= line.size() || unhex(line[at + 2]) < 0 || unhex(line[at + 3]) < 0)
                    return refuse_at(why, l, at, "\"\\x\" without two hex digits after it");
                out.push_back(static_cast<uint8_t>(unhex(line[at + 2]) * 16 + unhex(line[at + 3])));
                at += 4;
                continue;
            }
            if (!quoted)
                return refuse_at(why, l, at, std::string("\"\\") + e + "\" outside quotes");
            static const std::string_view simple = "n\nr\rt\ta\ab\bf\fv\v\\\\''\"\"";
            size_t s = simple.find(e);
            if (s != std::string_view::npos && s % 2 == 0) {
                out.push_back(static_cast<uint8_t>(simple[s + 1]));
                at += 2;
                continue;
            }
            if (e >= '0' && e <= '7') {
                unsigned v = 0;
                size_t d = at + 1;
                for (; d < line.size() && d < at + 4 && line[d] >= '0' && line[d] <= '7'; ++d)
                    v = v * 8 + static_cast<unsigned>(line[d] - '0');
                if (v > 0xFF)
                    return refuse_at(why, l, at, "an octal escape above \\377");
                out.push_back(static_cast<uint8_t>(v));
                at = d;
                continue;
            }
            return refuse_at(why, l, at,
                             std::string("\"\\") + e + "\" is not an escape of a string");
        }
        if (quote != 0 && !continued)
            return refuse_at(why, l, line.size(), "the string is not closed on its line");
    }
    return read_result::read;
}
