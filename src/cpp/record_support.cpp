/* The out-of-line parts of tarvex::record<T>: error texts, the checked copy
 * of a text into a field, and a TLV node filled as the decoder fills one. */
#include <cstdarg>
#include <cstdio>

#include "codec_names.h"
#include "tarvex/record.hpp"

namespace tarvex::detail {

error make_error(int code, const char *fmt, ...)
{
    char text[512];
    va_list ap;
    va_start(ap, fmt);
    int n = std::vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);
    size_t len = n < 0 ? 0 : static_cast<size_t>(n);
    return error(code, std::string(text, len < sizeof text ? len : sizeof text - 1));
}

result<void> put_text(const char *call, std::string_view what, std::uint8_t *field,
                      std::size_t width, std::string_view text)
{
    const int w = static_cast<int>(what.size());
    if (text.size() >= width)
        return make_error(TARVEX_ENOSPC,
                          "%s: %.*s: %zu characters do not fit %zu octets (%zu and the NUL "
                          "at most)",
                          call, w, what.data(), text.size(), width, width - 1);
    if (std::size_t nul = text.find('\0'); nul != std::string_view::npos)
        return make_error(TARVEX_EARG, "%s: %.*s: a NUL at character %zu of the text", call, w,
                          what.data(), nul);
    std::memcpy(field, text.data(), text.size());
    std::memset(field + text.size(), 0, width - text.size());
    return {};
}

result<void> fill_tlv(tlv_t &node, std::string_view pdu, std::uint16_t tag,
                      std::span<const std::uint8_t> value)
{
    if (auto ok = check_tlv("tarvex::record::add_tlv", pdu, tag, value, sizeof node.value.octet);
        !ok)
        return ok;
    std::memset(&node, 0, offsetof(tlv_t, value) + sizeof node.value.val32);
    node.tag = tag;
    node.length = static_cast<std::uint16_t>(value.size());
    const std::uint8_t *p = value.data();
    if (tlv_int_size(tag) != 0) {
        switch (value.size()) {
        case 1: node.value.val08 = p[0]; return {};
        case 2: node.value.val16 = static_cast<std::uint16_t>(p[0] << 8 | p[1]); return {};
        case 4:
            node.value.val32 = std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 |
                               std::uint32_t{p[2]} << 8 | p[3];
            return {};
        default: break;
        }
    }
    if (!value.empty())
        std::memcpy(node.value.octet, p, value.size());
    return {};
}

} // namespace tarvex::detail
