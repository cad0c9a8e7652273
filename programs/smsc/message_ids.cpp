#include "message_ids.hpp"

#include <charconv>
#include <cinttypes>
#include <cstdio>

#include "seeded_random.hpp"

namespace tarvex::smsc {

std::string make_message_id(id_format f, std::uint64_t n, std::uint64_t seed)
{
    char out[40];
    switch (f) {
    // Once a message: without snprintf.
    case id_format::decimal:
        return {out, std::to_chars(out, out + sizeof out, n).ptr};
    case id_format::hex: {
        char *end = std::to_chars(out, out + sizeof out, n, 16).ptr;
        auto digits = static_cast<std::size_t>(end - out);
        return std::string(digits < 8 ? 8 - digits : 0, '0') + std::string(out, end);
    }
    case id_format::uuid: {
        // mix64 is a bijection and every bit of `hi` is shown (bits 12 to 15
        // beside the variant), so distinct n give distinct ids.
        std::uint64_t hi = mix64(n ^ seed), lo = mix64(~n + seed);
        std::snprintf(out, sizeof out, "%08" PRIx64 "-%04" PRIx64 "-4%03" PRIx64 "-%04" PRIx64
                                       "-%012" PRIx64,
                      hi >> 32, (hi >> 16) & 0xFFFF, hi & 0xFFF, 0x8000 | (hi >> 12 & 0xF) << 10 | (lo >> 54 & 0x3FF),
                      lo & 0xFFFFFFFFFFFFu);
        break;
    }
    }
    return out;
}

namespace {

// The inverse of mix64, step by step backwards.
constexpr std::uint64_t inverse_of(std::uint64_t odd)
{
    std::uint64_t x = odd; // right in 3 bits; each step doubles them
    for (int i = 0; i < 5; ++i)
        x *= 2 - odd * x;
    return x;
}

constexpr std::uint64_t unshift(std::uint64_t y, int s)
{
    std::uint64_t x = y;
    for (int i = s; i < 64; i += s)
        x = y ^ (x >> s);
    return x;
}

constexpr std::uint64_t unmix64(std::uint64_t z)
{
    z = unshift(z, 31);
    z *= inverse_of(0x94D049BB133111EBu);
    z = unshift(z, 27);
    z *= inverse_of(0xBF58476D1CE4E5B9u);
    return unshift(z, 30);
}

static_assert(unmix64(mix64(0x0123456789ABCDEFu)) == 0x0123456789ABCDEFu);

std::optional<std::uint64_t> number_in(std::string_view text, int base)
{
    std::uint64_t n = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n, base);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return n;
}

bool same_id(std::string_view asked, std::string_view ours)
{
    if (asked.size() != ours.size())
        return false;
    for (std::size_t i = 0; i < asked.size(); ++i) {
        char c = asked[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != ours[i])
            return false;
    }
    return true;
}

} // namespace

std::optional<std::uint64_t> message_number(id_format f, std::string_view id,
                                            std::uint64_t seed)
{
    std::optional<std::uint64_t> n;
    switch (f) {
    case id_format::decimal:
        n = number_in(id, 10);
        break;
    case id_format::hex:
        n = number_in(id, 16);
        break;
    case id_format::uuid: {
        // 8-4-4-4-12: the top 32 bits of `hi`, the next 16, its low 12 after
        // the version digit, and bits 12 to 15 beside the variant.
        if (id.size() != 36 || id[8] != '-' || id[13] != '-' || id[18] != '-' || id[23] != '-')
            return std::nullopt;
        auto g1 = number_in(id.substr(0, 8), 16), g2 = number_in(id.substr(9, 4), 16),
             g3 = number_in(id.substr(15, 3), 16), g4 = number_in(id.substr(19, 4), 16);
        if (!g1 || !g2 || !g3 || !g4)
            return std::nullopt;
        std::uint64_t hi = *g1 << 32 | *g2 << 16 | (*g4 >> 10 & 0xF) << 12 | *g3;
        n = unmix64(hi) ^ seed;
        break;
    }
    }
    // Only an id as we make it names its number: "007" is not message 7.
    if (!n || !same_id(id, make_message_id(f, *n, seed)))
        return std::nullopt;
    return n;
}

} // namespace tarvex::smsc
