// Delivery receipts for C callers: the fields as spans into the caller's
// text or record, nothing allocated for the reading.
#include <cstring>

#include "receipt_scan.h"
#include "text.hpp"
#include "text_c_api.h"
#include "text_error.h"
#include "text_receipt.h"
#include "text_record.h"

namespace {

using tarvex::text::detail::receipt_fields;
using tarvex::text::detail::receipt_views;

tarvex_text_span *spans(tarvex_receipt &r)
{
    // The eight fields, in receipt_field order, are the first members.
    static_assert(offsetof(tarvex_receipt, text) == 7 * sizeof(tarvex_text_span));
    return &r.id;
}

tarvex_text_span span_of(std::optional<std::string_view> v)
{
    return v ? tarvex_text_span{v->data(), v->size()} : tarvex_text_span{nullptr, 0};
}

std::optional<std::string_view> view_of(const tarvex_text_span &s)
{
    return s.ptr ? std::optional<std::string_view>(std::string_view(s.ptr, s.len)) : std::nullopt;
}

// Fills `r` from a text and the parameters; false when neither holds any
// field.
bool read(std::string_view text, std::optional<std::string_view> id_param,
          std::optional<std::uint8_t> state_param, tarvex_receipt &r)
{
    receipt_views v;
    bool any = tarvex::text::detail::scan_receipt(text, v);
    std::memset(&r, 0, sizeof r);
    for (int f = 0; f < receipt_fields; ++f)
        spans(r)[f] = span_of(v[f]);
    auto c = tarvex::text::detail::check_receipt(v[tarvex::text::detail::r_id],
                                                 v[tarvex::text::detail::r_stat], id_param,
                                                 state_param);
    r.receipted_message_id = span_of(id_param);
    r.message_state_param = state_param ? *state_param : -1;
    r.message_id = span_of(c.message_id);
    r.state = c.state ? *c.state : -1;
    r.mismatch = (c.id_mismatch ? TARVEX_RECEIPT_ID_MISMATCH : 0) |
                 (c.state_mismatch ? TARVEX_RECEIPT_STATE_MISMATCH : 0);
    return any || id_param || state_param;
}

int not_a_receipt(tarvex::Status &st, const char *call, std::size_t len)
{
    return tarvex::fail_call(st, call, TARVEX_ECHARSET,
                             "none of the fields of a receipt (id:, stat:, ...) in %zu octets of "
                             "text",
                             len);
}

} // namespace

extern "C" {

int tarvex_parse_receipt(const char *text, size_t len, struct tarvex_receipt *r)
{
    static const char call[] = "tarvex_parse_receipt";
    tarvex::Status st = tarvex::c_api_status();
    st.reset();
    if ((!text && len) || !r)
        return tarvex::fail_call(st, call, TARVEX_EARG, "null text or receipt");
    std::string_view s(text ? text : "", len);
    return read(s, std::nullopt, std::nullopt, *r) ? 0 : not_a_receipt(st, call, len);
}

int tarvex_parse_receipt_deliver_sm(const deliver_sm_t *sm, struct tarvex_receipt *r)
{
    static const char call[] = "tarvex_parse_receipt_deliver_sm";
    tarvex::Status st = tarvex::c_api_status();
    st.reset();
    if (!sm || !r)
        return tarvex::fail_call(st, call, TARVEX_EARG, "null record or receipt");
    std::memset(r, 0, sizeof *r);
    tarvex::text::incoming in = tarvex::text::incoming_part(*sm);
    auto ud = tarvex::text::detail::user_data_of(in);
    if (!ud) {
        st.append("%s: ", call);
        return tarvex::text::detail::report(st, ud.error());
    }
    auto set = tarvex::text::detail::set_of(in.data_coding);
    if (!set || *set == tarvex::text::detail::set::ucs2)
        return tarvex::fail_call(st, call, TARVEX_ECHARSET,
                                 "data_coding 0x%02X: decode the text with tarvex_text_decode "
                                 "and read it with tarvex_parse_receipt",
                                 in.data_coding);
    auto p = tarvex::text::detail::receipt_params_of(tarvex::text::detail::record_params{sm->tlv});
    // Receipts are written in ASCII, under data_coding 0 too: the octets are
    // read as they are, as the C++ call reads them.
    std::string_view s(reinterpret_cast<const char *>(ud->rest.data()), ud->rest.size());
    return read(s, p.receipted_message_id, p.message_state, *r)
               ? 0
               : not_a_receipt(st, call, ud->rest.size());
}

int tarvex_build_receipt(const struct tarvex_receipt *r, char *out, size_t size, size_t *out_len)
{
    static const char call[] = "tarvex_build_receipt";
    tarvex::Status st = tarvex::c_api_status();
    st.reset();
    if (!r || (!out && size) || !out_len)
        return tarvex::fail_call(st, call, TARVEX_EARG, "null receipt, output or output length");
    *out_len = 0;
    receipt_views v;
    const tarvex_text_span *s = &r->id;
    for (int f = 0; f < receipt_fields; ++f)
        v[f] = view_of(s[f]);
    std::string text = tarvex::text::detail::format_receipt(v);
    if (text.size() >= size)
        return tarvex::fail_call(st, call, TARVEX_ENOSPC,
                                 "the receipt of %zu octets and its NUL do not fit %zu octets",
                                 text.size(), size);
    std::memcpy(out, text.c_str(), text.size() + 1);
    *out_len = text.size();
    return 0;
}

} // extern "C"
