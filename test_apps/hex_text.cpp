#include "hex_text.h"

#include <functional>

#include "dump_columns.h"
#include "hex_literals.h"
#include "text_lines.h"

namespace {

// The layout of a dump line after its three leading spaces: octet `c` (0
// to 15) at 3c, with two more spaces before the second group of eight; the
// character column at 52, its eight and eight characters split by a space.
constexpr size_t per_line = 16;
size_t column_of(size_t c) { return 3 * c + (c >= 8 ? 2 : 0); }
constexpr size_t chars_at = 52;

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
    if (count == 0)
        return false;
    // Only blanks between the last octet and the character column, or the
    // line's end when that column was blanks alone and they were cut.
    size_t gap_end = body.size() < chars_at ? body.size() : chars_at;
    for (size_t at = column_of(count - 1) + 2; at < gap_end; ++at)
        if (body[at] != ' ')
            return false;
    // The space after the eighth character is there on a line of eight too.
    std::string want;
    for (size_t c = 0; c < count; ++c) {
        want += shown(octets[c]);
        if (c == 7)
            want += ' ';
    }
    std::string_view chars = body.size() > chars_at ? body.substr(chars_at) : std::string_view();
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
    return line.substr(0, 7) == "   ... " &&
           line.find(" bytes not shown") != std::string_view::npos;
}

// Plain hex: a line that is "*" alone stands for lines that od or hexdump
// left out, which cannot be counted without their offsets.
read_result plain_hex(const std::vector<std::string_view> &lines, std::vector<uint8_t> &out,
                      std::string &why)
{
    auto separator = [](char c) { return blank(c) || c == ':' || c == ',' || c == '-'; };
    for (size_t l = 0; l < lines.size(); ++l) {
        std::string_view line = lines[l];
        size_t first_char = line.find_first_not_of(" \t");
        if (first_char != std::string_view::npos && line[first_char] == '*' &&
            line.find_first_not_of(" \t", first_char + 1) == std::string_view::npos)
            return refuse_at(why, l, first_char,
                             "\"*\" stands for lines left out, which cannot be counted without "
                             "an offset column (od -v and hexdump -v print them all)");
        for (size_t at = 0; at < line.size();) {
            char c = line[at];
            if (separator(c)) {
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
            if (at < line.size() && !separator(line[at])) {
                auto bad = static_cast<unsigned char>(line[at]);
                return refuse_at(why, l, at,
                                 bad < 0x80 ? std::string("'") + line[at] + "' is not a hex digit"
                                            : std::string("a character that is not ASCII is not a "
                                                          "hex digit"));
            }
            size_t digits = at - first;
            if (digits == 0 || digits % 2 != 0)
                return refuse_at(why, l, start,
                                 "\"" + std::string(line.substr(start, at - start)) + "\" has " +
                                     (digits ? "an odd number of" : "no") + " hex digits");
            for (size_t d = first; d < at; d += 2)
                out.push_back(static_cast<uint8_t>(unhex(line[d]) * 16 + unhex(line[d + 1])));
        }
    }
    return read_result::read;
}

// This project's own dump lines, among the other lines of a trace.
read_result own_dump(const std::vector<std::string_view> &lines, std::vector<uint8_t> &out,
                     std::string &why)
{
    bool dump = false;
    for (size_t l = 0; l < lines.size(); ++l) {
        if (dump_line(lines[l], out)) {
            dump = true;
        } else if (shortened_notice(lines[l])) {
            return refuse_at(why, l, 3,
                             "the hex dump was shortened here (" + std::string(lines[l].substr(7)) +
                                 "), its octets cannot be read back");
        }
    }
    if (!dump)
        return read_result::not_this;
    // Another tool's dump beside the programs' lines would be passed over.
    std::vector<uint8_t> other;
    std::string ignored;
    if (read_offset_dump(lines, other, ignored) != read_result::not_this) {
        why = "the text holds the hex dump lines of the programs and a dump with an offset "
              "column: give one at a time";
        return read_result::refused;
    }
    return read_result::read;
}

} // namespace

bool decode_hex_text(std::string_view text, std::vector<uint8_t> &out, std::string &why,
                     std::vector<std::string> *notes)
{
    std::vector<std::string_view> lines = lines_of(text);
    auto offset_dump = [notes](const std::vector<std::string_view> &l, std::vector<uint8_t> &o,
                               std::string &w) { return read_offset_dump(l, o, w, notes); };
    using reader = std::function<read_result(const std::vector<std::string_view> &,
                                             std::vector<uint8_t> &, std::string &)>;
    for (const reader &r : {reader(own_dump), reader(offset_dump), reader(read_c_array),
                            reader(read_escapes), reader(plain_hex)}) {
        out.clear();
        read_result got = r(lines, out, why);
        if (got == read_result::not_this)
            continue;
        if (got == read_result::refused) {
            out.clear();
            return false;
        }
        return true;
    }
    return false; // plain_hex reads or refuses
}
