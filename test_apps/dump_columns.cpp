#include "dump_columns.h"

#include <optional>

#include "capture_input.h"
#include "hex_digit.h"
#include "packet_headers.h"

namespace {

struct token {
    size_t start, end; // columns in the line
    size_t gap;        // blanks before it
};

struct row {
    size_t line = 0;
    size_t column = 0;       // of the offset
    std::string_view offset; // its digits
    bool colon = false;      // "00000000:" of xxd and tcpdump
    std::vector<std::string_view> groups;
    std::vector<size_t> group_columns;
    bool text = false; // a character column agreed with the groups
    bool star = false; // "*": the line before, repeated
    bool offset_only = false;
    bool disagrees = false; // a character column that the groups do not give
    size_t chars_column = 0;
};

bool all_of(std::string_view s, bool (*digit)(char))
{
    if (s.empty())
        return false;
    for (char c : s)
        if (!digit(c))
            return false;
    return true;
}
bool hex_digit(char c) { return unhex(c) >= 0; }
bool octal_digit(char c) { return c >= '0' && c <= '7'; }

std::vector<token> tokens_of(std::string_view line, size_t from)
{
    std::vector<token> v;
    size_t at = from;
    while (at < line.size()) {
        size_t gap_start = at;
        while (at < line.size() && blank(line[at]))
            ++at;
        if (at == line.size())
            break;
        size_t start = at;
        while (at < line.size() && !blank(line[at]))
            ++at;
        v.push_back({start, at, start - gap_start});
    }
    return v;
}

// The octets of hex groups in the order written; false for a group of an
// odd number of digits.
bool in_order(const std::vector<std::string_view> &groups, size_t k, std::vector<uint8_t> &out)
{
    out.clear();
    for (size_t g = 0; g < k; ++g) {
        if (groups[g].size() % 2 != 0)
            return false;
        for (size_t d = 0; d < groups[g].size(); d += 2)
            out.push_back(static_cast<uint8_t>(unhex(groups[g][d]) * 16 + unhex(groups[g][d + 1])));
    }
    return true;
}

// Whether `chars` (what follows the groups, up to the line's end) is the
// character column of `octets`: one character each, "." for those not
// printable, maybe split after eight by a space; between "|" or ">" and "<"
// (and then maybe a note after it), or with its trailing blanks cut.
bool agrees(std::string_view chars, const std::vector<uint8_t> &octets)
{
    while (!chars.empty() && blank(chars.back()))
        chars.remove_suffix(1);
    if (chars.empty() || octets.empty())
        return false;
    std::string want, split;
    for (size_t i = 0; i < octets.size(); ++i) {
        want += shown(octets[i]);
        split += shown(octets[i]);
        if (i == 7 && octets.size() > 8)
            split += ' ';
    }
    // Between delimiters the column is whole; a note may follow it.
    if (chars.front() == '|' || chars.front() == '>') {
        std::string whole = chars.front() + want + (chars.front() == '|' ? '|' : '<');
        return chars.substr(0, whole.size()) == whole &&
               (chars.size() == whole.size() || blank(chars[whole.size()]));
    }
    for (const std::string &w : {want, split})
        if (chars.size() <= w.size() && w.compare(0, chars.size(), chars) == 0 &&
            w.find_first_not_of(' ', chars.size()) == std::string::npos)
            return true;
    return false;
}

std::optional<row> parse_row(std::string_view line, size_t index)
{
    row r;
    r.line = index;
    size_t at = 0;
    while (at < line.size() && blank(line[at]))
        ++at;
    r.column = at;
    std::string_view rest = line.substr(at);
    while (!rest.empty() && blank(rest.back()))
        rest.remove_suffix(1);
    if (rest == "*") {
        r.star = true;
        return r;
    }
    bool zero_x = rest.size() > 2 && rest[0] == '0' && (rest[1] == 'x' || rest[1] == 'X');
    if (zero_x)
        at += 2;
    size_t digits = at;
    while (at < line.size() && unhex(line[at]) >= 0)
        ++at;
    r.offset = line.substr(digits, at - digits);
    if (r.offset.empty() || r.offset.size() > 16)
        return std::nullopt;
    if (at < line.size() && line[at] == ':') {
        r.colon = true;
        ++at;
    }
    if (at < line.size() && !blank(line[at]))
        return std::nullopt;
    if (zero_x && !r.colon)
        return std::nullopt; // "0x0010 0x0015" is plain hex
    std::vector<token> tokens = tokens_of(line, at);
    if (tokens.empty()) {
        // A dump's last line, which says how long it is.
        if (r.colon || r.offset.size() < 4)
            return std::nullopt;
        r.offset_only = true;
        return r;
    }
    std::vector<std::string_view> words;
    for (const token &t : tokens)
        words.push_back(line.substr(t.start, t.end - t.start));

    // The character column begins after a gap of two blanks or more, at the
    // last place where it agrees with the groups before it.
    std::vector<uint8_t> octets;
    size_t k = 0;
    for (size_t split = tokens.size() - 1; split >= 1 && k == 0; --split) {
        bool groups = true;
        for (size_t g = 0; g < split && groups; ++g)
            groups = all_of(words[g], hex_digit);
        if (!groups || tokens[split].gap < 2 || !in_order(words, split, octets))
            continue;
        // The column may begin with blanks of its own (octets 0x20) after
        // the two that set it apart.
        for (size_t own = 0; own + 2 <= tokens[split].gap && k == 0; ++own)
            if (agrees(line.substr(tokens[split].start - own), octets))
                k = split;
    }
    if (k != 0) {
        r.text = true;
    } else {
        k = tokens.size();
        for (size_t g = 0; g < tokens.size(); ++g)
            if (!all_of(words[g], hex_digit)) {
                k = g;
                break;
            }
        if (k == 0)
            return std::nullopt;
        if (k < tokens.size()) {
            r.disagrees = true;
            r.chars_column = tokens[k].start;
        }
    }
    for (size_t g = 0; g < k; ++g) {
        r.groups.push_back(words[g]);
        r.group_columns.push_back(tokens[g].start);
    }
    // Told from a line of plain hex: by the colon, or an offset of another
    // width than the groups beside it.
    if (!r.colon && (r.offset.size() < 4 || r.offset.size() == r.groups[0].size()))
        return std::nullopt;
    return r;
}

// How the groups of a dump give octets.
enum class group_form { in_order, hex_words, octal_bytes, octal_words };

struct layout {
    group_form form = group_form::in_order;
    size_t width = 0;       // digits of a group (words only)
    size_t word_octets = 1; // octets of a group (words only)
};

// The value of `digits` in `base`, or nothing.
std::optional<uint64_t> value_of(std::string_view digits, unsigned base)
{
    uint64_t v = 0;
    for (char c : digits) {
        int d = unhex(c);
        if (d < 0 || static_cast<unsigned>(d) >= base)
            return std::nullopt;
        v = v * base + static_cast<unsigned>(d);
    }
    return v;
}

std::string in_base(uint64_t v, unsigned base)
{
    static const char digits[] = "0123456789abcdef";
    std::string s;
    do {
        s.insert(s.begin(), digits[v % base]);
        v /= base;
    } while (v);
    return s;
}

// The octets of one row; false with `why` set when a group does not fit
// the layout.
bool row_octets(const row &r, const layout &l, std::vector<uint8_t> &out, std::string &why)
{
    out.clear();
    for (size_t g = 0; g < r.groups.size(); ++g) {
        std::string_view d = r.groups[g];
        auto bad = [&](const std::string &what) {
            refuse_at(why, r.line, r.group_columns[g], "\"" + std::string(d) + "\" " + what);
            return false;
        };
        if (l.form == group_form::in_order) {
            if (d.size() % 2 != 0)
                return bad("has an odd number of hex digits");
            for (size_t i = 0; i < d.size(); i += 2)
                out.push_back(static_cast<uint8_t>(unhex(d[i]) * 16 + unhex(d[i + 1])));
            continue;
        }
        if (d.size() != l.width)
            return bad("is not of " + std::to_string(l.width) + " digits as the groups before it");
        unsigned base = l.form == group_form::hex_words ? 16 : 8;
        std::optional<uint64_t> v = value_of(d, base);
        if (!v)
            return bad(base == 8 ? "is not octal" : "is not hex");
        if (l.form == group_form::octal_bytes) {
            if (*v > 0xFF)
                return bad("is above octal 377, an octet");
            out.push_back(static_cast<uint8_t>(*v));
            continue;
        }
        if (l.form == group_form::octal_words && *v > 0xFFFF)
            return bad("is above octal 177777, two octets");
        for (size_t i = 0; i < l.word_octets; ++i)
            out.push_back(static_cast<uint8_t>(*v >> (8 * i)));
    }
    return true;
}

// The octets of all rows with their offsets in `base`; false with `why`
// and the line where it failed.
struct block {
    size_t start; // in the octets
    size_t line;  // of its first row
};

bool assemble(const std::vector<row> &rows, const layout &l, unsigned base,
              std::vector<uint8_t> &out, std::vector<block> &blocks, std::string &why,
              size_t &failed_line)
{
    out.clear();
    blocks.clear();
    uint64_t count = 0; // octets of the current dump
    std::vector<uint8_t> last;
    bool star = false, ended = false, any = false;
    size_t star_line = 0;
    auto fail = [&](const row &r, size_t column, const std::string &what) {
        failed_line = r.line;
        refuse_at(why, r.line, column, what);
        return false;
    };
    for (const row &r : rows) {
        if (r.star) {
            if (last.empty())
                return fail(r, r.column, "\"*\" with no line before it to repeat");
            star = true;
            star_line = r.line;
            continue;
        }
        std::optional<uint64_t> off = value_of(r.offset, base);
        if (!off)
            return fail(r, r.column,
                        "offset " + std::string(r.offset) + " is not of base " +
                            std::to_string(base));
        if (*off == 0 && any) {
            // The next dump begins.
            if (star)
                return fail(r, r.column, "the dump before ends in \"*\" with no offset after it");
            count = 0;
            last.clear();
            ended = false;
        } else if (ended) {
            return fail(r, r.column, "a line after the offset that ended the dump");
        } else if (star) {
            uint64_t gap = *off >= count ? *off - count : 0;
            if (gap == 0 || gap % last.size() != 0)
                return fail(r, r.column,
                            "offset " + std::string(r.offset) +
                                " is not a whole number of the lines that \"*\" repeats");
            for (uint64_t n = gap / last.size(); n > 0; --n) {
                if (out.size() + last.size() > max_input_octets)
                    return fail(r, r.column,
                                "\"*\" stands for more than " + std::to_string(max_input_octets) +
                                    " octets");
                out.insert(out.end(), last.begin(), last.end());
            }
            count += gap;
            star = false;
        }
        if (r.offset_only && *off < count && count - *off < l.word_octets) {
            // A last word of od or hexdump that holds one octet.
            out.resize(out.size() - static_cast<size_t>(count - *off));
            count = *off;
        }
        if (*off != count)
            return fail(r, r.column,
                        "offset " + std::string(r.offset) + ", but the lines before it end at " +
                            in_base(count, base) + ": a line is missing or cut");
        if (*off == 0)
            blocks.push_back({out.size(), r.line});
        any = true;
        if (r.offset_only) {
            ended = true;
            continue;
        }
        std::vector<uint8_t> octets;
        if (!row_octets(r, l, octets, why)) {
            failed_line = r.line;
            return false;
        }
        out.insert(out.end(), octets.begin(), octets.end());
        count += octets.size();
        last = octets;
    }
    if (star) {
        failed_line = star_line;
        refuse_at(why, star_line, 0,
                  "\"*\" with no offset after it: the lines it stands for cannot be counted");
        return false;
    }
    return true;
}

// Each dump that is a whole packet gives its TCP payload alone.
void payloads_only(std::vector<uint8_t> &out, const std::vector<block> &blocks,
                   std::vector<std::string> *notes)
{
    std::vector<uint8_t> kept;
    for (size_t b = 0; b < blocks.size(); ++b) {
        size_t end = b + 1 < blocks.size() ? blocks[b + 1].start : out.size();
        std::span<const uint8_t> octets(out.data() + blocks[b].start, end - blocks[b].start);
        packet_payload p = find_tcp_payload(octets);
        if (!p.found) {
            kept.insert(kept.end(), octets.begin(), octets.end());
            continue;
        }
        if (notes)
            notes->push_back("Packet at line " + std::to_string(blocks[b].line + 1) + ": " +
                             p.layers + " headers of " + std::to_string(p.offset) +
                             " octets passed over, " + std::to_string(p.length) +
                             " octets of TCP payload.");
        kept.insert(kept.end(), octets.begin() + static_cast<std::ptrdiff_t>(p.offset),
                    octets.begin() + static_cast<std::ptrdiff_t>(p.offset + p.length));
    }
    out.swap(kept);
}

} // namespace

read_result read_offset_dump(const std::vector<std::string_view> &lines, std::vector<uint8_t> &out,
                             std::string &why, std::vector<std::string> *notes)
{
    std::vector<row> rows;
    bool data = false;
    for (size_t i = 0; i < lines.size(); ++i) {
        std::optional<row> r = parse_row(lines[i], i);
        if (!r || (!data && (r->star || r->offset_only)))
            continue;
        data = data || !(r->star || r->offset_only);
        rows.push_back(*r);
    }
    const row *first = nullptr;
    for (const row &r : rows)
        if (!r.star && !r.offset_only) {
            first = &r;
            break;
        }
    // A dump begins at offset 0, unless its offsets are marked by ":" (a
    // dump from the middle of a file, xxd -s).
    if (!first || (!first->colon && value_of(first->offset, 16) != 0u))
        return read_result::not_this;

    bool in_order = false;
    for (const row &r : rows) {
        if (r.disagrees)
            return refuse_at(why, r.line, r.chars_column,
                             "the character column does not agree with the octets before it");
        in_order = in_order || r.colon || r.text;
    }
    layout l;
    size_t width = first->groups[0].size();
    if (!in_order && width != 2) {
        bool octal = true;
        for (const row &r : rows)
            for (std::string_view g : r.groups)
                octal = octal && all_of(g, octal_digit);
        if (width == 4 || width == 8)
            l = {group_form::hex_words, width, width / 2};
        else if (octal && width == 3)
            l = {group_form::octal_bytes, 3, 1};
        else if (octal && width == 6)
            l = {group_form::octal_words, 6, 2};
        else
            return refuse_at(why, first->line, first->group_columns[0],
                             "groups of " + std::to_string(width) +
                                 " digits without a character column: their octets cannot be "
                                 "told apart");
    }
    // The offsets' base is the one in which they grow by the octets shown.
    std::string first_why;
    size_t furthest = 0;
    // Only od writes octal or decimal offsets, always of 7 digits; those of
    // xxd and tcpdump (with ":") and of every other tool are hex.
    bool od_offsets = !first->colon && first->offset.size() == 7;
    for (unsigned base : {16u, 8u, 10u}) {
        if (base != 16 && !od_offsets)
            break;
        std::string base_why;
        size_t failed = 0;
        std::vector<block> blocks;
        if (assemble(rows, l, base, out, blocks, base_why, failed)) {
            payloads_only(out, blocks, notes);
            return read_result::read;
        }
        if (first_why.empty() || failed > furthest) {
            first_why = base_why;
            furthest = failed;
        }
    }
    out.clear();
    why = first_why;
    return read_result::refused;
}
