#include "text_error.h"

#include <cstdarg>
#include <cstdio>

#include "tarvex_text.h"

namespace tarvex::text::detail {

tarvex::error make_error(int code, const char *fmt, ...)
{
    char buf[512];
    va_list ap;
    va_start(ap, fmt);
    int n = std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    if (n < 0)
        buf[0] = '\0';
    return tarvex::error(code, buf);
}

const char *set_name(set s)
{
    switch (s) {
    case set::gsm7: return "GSM 03.38";
    case set::ucs2: return "UCS-2";
    case set::latin1: return "Latin-1";
    case set::ia5: return "IA5";
    }
    return "";
}

tarvex::error no_text(const char *call, std::uint8_t data_coding, bool writes)
{
    return make_error(TARVEX_ECHARSET, "%s: data_coding 0x%02X carries no text this library %s",
                      call, data_coding, writes ? "writes" : "reads");
}

namespace {

// The number (from 1) of the character that starts at octet `at` of a
// UTF-8 text.
std::size_t character_number(const std::uint8_t *in, std::size_t at)
{
    std::size_t count = 1;
    for (std::size_t i = 0; i < at; ++i)
        count += (in[i] & 0xC0) != 0x80;
    return count;
}

} // namespace

tarvex::error conversion_error(const char *call, set s, const charset::outcome &o,
                               const std::uint8_t *in, std::size_t n, std::size_t cap)
{
    std::size_t at = o.read;
    switch (o.f) {
    case charset::fault::none:
        break;
    case charset::fault::no_room:
        return make_error(TARVEX_ENOSPC, "%s: the output does not fit %zu octets", call, cap);
    case charset::fault::bad_utf8:
        return make_error(TARVEX_EUTF8, "%s: the text is not UTF-8 at octet %zu (0x%02X)", call,
                          at, at < n ? in[at] : 0);
    case charset::fault::unmapped:
        return make_error(TARVEX_EUNMAPPED,
                          "%s: character %zu (U+%04X at octet %zu) has no %s form", call,
                          character_number(in, at), static_cast<unsigned>(o.ch), at,
                          set_name(s));
    case charset::fault::bad_code:
        if (s == set::ucs2 && n - at < 2)
            return make_error(TARVEX_ECHARSET, "%s: %zu octets: the last one is half a UCS-2 unit",
                              call, n);
        if (s == set::ucs2)
            return make_error(TARVEX_ECHARSET, "%s: octet %zu: 0x%02X%02X is a surrogate without its pair",
                              call, at, in[at], in[at + 1]);
        return make_error(TARVEX_ECHARSET, "%s: octet %zu (0x%02X) is not %s%s", call, at,
                          at < n ? in[at] : 0, s == set::gsm7 ? "a septet of " : "a character of ",
                          set_name(s));
    }
    return make_error(TARVEX_EARG, "%s: no fault", call);
}

int report(Status &st, const tarvex::error &e)
{
    st.set_code(e.code());
    st.append("%s", e.text().c_str());
    return e.code();
}

} // namespace tarvex::text::detail
