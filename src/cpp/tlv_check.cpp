/* The rules that every optional parameter a caller builds goes through,
 * whichever call builds it: the typed adders, add_tlv(tag, octets) and the
 * parameters that encode() appends. */
#include <cstdio>

#include "tarvex/record.hpp"
#include "tarvex/tlv.hpp"

namespace tarvex::detail {

result<void> check_tlv(const char *call, std::string_view where, std::uint16_t tag,
                       std::span<const std::uint8_t> value, std::size_t limit)
{
    const int w = static_cast<int>(where.size());
    const tlv_tag_info *known = find_tlv_tag(tag);
    if (known) {
        const char *name = known->name.data();
        if (known->kind == tlv_kind::integer) {
            if (value.size() != known->size)
                return make_error(TARVEX_ETLVLEN,
                                  "%s: %.*s: %zu octets for %s, a %u-octet integer", call, w,
                                  where.data(), value.size(), name, unsigned{known->size});
            return {};
        }
        if (value.size() > known->size)
            return make_error(TARVEX_ETLVLEN, "%s: %.*s: %zu octets above the %u of %s", call, w,
                              where.data(), value.size(), unsigned{known->size}, name);
        if (known->kind == tlv_kind::cstring) {
            if (value.empty() || value.back() != 0)
                return make_error(TARVEX_ECSTR,
                                  "%s: %.*s: %s: the %zu octets do not end in the NUL of a "
                                  "C-Octet String",
                                  call, w, where.data(), name, value.size());
            for (std::size_t i = 0; i + 1 < value.size(); ++i)
                if (value[i] == 0)
                    return make_error(TARVEX_ECSTR,
                                      "%s: %.*s: %s: a NUL at octet %zu, before the end of "
                                      "the %zu octets",
                                      call, w, where.data(), name, i, value.size());
        }
    }
    if (value.size() > limit)
        return make_error(TARVEX_ETLVLEN, "%s: %.*s: tag 0x%04X%s%s: length %zu above %zu", call,
                          w, where.data(), tag, known ? " " : "",
                          known ? known->name.data() : "", value.size(), limit);
    return {};
}

error int_too_wide(std::string_view pdu, std::string_view param, std::size_t size,
                   bool is_signed, unsigned long long value)
{
    char number[24];
    if (is_signed)
        std::snprintf(number, sizeof number, "%lld", static_cast<long long>(value));
    else
        std::snprintf(number, sizeof number, "%llu", value);
    return make_error(TARVEX_EARG,
                      "tarvex::record::add_tlv: %.*s: %s does not fit %.*s, a %zu-octet "
                      "unsigned integer",
                      static_cast<int>(pdu.size()), pdu.data(), number,
                      static_cast<int>(param.size()), param.data(), size);
}

} // namespace tarvex::detail
