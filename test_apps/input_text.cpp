#include "input_text.h"

namespace {

bool blank(uint8_t c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Unicode's spaces that a copy from a web page or a word processor puts
// where the dump had plain ones.
bool wide_space(uint32_t cp)
{
    return cp == 0x00A0 || cp == 0x1680 || (cp >= 0x2000 && cp <= 0x200B) || cp == 0x202F ||
           cp == 0x205F || cp == 0x3000 || cp == 0xFEFF;
}

void put_utf8(std::string &out, uint32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | cp >> 6);
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | cp >> 12);
        out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | cp >> 18);
        out += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// UTF-16 after its mark, in the order the mark gave, as UTF-8.
bool from_utf16(const std::vector<uint8_t> &in, bool big, std::string &out, std::string &why)
{
    if (in.size() % 2 != 0) {
        why = "UTF-16 text of an odd number of octets (" + std::to_string(in.size()) + ")";
        return false;
    }
    auto unit = [&](size_t at) {
        return static_cast<uint32_t>(big ? in[at] << 8 | in[at + 1] : in[at + 1] << 8 | in[at]);
    };
    for (size_t at = 2; at < in.size(); at += 2) {
        uint32_t cp = unit(at);
        if (cp >= 0xD800 && cp <= 0xDBFF && at + 2 < in.size() && unit(at + 2) >= 0xDC00 &&
            unit(at + 2) <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (unit(at + 2) - 0xDC00);
            at += 2;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            why = "UTF-16 text with a lone surrogate at octet " + std::to_string(at);
            return false;
        }
        put_utf8(out, cp);
    }
    return true;
}

// The length of the UTF-8 sequence at `at` and its code point, or 0 when
// the octets there are not one.
size_t utf8_at(const std::string &s, size_t at, uint32_t &cp)
{
    auto c = static_cast<uint8_t>(s[at]);
    size_t n = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c < 0xE0 ? 2 : 0;
    if (c >= 0xF5 || n == 0 || at + n > s.size())
        return 0;
    cp = c & (0x7F >> n);
    for (size_t i = 1; i < n; ++i) {
        auto k = static_cast<uint8_t>(s[at + i]);
        if ((k & 0xC0) != 0x80)
            return 0;
        cp = cp << 6 | (k & 0x3F);
    }
    return n;
}

// The text with each wide space as one ASCII space.
std::string plain_spaces(const std::string &s)
{
    std::string out;
    out.reserve(s.size());
    for (size_t at = 0; at < s.size();) {
        auto c = static_cast<uint8_t>(s[at]);
        uint32_t cp = 0;
        size_t n = c < 0x80 ? 1 : utf8_at(s, at, cp);
        if (n > 1 && wide_space(cp)) {
            out += ' ';
        } else if (n == 0) {
            // Not UTF-8: 0xA0 is Latin-1's no-break space.
            out += c == 0xA0 ? ' ' : static_cast<char>(c);
            n = 1;
        } else {
            out.append(s, at, n);
        }
        at += n;
    }
    return out;
}

} // namespace

input_form tell_input(const std::vector<uint8_t> &in, std::string &text, std::string &why)
{
    text.clear();
    if (in.size() >= 2 && (in[0] == 0xFF || in[0] == 0xFE) && in[1] == (in[0] ^ 0x01)) {
        std::string utf8;
        if (!from_utf16(in, in[0] == 0xFE, utf8, why))
            return input_form::refused;
        text = plain_spaces(utf8);
        return input_form::text;
    }
    size_t from = in.size() >= 3 && in[0] == 0xEF && in[1] == 0xBB && in[2] == 0xBF ? 3 : 0;
    if (from == 0 && !in.empty() && in[0] == 0x00)
        return input_form::binary;
    for (size_t i = from; i < in.size(); ++i)
        if ((in[i] < 0x20 && !blank(in[i])) || in[i] == 0x7F)
            return input_form::binary;
    text = plain_spaces(std::string(in.begin() + static_cast<std::ptrdiff_t>(from), in.end()));
    return input_form::text;
}
