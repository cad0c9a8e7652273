/* encode() with optional parameters beyond a record's nodes: the record's
 * PDU, then each extra parameter as tag, length and value (up to the 65535
 * octets a TLV length can say), command_length counting them all. */
#include <cstdint>
#include <cstdio>

#include "codec_names.h"
#include "codec_visit.h"
#include "tarvex/encode.hpp"

namespace tarvex::detail {

result<std::size_t> encode(std::uint32_t id, const void *rec, bool has_list,
                           std::span<const tlv_param> extra, std::vector<std::uint8_t> &out)
{
    const char *pdu = pdu_name(id);
    if (!extra.empty()) {
        if (!has_list)
            return make_error(TARVEX_EARG,
                              "tarvex::encode: %s: the PDU carries no optional parameters (%zu "
                              "given)",
                              pdu, extra.size());
        if (body_left_out_on_error(id) && record_command_status(rec) != 0)
            return make_error(TARVEX_EARG,
                              "tarvex::encode: %s: command_status 0x%08X sends the header "
                              "alone, without the %zu optional parameters given",
                              pdu, record_command_status(rec), extra.size());
    }
    std::size_t added = 0;
    for (std::size_t i = 0; i < extra.size(); ++i) {
        char where[64];
        std::snprintf(where, sizeof where, "%s.extra[%zu]", pdu, i);
        if (auto ok = check_tlv("tarvex::encode", where, extra[i].tag, extra[i].value, 0xFFFF);
            !ok)
            return ok.error();
        added += 4 + extra[i].value.size();
    }
    const std::size_t base = encoded_size(id, rec);
    if (added > 0xFFFFFFFFu - base)
        return make_error(TARVEX_ELENGTH,
                          "tarvex::encode: %s: %zu octets of optional parameters make the PDU "
                          "longer than command_length can say",
                          pdu, added);

    const std::size_t at = out.size();
    out.resize(at + base + added);
    result<std::size_t> n = encode(id, rec, std::span<std::uint8_t>(out).subspan(at, base));
    if (!n) {
        out.resize(at);
        return n;
    }
    std::uint8_t *p = out.data() + at + *n;
    for (const tlv_param &t : extra) {
        const std::size_t len = t.value.size();
        *p++ = static_cast<std::uint8_t>(t.tag >> 8);
        *p++ = static_cast<std::uint8_t>(t.tag);
        *p++ = static_cast<std::uint8_t>(len >> 8);
        *p++ = static_cast<std::uint8_t>(len);
        if (len != 0)
            std::memcpy(p, t.value.data(), len);
        p += len;
    }
    const std::size_t total = *n + added;
    out.resize(at + total);
    for (int i = 0; i < 4; ++i)
        out[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(total >> (24 - 8 * i));
    return total;
}

} // namespace tarvex::detail
