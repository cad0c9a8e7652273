// The character-set calls of the C++ interface: the charset module's
// conversions into containers of the right size, failures as values.
#include "text_charset.h"

#include "text.hpp"
#include "text_error.h"

namespace tarvex::text {
namespace {

using detail::set;

const std::uint8_t *bytes(std::string_view s)
{
    return reinterpret_cast<const std::uint8_t *>(s.data());
}

// Runs conversion `f` of `n` input octets into a container of `max` octets
// and trims it to what was written.
template <class Out, class F>
result<Out> convert(const char *call, set s, const std::uint8_t *in, std::size_t n,
                    std::size_t max, F f)
{
    Out out(max, 0);
    auto *p = reinterpret_cast<typename Out::value_type *>(out.data());
    charset::outcome o = f(in, n, p, max);
    if (!o)
        return detail::conversion_error(call, s, o, in, n, max);
    out.resize(o.written);
    return out;
}

} // namespace

namespace detail {

result<std::vector<std::uint8_t>> gsm7_septets_of(const char *call, std::string_view utf8,
                                                  bool replace)
{
    return convert<std::vector<std::uint8_t>>(
        call, set::gsm7, bytes(utf8), utf8.size(), charset::gsm7_max_from_utf8(utf8.size()),
        [&](const std::uint8_t *in, std::size_t n, std::uint8_t *out, std::size_t cap) {
            return charset::utf8_to_gsm7(in, n, out, cap, replace);
        });
}

std::vector<std::uint8_t> pack(std::span<const std::uint8_t> septets, unsigned fill)
{
    std::size_t total = charset::packed_septet_count(septets.data(), septets.size(), fill);
    std::vector<std::uint8_t> out(charset::packed_octets(total, fill));
    charset::pack_septets(septets.data(), septets.size(), fill, out.data());
    return out;
}

std::vector<std::uint8_t> unpack(std::span<const std::uint8_t> octets, unsigned fill,
                                 std::size_t count)
{
    std::vector<std::uint8_t> out(charset::unpacked_max(octets.size()));
    out.resize(charset::unpack_septets(octets.data(), octets.size(), fill, out.data(), count));
    return out;
}

result<std::string> utf8_of(const char *call, std::span<const std::uint8_t> octets,
                            std::uint8_t data_coding, bool replace)
{
    std::optional<set> s = set_of(data_coding);
    if (!s)
        return no_text(call, data_coding, false);
    return convert<std::string>(
        call, *s, octets.data(), octets.size(), charset::utf8_max_from(octets.size()),
        [&](const std::uint8_t *in, std::size_t n, char *out, std::size_t cap) {
            return charset::to_utf8(data_coding, in, n, out, cap, replace);
        });
}

result<std::vector<std::uint8_t>> octets_of(const char *call, std::string_view utf8,
                                            std::uint8_t data_coding, bool replace)
{
    const std::uint8_t *in = bytes(utf8);
    std::size_t n = utf8.size();
    std::optional<set> s = set_of(data_coding);
    if (!s)
        return no_text(call, data_coding, true);
    switch (*s) {
    case set::gsm7: return gsm7_septets_of(call, utf8, replace);
    case set::ucs2:
        return convert<std::vector<std::uint8_t>>(
            call, *s, in, n, charset::utf16_max_from_utf8(n),
            [](const std::uint8_t *i, std::size_t k, std::uint8_t *o, std::size_t cap) {
                return charset::utf8_to_utf16be(i, k, o, cap);
            });
    case set::latin1:
    case set::ia5:
        break;
    }
    char32_t limit = *s == set::latin1 ? 0xFF : 0x7F;
    return convert<std::vector<std::uint8_t>>(
        call, *s, in, n, charset::latin1_max_from_utf8(n),
        [&](const std::uint8_t *i, std::size_t k, std::uint8_t *o, std::size_t cap) {
            return charset::utf8_to_8bit(i, k, o, cap, limit, replace);
        });
}

} // namespace detail

result<std::vector<std::uint8_t>> to_gsm7(std::string_view utf8, bool packed, bool replace)
{
    auto septets = detail::gsm7_septets_of("to_gsm7", utf8, replace);
    if (!septets || !packed)
        return septets;
    return detail::pack(*septets, 0);
}

result<std::string> from_gsm7(std::span<const std::uint8_t> octets, bool packed, bool replace)
{
    if (!packed)
        return detail::utf8_of("from_gsm7", octets, gsm7_coding, replace);
    return from_gsm7_packed(octets, 0, std::nullopt, replace);
}

result<std::string> from_gsm7_packed(std::span<const std::uint8_t> octets, unsigned fill_bits,
                                     std::optional<std::size_t> septets, bool replace)
{
    if (fill_bits > 6)
        return detail::make_error(TARVEX_EARG, "from_gsm7_packed: %u fill bits, above 6",
                                  fill_bits);
    auto unpacked = detail::unpack(octets, fill_bits, septets.value_or(SIZE_MAX));
    if (septets && *septets > unpacked.size())
        return detail::make_error(TARVEX_ETRUNC,
                                  "from_gsm7_packed: %zu septets asked for, %zu octets hold %zu",
                                  *septets, octets.size(), unpacked.size());
    return detail::utf8_of("from_gsm7_packed", unpacked, gsm7_coding, replace);
}

result<std::vector<std::uint8_t>> to_ucs2(std::string_view utf8)
{
    return detail::octets_of("to_ucs2", utf8, ucs2_coding, false);
}

result<std::string> from_ucs2(std::span<const std::uint8_t> octets, bool replace)
{
    return detail::utf8_of("from_ucs2", octets, ucs2_coding, replace);
}

result<std::vector<std::uint8_t>> to_latin1(std::string_view utf8, bool replace)
{
    return detail::octets_of("to_latin1", utf8, latin1_coding, replace);
}

std::string from_latin1(std::span<const std::uint8_t> octets)
{
    // Every octet is a character: this cannot fail.
    return std::move(*detail::utf8_of("from_latin1", octets, latin1_coding, false));
}

result<std::vector<std::uint8_t>> encode(std::string_view utf8, std::uint8_t data_coding,
                                         bool replace)
{
    return detail::octets_of("encode", utf8, data_coding, replace);
}

result<std::string> decode(std::span<const std::uint8_t> octets, std::uint8_t data_coding,
                           bool replace)
{
    return detail::utf8_of("decode", octets, data_coding, replace);
}

gsm7_fit fits_gsm7(std::string_view utf8)
{
    gsm7_fit fit;
    charset::outcome o = charset::gsm7_septets(bytes(utf8), utf8.size(), &fit.septets);
    fit.fits = static_cast<bool>(o);
    if (!fit.fits) {
        fit.offset = o.read;
        fit.character = o.ch;
        fit.utf8 = o.f != charset::fault::bad_utf8;
    }
    return fit;
}

std::uint8_t data_coding_for(std::string_view utf8)
{
    return fits_gsm7(utf8) ? gsm7_coding : ucs2_coding;
}

} // namespace tarvex::text
