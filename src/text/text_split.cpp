// Long messages split into parts: the text encoded once, then cut into
// pieces that each fit one SMS of 140 octets beside its UDH, never inside an
// escape sequence of GSM 03.38 or a surrogate pair of UTF-16.
#include <algorithm>

#include "text.hpp"
#include "text_charset.h"
#include "text_error.h"
#include "text_split.h"

namespace tarvex::text {
namespace {

constexpr std::size_t sms_octets = 140;       // TP-UD of one SMS
constexpr std::size_t max_payload = 0xFFFF;   // a TLV's length
constexpr std::uint8_t udhi = 0x40;           // esm_class: UDH indicator

enum class unit { septet, ucs2, octet };

// UDH octets of a part, UDHL included: the concatenation element, or the
// one an SMSC adds for the sar_* parameters, which needs the 16-bit form
// for a reference above 255.
std::size_t udh_octets(concat c, std::uint16_t reference)
{
    return c == concat::udh16 || (c == concat::sar && reference > 0xFF) ? 7 : 6;
}

// Whether `n` septets at `s` fit `room` octets packed after `fill` bits,
// and, in a part that is not the last, end without the second CR of a CR
// on an octet boundary (charset::pack_septets), which would be read as
// text inside the message.
bool packs_within(const std::uint8_t *s, std::size_t n, unsigned fill, std::size_t room,
                  bool last)
{
    std::size_t total = charset::packed_septet_count(s, n, fill);
    return charset::packed_octets(total, fill) <= room && (last || total == n);
}

// Encoded octets of `enc` from `pos` that fit in an SMS after `udh` octets
// of header. Packed septets are sized as they are written: after the fill
// bits of the header in short_message, and (for the sar_* parameters,
// whose short_message has no header) after those of the header that the
// SMSC adds, both.
std::size_t fit(std::span<const std::uint8_t> enc, std::size_t pos, unit u, std::size_t udh,
                bool header_in_part, bool packed)
{
    std::size_t room = sms_octets - udh;
    std::size_t left = enc.size() - pos;
    if (u == unit::septet) {
        unsigned carried = udh ? charset::fill_bits_after(udh) : 0;
        unsigned written = header_in_part ? carried : 0;
        std::size_t septets = (room * 8 - carried) / 7;
        std::size_t end = pos + std::min(left, septets);
        for (;;) {
            // An escape septet belongs with the septet after it.
            if (end < enc.size() && end > pos && enc[end - 1] == 0x1B)
                --end;
            bool last = end == enc.size();
            if (packed && (!packs_within(enc.data() + pos, end - pos, written, room, last) ||
                           !packs_within(enc.data() + pos, end - pos, carried, room, last))) {
                --end;
                continue;
            }
            return end - pos;
        }
    }
    if (u == unit::ucs2) {
        std::size_t end = pos + std::min(left, room / 2 * 2);
        // A high surrogate belongs with the low one after it.
        if (end < enc.size() && end - pos >= 2 && enc[end - 2] >= 0xD8 && enc[end - 2] <= 0xDB)
            end -= 2;
        return end - pos;
    }
    return std::min(left, room);
}

std::vector<std::uint8_t> user_data(std::span<const std::uint8_t> chunk, unit u,
                                    std::size_t udh, bool packed)
{
    if (u == unit::septet && packed)
        return detail::pack(chunk, udh ? charset::fill_bits_after(udh) : 0);
    return {chunk.begin(), chunk.end()};
}

result<std::vector<part>> cut(const char *call, std::span<const std::uint8_t> enc, unit u,
                              std::uint8_t data_coding, const split_options &opt)
{
    bool packed = opt.packed && u == unit::septet;
    std::vector<part> parts;
    if (opt.carrier == concat::payload) {
        part p;
        p.data_coding = data_coding;
        p.message_payload = user_data(enc, u, 0, packed);
        if (p.message_payload.size() > max_payload)
            return detail::make_error(TARVEX_EPARTS,
                                      "%s: %zu octets, above the 65535 of a message_payload",
                                      call, p.message_payload.size());
        parts.push_back(std::move(p));
        return parts;
    }
    if (fit(enc, 0, u, 0, false, packed) == enc.size()) {
        part p;
        p.data_coding = data_coding;
        p.short_message = user_data(enc, u, 0, packed);
        parts.push_back(std::move(p));
        return parts;
    }
    std::size_t udh = udh_octets(opt.carrier, opt.reference);
    bool header_in_part = opt.carrier != concat::sar;
    std::vector<std::size_t> ends;
    for (std::size_t pos = 0; pos < enc.size();) {
        std::size_t n = fit(enc, pos, u, udh, header_in_part, packed);
        if (ends.size() == 255)
            return detail::make_error(TARVEX_EPARTS, "%s: the text needs more than 255 parts",
                                      call);
        pos += n;
        ends.push_back(pos);
    }
    auto total = static_cast<std::uint8_t>(ends.size());
    std::size_t start = 0;
    for (std::size_t k = 0; k < ends.size(); ++k) {
        part p;
        p.data_coding = data_coding;
        segment s{opt.reference, total, static_cast<std::uint8_t>(k + 1)};
        auto chunk = enc.subspan(start, ends[k] - start);
        start = ends[k];
        if (opt.carrier == concat::sar) {
            p.sar = s;
            p.short_message = user_data(chunk, u, 0, packed);
        } else {
            std::uint8_t ref = static_cast<std::uint8_t>(s.reference);
            std::uint8_t ref_hi = static_cast<std::uint8_t>(s.reference >> 8);
            p.short_message = opt.carrier == concat::udh16
                                  ? std::vector<std::uint8_t>{0x06, iei_concat16, 4, ref_hi, ref,
                                                              s.total, s.seqnum}
                                  : std::vector<std::uint8_t>{0x05, iei_concat8, 3, ref,
                                                              s.total, s.seqnum};
            auto ud = user_data(chunk, u, udh, packed);
            p.short_message.insert(p.short_message.end(), ud.begin(), ud.end());
            p.esm_class = udhi;
        }
        parts.push_back(std::move(p));
    }
    return parts;
}

} // namespace

namespace detail {

result<std::vector<part>> split_text(const char *call, std::string_view utf8,
                                     const split_options &opt)
{
    std::uint8_t dc = opt.data_coding ? *opt.data_coding : data_coding_for(utf8);
    std::optional<set> s = set_of(dc);
    if (!s)
        return make_error(TARVEX_ECHARSET,
                          "%s: data_coding 0x%02X carries no text (split_binary splits octets)",
                          call, dc);
    unit u = *s == set::gsm7 ? unit::septet : *s == set::ucs2 ? unit::ucs2 : unit::octet;
    auto enc = octets_of(call, utf8, dc, opt.replace);
    if (!enc)
        return enc.error();
    return cut(call, *enc, u, dc, opt);
}

} // namespace detail

result<std::vector<part>> split(std::string_view utf8, const split_options &opt)
{
    return detail::split_text("split", utf8, opt);
}

result<std::vector<part>> split_binary(std::span<const std::uint8_t> data,
                                       const split_options &opt)
{
    std::uint8_t dc = opt.data_coding ? *opt.data_coding : binary_coding;
    if (charset::alphabet_of(dc) != charset::alphabet::binary)
        return detail::make_error(TARVEX_ECHARSET,
                                  "split_binary: data_coding 0x%02X is a text coding (split "
                                  "splits text)",
                                  dc);
    return cut("split_binary", data, unit::octet, dc, opt);
}

} // namespace tarvex::text
