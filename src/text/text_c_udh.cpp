// The user data header calls of the C API: the walk and the writer of the
// C++ calls over the caller's element array and buffer, errors in the
// calling thread's tarvex_errno and tarvex_strerror.
#include <tuple>

#include "text_c_api.h"
#include "text_udh.h"

using tarvex::text::detail::report;

extern "C" {

int tarvex_text_parse_udh(const uint8_t *ud, size_t len, struct tarvex_udh_ie *ies,
                          size_t max_ies, size_t *count, size_t *udh_len)
{
    const char *call = "tarvex_text_parse_udh";
    tarvex::Status st = tarvex::c_api_status();
    st.reset();
    if ((!ud && len) || (!ies && max_ies) || !count || !udh_len)
        return tarvex::fail_call(st, call, TARVEX_EARG,
                                 "null user data, elements, count or header length");
    *count = 0;
    *udh_len = 0;
    std::size_t found = 0, header = 0;
    tarvex::charset::udh_fault f = tarvex::charset::walk_udh(
        ud, len, header, [&](std::uint8_t iei, const std::uint8_t *data, std::size_t n) {
            if (found < max_ies)
                ies[found] = {iei, data, n};
            ++found;
        });
    if (f)
        return report(st, tarvex::text::detail::udh_error(call, f));
    *count = found;
    *udh_len = header;
    if (found > max_ies)
        return tarvex::fail_call(st, call, TARVEX_ENOSPC,
                                 "the header has %zu elements, room for %zu", found, max_ies);
    return 0;
}

int tarvex_text_build_udh(const struct tarvex_udh_ie *ies, size_t count, uint8_t *out,
                          size_t size, size_t *out_len)
{
    const char *call = "tarvex_text_build_udh";
    tarvex::Status st = tarvex::c_api_status();
    st.reset();
    if ((!ies && count) || (!out && size) || !out_len)
        return tarvex::fail_call(st, call, TARVEX_EARG, "null elements, output or output length");
    *out_len = 0;
    for (std::size_t k = 0; k < count; ++k)
        if (!ies[k].data && ies[k].len)
            return tarvex::fail_call(st, call, TARVEX_EARG, "element %zu: null data of %zu octets",
                                     k, ies[k].len);
    auto at = [&](std::size_t k) { return std::tuple(ies[k].iei, ies[k].data, ies[k].len); };
    auto octets = tarvex::text::detail::udh_octets(call, count, at);
    if (!octets)
        return report(st, octets.error());
    if (*octets > size)
        return tarvex::fail_call(st, call, TARVEX_ENOSPC,
                                 "the header takes %zu octets, room for %zu", *octets, size);
    tarvex::text::detail::write_udh(out, *octets, count, at);
    *out_len = *octets;
    return 0;
}

} // extern "C"
