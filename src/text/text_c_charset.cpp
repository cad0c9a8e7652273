// The character-set calls of the C API: the charset module's conversions
// straight into the caller's buffer, errors in the calling thread's
// tarvex_errno and tarvex_strerror.
#include <cstring>

#include "text.hpp"
#include "text_c_api.h"
#include "text_error.h"

namespace tarvex::text::detail {
namespace {

const std::uint8_t *bytes(const char *s) { return reinterpret_cast<const std::uint8_t *>(s); }

int failed(Status &st, const char *call, set s, const charset::outcome &o,
           const std::uint8_t *in, std::size_t n, std::size_t cap)
{
    return report(st, conversion_error(call, s, o, in, n, cap));
}

// Packed septets go through a scratch buffer of one septet an octet.
charset::outcome encode_packed(const std::uint8_t *in, std::size_t len, bool replace,
                               std::uint8_t *out, std::size_t size, bool &no_memory)
{
    std::size_t max = charset::gsm7_max_from_utf8(len);
    scratch septets(max);
    no_memory = !septets.get();
    if (no_memory)
        return {};
    charset::outcome o = charset::utf8_to_gsm7(in, len, septets.get(), max, replace);
    if (!o)
        return o;
    std::size_t total = charset::packed_septet_count(septets.get(), o.written, 0);
    if (charset::packed_octets(total, 0) > size) {
        o.f = charset::fault::no_room;
        return o;
    }
    o.written = charset::pack_septets(septets.get(), o.written, 0, out);
    return o;
}

int encode(const char *call, std::uint8_t dc, const char *utf8, std::size_t len, int flags,
           std::uint8_t *out, std::size_t size, std::size_t *out_len)
{
    Status st = c_api_status();
    st.reset();
    if (int rc = conversion_args_check(st, call, utf8, len, out, size, out_len))
        return rc;
    *out_len = 0;
    std::optional<set> known = set_of(dc);
    if (!known)
        return report(st, no_text(call, dc, true));
    set s = *known;
    const std::uint8_t *in = bytes(utf8);
    bool replace = flags & TARVEX_TEXT_REPLACE;
    bool no_memory = false;
    // Initialised in place from the conversion's result: a copy of it would
    // cost a store-forwarding stall on every call.
    const charset::outcome o = [&] {
        switch (s) {
        case set::gsm7:
            return flags & TARVEX_TEXT_PACKED
                       ? encode_packed(in, len, replace, out, size, no_memory)
                       : charset::utf8_to_gsm7(in, len, out, size, replace);
        case set::ucs2: return charset::utf8_to_utf16be(in, len, out, size);
        case set::latin1: return charset::utf8_to_8bit(in, len, out, size, 0xFF, replace);
        case set::ia5: break;
        }
        return charset::utf8_to_8bit(in, len, out, size, 0x7F, replace);
    }();
    if (no_memory)
        return fail_call(st, call, TARVEX_ENOMEM, "out of memory for %zu septets",
                         charset::gsm7_max_from_utf8(len));
    if (!o)
        return failed(st, call, s, o, in, len, size);
    *out_len = o.written;
    return 0;
}

int decode(const char *call, std::uint8_t dc, const std::uint8_t *in, std::size_t len, int flags,
           char *out, std::size_t size, std::size_t *out_len)
{
    Status st = c_api_status();
    st.reset();
    if (int rc = conversion_args_check(st, call, in, len, out, size, out_len))
        return rc;
    *out_len = 0;
    if (size == 0)
        return fail_call(st, call, TARVEX_ENOSPC, "no room for the text's NUL");
    out[0] = '\0';
    std::optional<set> known = set_of(dc);
    if (!known)
        return report(st, no_text(call, dc, false));
    set s = *known;
    bool replace = flags & TARVEX_TEXT_REPLACE;
    bool no_memory = false;
    const charset::outcome o = [&] {
        if (s != set::gsm7 || !(flags & TARVEX_TEXT_PACKED))
            return charset::to_utf8(dc, in, len, out, size - 1, replace);
        scratch septets(charset::unpacked_max(len));
        no_memory = !septets.get();
        if (no_memory)
            return charset::outcome{};
        std::size_t n = charset::unpack_septets(in, len, 0, septets.get());
        return charset::gsm7_to_utf8(septets.get(), n, out, size - 1, replace);
    }();
    if (no_memory)
        return fail_call(st, call, TARVEX_ENOMEM, "out of memory for %zu septets",
                         charset::unpacked_max(len));
    if (!o) {
        out[0] = '\0';
        return failed(st, call, s, o, in, len, size - 1);
    }
    out[o.written] = '\0';
    *out_len = o.written;
    return 0;
}

} // namespace
} // namespace tarvex::text::detail

using tarvex::text::detail::decode;
using tarvex::text::detail::encode;

extern "C" {

int tarvex_text_to_gsm7(const char *utf8, size_t len, int flags, uint8_t *out, size_t size,
                        size_t *out_len)
{
    return encode("tarvex_text_to_gsm7", 0x00, utf8, len, flags, out, size, out_len);
}

int tarvex_text_from_gsm7(const uint8_t *in, size_t len, int flags, char *out, size_t size,
                          size_t *out_len)
{
    return decode("tarvex_text_from_gsm7", 0x00, in, len, flags, out, size, out_len);
}

int tarvex_text_to_ucs2(const char *utf8, size_t len, uint8_t *out, size_t size,
                        size_t *out_len)
{
    return encode("tarvex_text_to_ucs2", 0x08, utf8, len, 0, out, size, out_len);
}

int tarvex_text_from_ucs2(const uint8_t *in, size_t len, int flags, char *out, size_t size,
                          size_t *out_len)
{
    return decode("tarvex_text_from_ucs2", 0x08, in, len, flags, out, size, out_len);
}

int tarvex_text_encode(uint8_t data_coding, const char *utf8, size_t len, int flags,
                       uint8_t *out, size_t size, size_t *out_len)
{
    return encode("tarvex_text_encode", data_coding, utf8, len, flags, out, size, out_len);
}

int tarvex_text_decode(uint8_t data_coding, const uint8_t *in, size_t len, int flags,
                       char *out, size_t size, size_t *out_len)
{
    return decode("tarvex_text_decode", data_coding, in, len, flags, out, size, out_len);
}

int tarvex_text_fits_gsm7(const char *utf8, size_t len, int *fits, size_t *septets)
{
    tarvex::Status st = tarvex::c_api_status();
    st.reset();
    if ((!utf8 && len) || !fits || !septets)
        return tarvex::fail_call(st, "tarvex_text_fits_gsm7", TARVEX_EARG,
                                 "null text, fits or septets");
    auto f = tarvex::text::fits_gsm7(std::string_view(utf8, len));
    if (!f.utf8)
        return tarvex::fail_call(st, "tarvex_text_fits_gsm7", TARVEX_EUTF8,
                                 "the text is not UTF-8 at octet %zu", f.offset);
    *fits = f.fits;
    *septets = f.septets;
    return 0;
}

int tarvex_text_data_coding(const char *utf8, size_t len, uint8_t *data_coding)
{
    tarvex::Status st = tarvex::c_api_status();
    st.reset();
    if ((!utf8 && len) || !data_coding)
        return tarvex::fail_call(st, "tarvex_text_data_coding", TARVEX_EARG,
                                 "null text or data_coding");
    *data_coding = tarvex::text::data_coding_for(std::string_view(utf8, len));
    return 0;
}

} // extern "C"
