#include "receipt_book.h"

#include <cctype>
#include <charconv>

namespace smload {

std::string canonical_id(std::string_view id)
{
    std::size_t i = 0;
    while (i + 1 < id.size() && id[i] == '0')
        ++i;
    std::string out(id.substr(i));
    for (char &c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

namespace {

std::string number_in(std::string_view text, int from_base, int to_base)
{
    std::uint64_t v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v, from_base);
    if (ec != std::errc() || end != text.data() + text.size() || text.empty())
        return {};
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v, to_base);
    return std::string(buf, r.ptr);
}

// Where `id` (canonical) is in `m`, under any of its readings.
template <class Map> auto find_any(Map &m, const std::string &id)
{
    auto it = m.find(id);
    for (const std::string &other : {hex_of_decimal(id), decimal_of_hex(id)})
        if (it == m.end() && !other.empty())
            it = m.find(other);
    return it;
}

} // namespace

std::string hex_of_decimal(std::string_view canonical)
{
    return number_in(canonical, 10, 16);
}

std::string decimal_of_hex(std::string_view canonical)
{
    return number_in(canonical, 16, 10);
}

std::optional<receipt_book::duration> receipt_book::submitted(std::string_view id, time_point sent)
{
    std::string key = canonical_id(id);
    if (auto it = find_any(early_, key); it != early_.end()) {
        duration latency = it->second - sent;
        early_.erase(it);
        return latency;
    }
    sent_[key] = sent;
    return std::nullopt;
}

std::optional<receipt_book::duration> receipt_book::receipt(std::string_view id, time_point now)
{
    std::string key = canonical_id(id);
    if (auto it = find_any(sent_, key); it != sent_.end()) {
        duration latency = now - it->second;
        sent_.erase(it);
        return latency;
    }
    early_.emplace(std::move(key), now);
    return std::nullopt;
}

} // namespace smload
