// Splitting for C callers: the parts held in an opaque object from the
// library's allocator, put into submit_sm records one at a time.
#include <new>

#include "text.hpp"
#include "text_c_api.h"
#include "text_error.h"
#include "text_split.h"

struct tarvex_text_parts {
    std::vector<tarvex::text::part> parts;
};

extern "C" {

int tarvex_text_split(const char *utf8, size_t len, const struct tarvex_split_options *opt,
                      tarvex_text_parts **parts)
{
    static const char call[] = "tarvex_text_split";
    tarvex::Status st = tarvex::c_api_status();
    st.reset();
    if ((!utf8 && len) || !parts)
        return tarvex::fail_call(st, call, TARVEX_EARG, "null text or parts");
    *parts = nullptr;
    tarvex::text::split_options o;
    if (opt) {
        if (opt->data_coding < -1 || opt->data_coding > 0xFF)
            return tarvex::fail_call(st, call, TARVEX_EARG, "data_coding %d is neither -1 nor 0 to 255",
                                     opt->data_coding);
        if (opt->concat < TARVEX_CONCAT_UDH8 || opt->concat > TARVEX_CONCAT_PAYLOAD)
            return tarvex::fail_call(st, call, TARVEX_EARG, "concat %d is not one of enum tarvex_concat",
                                     opt->concat);
        if (opt->data_coding >= 0)
            o.data_coding = static_cast<std::uint8_t>(opt->data_coding);
        o.carrier = static_cast<tarvex::text::concat>(opt->concat);
        o.reference = opt->reference;
        o.packed = opt->flags & TARVEX_TEXT_PACKED;
        o.replace = opt->flags & TARVEX_TEXT_REPLACE;
    }
    auto r = tarvex::text::detail::split_text(call, std::string_view(utf8, len), o);
    if (!r)
        return tarvex::text::detail::report(st, r.error());
    void *mem = tarvex_malloc(sizeof(tarvex_text_parts));
    if (!mem)
        return tarvex::fail_call(st, call, TARVEX_ENOMEM, "out of memory for the parts");
    *parts = new (mem) tarvex_text_parts{std::move(*r)};
    return 0;
}

int tarvex_text_parts_count(const tarvex_text_parts *parts)
{
    return parts ? static_cast<int>(parts->parts.size()) : 0;
}

int tarvex_text_fill_submit_sm(const tarvex_text_parts *parts, int index, submit_sm_t *sm)
{
    static const char call[] = "tarvex_text_fill_submit_sm";
    tarvex::Status st = tarvex::c_api_status();
    st.reset();
    if (!parts || !sm)
        return tarvex::fail_call(st, call, TARVEX_EARG, "null parts or record");
    if (index < 0 || static_cast<std::size_t>(index) >= parts->parts.size())
        return tarvex::fail_call(st, call, TARVEX_EARG, "part %d of %zu parts (from 0)", index,
                                 parts->parts.size());
    auto r = tarvex::text::detail::fill_record(call, *sm,
                                               parts->parts[static_cast<std::size_t>(index)]);
    return r ? 0 : tarvex::text::detail::report(st, r.error());
}

void tarvex_text_parts_free(tarvex_text_parts *parts)
{
    if (!parts)
        return;
    parts->~tarvex_text_parts();
    tarvex_free(parts);
}

} // extern "C"
