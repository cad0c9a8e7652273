#include "receipt_scan.h"

#include "codec_names.h"

namespace tarvex::text::detail {
namespace {

// Key words of each field, in receipt_field order; a date key has two.
struct key_words {
    std::string_view first, second;
};
constexpr key_words keys[receipt_fields] = {
    {"id", {}},     {"sub", {}},     {"dlvrd", {}}, {"submit", "date"},
    {"done", "date"}, {"stat", {}},  {"err", {}},   {"text", {}},
};
constexpr std::string_view names[receipt_fields] = {
    "id", "sub", "dlvrd", "submit date", "done date", "stat", "err", "text"};

bool space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

bool same_word(std::string_view s, std::size_t at, std::string_view word)
{
    if (s.size() - at < word.size())
        return false;
    for (std::size_t i = 0; i < word.size(); ++i)
        if (lower(s[at + i]) != word[i])
            return false;
    return true;
}

// At `at`, a key of field `f` and its ':'; returns the octet after the ':',
// or 0 when there is none.
std::size_t key_at(std::string_view s, std::size_t at, int f)
{
    const key_words &k = keys[f];
    if (!same_word(s, at, k.first))
        return 0;
    std::size_t i = at + k.first.size();
    if (!k.second.empty()) {
        // "submit date", "submit_date", "submitdate", or across a line.
        while (i < s.size() && (space(s[i]) || s[i] == '_'))
            ++i;
        if (!same_word(s, i, k.second))
            return 0;
        i += k.second.size();
    }
    while (i < s.size() && s[i] == ' ')
        ++i;
    return i < s.size() && s[i] == ':' ? i + 1 : 0;
}

// Any key at `at`: its field and the octet after its ':'.
std::optional<std::pair<int, std::size_t>> any_key_at(std::string_view s, std::size_t at)
{
    for (int f = 0; f < receipt_fields; ++f)
        if (std::size_t v = key_at(s, at, f))
            return std::pair{f, v};
    return std::nullopt;
}

} // namespace

bool scan_receipt(std::string_view s, receipt_views &out)
{
    out = {};
    bool any = false;
    std::size_t i = 0;
    while (i < s.size()) {
        if (space(s[i])) {
            ++i;
            continue;
        }
        auto k = any_key_at(s, i);
        if (!k) {
            while (i < s.size() && !space(s[i]))
                ++i;
            continue;
        }
        auto [f, v] = *k;
        any = true;
        if (f == r_text && out[f]) {
            i = v; // a repeated text: key, passed over (the first counts)
            continue;
        }
        if (f == r_text) {
            // To the end, or to the key of a field not yet found that
            // follows after white space: a text that is not last leaves
            // the fields after it; the keys of fields already found are
            // the message's own words.
            std::size_t next = s.size();
            for (std::size_t j = v + 1; j < s.size(); ++j)
                if (space(s[j - 1]) && !space(s[j]))
                    if (auto later = any_key_at(s, j); later && later->first != r_text &&
                                                       !out[later->first]) {
                        next = j;
                        break;
                    }
            std::size_t end = next;
            while (end > v && (s[end - 1] == '\0' || (next < s.size() && space(s[end - 1]))))
                --end;
            out[f] = s.substr(v, end - v);
            i = next;
            continue;
        }
        // Spaces after the ':' lead to the value, unless a key follows: then
        // the value is empty.
        std::size_t start = v;
        while (start < s.size() && space(s[start]))
            ++start;
        if (start > v && start < s.size() && any_key_at(s, start))
            start = v;
        std::size_t end = start;
        while (end < s.size() && !space(s[end]) && s[end] != '\0')
            ++end;
        if (!out[f])
            out[f] = s.substr(start, end - start);
        i = end;
        while (i < s.size() && s[i] == '\0')
            ++i;
    }
    return any;
}

std::optional<std::uint8_t> state_of_stat(std::string_view stat)
{
    // Some SMSCs quote the word: stat:"DELIVRD".
    if (stat.size() >= 2 && (stat[0] == '"' || stat[0] == '\'') && stat.back() == stat[0])
        stat = stat.substr(1, stat.size() - 2);
    // The seven-letter words of receipts, then the standard's names.
    static constexpr std::string_view words[] = {"enroute", "delivrd", "expired", "deleted",
                                                 "undeliv", "acceptd", "unknown", "rejectd"};
    for (std::uint8_t st = 1; st <= 8; ++st) {
        std::string_view w = words[st - 1];
        std::string_view name = message_state_name(st);
        auto is = [&](std::string_view word) {
            if (word.size() != stat.size())
                return false;
            for (std::size_t i = 0; i < word.size(); ++i)
                if (lower(stat[i]) != lower(word[i]))
                    return false;
            return true;
        };
        if (is(w) || is(name))
            return st;
    }
    return std::nullopt;
}

std::string format_receipt(const receipt_views &fields)
{
    std::string_view values[receipt_fields];
    std::size_t size = 0;
    for (int f = 0; f < receipt_fields; ++f) {
        if (!fields[f])
            continue;
        std::string_view v = *fields[f];
        if (f == r_text) {
            // The first 20 characters: cut before the 21st lead octet.
            std::size_t chars = 0, i = 0;
            for (; i < v.size(); ++i)
                if ((static_cast<unsigned char>(v[i]) & 0xC0) != 0x80 && ++chars > 20)
                    break;
            v = v.substr(0, i);
        }
        values[f] = v;
        size += names[f].size() + 2 + v.size();
    }
    // Sized once: a simulator builds one of these for every message.
    std::string out;
    out.reserve(size);
    for (int f = 0; f < receipt_fields; ++f) {
        if (!fields[f])
            continue;
        if (!out.empty())
            out += ' ';
        out += names[f];
        out += ':';
        out += values[f];
    }
    return out;
}

} // namespace tarvex::text::detail
