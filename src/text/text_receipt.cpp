// Delivery receipts in the C++ interface: the scanned fields copied out,
// the parameters preferred, their disagreements named.
#include <cstdio>

#include "codec_names.h"
#include "message_id.h"
#include "receipt_scan.h"
#include "text.hpp"
#include "text_charset.h"
#include "text_error.h"
#include "text_receipt.h"
#include "text_record.h"
#include "tlv_tag.h"

namespace tarvex::text {
namespace {

using detail::number;
using detail::without_leading_zeros;

bool same_text(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] + 32) : a[i];
        char y = b[i] >= 'A' && b[i] <= 'Z' ? static_cast<char>(b[i] + 32) : b[i];
        if (x != y)
            return false;
    }
    return true;
}

std::string state_text(std::uint8_t st)
{
    const char *name = message_state_name(st);
    char buf[48];
    std::snprintf(buf, sizeof buf, "%s (%u)", name ? name : "unknown", st);
    return buf;
}

} // namespace

namespace detail {

receipt_check check_receipt(std::optional<std::string_view> id, std::optional<std::string_view> stat,
                            std::optional<std::string_view> receipted_message_id,
                            std::optional<std::uint8_t> message_state)
{
    receipt_check c;
    c.message_id = receipted_message_id ? receipted_message_id : id;
    // The state the text's stat names, -1 for none. A plain int: g++ 12 at
    // -O3 takes an optional built from a conditional for maybe uninitialised.
    int from_text = -1;
    if (stat)
        if (std::optional<std::uint8_t> s = state_of_stat(*stat))
            from_text = *s;
    if (message_state)
        c.state = message_state;
    else if (from_text >= 0)
        c.state = static_cast<std::uint8_t>(from_text);
    c.id_mismatch = id && receipted_message_id && !same_message_id(*id, *receipted_message_id);
    c.state_mismatch = stat && message_state && from_text != *message_state;
    return c;
}

} // namespace detail

std::optional<receipt_time> parse_receipt_time(std::string_view d)
{
    if (d.size() != 10 && d.size() != 12)
        return std::nullopt;
    for (char c : d)
        if (c < '0' || c > '9')
            return std::nullopt;
    auto two = [&](std::size_t at) { return (d[at] - '0') * 10 + (d[at + 1] - '0'); };
    receipt_time t;
    t.year = 2000 + two(0);
    t.month = two(2);
    t.day = two(4);
    t.hour = two(6);
    t.minute = two(8);
    if (d.size() == 12)
        t.second = two(10);
    if (t.month < 1 || t.month > 12 || t.day < 1 || t.day > 31 || t.hour > 23 || t.minute > 59 ||
        t.second.value_or(0) > 59)
        return std::nullopt;
    return t;
}

bool same_message_id(std::string_view a, std::string_view b)
{
    if (same_text(without_leading_zeros(a), without_leading_zeros(b)))
        return true;
    // One in hex (it has a letter a-f) and the other in decimal. Two ids of
    // digits alone are compared as text: "10" and "16" stay apart.
    auto ad = number(a, 10), ah = number(a, 16), bd = number(b, 10), bh = number(b, 16);
    return (!ad && ah && bd && *ah == *bd) || (!bd && bh && ad && *ad == *bh);
}

std::optional<std::uint8_t> receipt_state(std::string_view stat)
{
    return detail::state_of_stat(stat);
}

result<receipt> parse_receipt(std::string_view text,
                              std::optional<std::string_view> receipted_message_id,
                              std::optional<std::uint8_t> message_state)
{
    detail::receipt_views v;
    if (!detail::scan_receipt(text, v) && !receipted_message_id && !message_state)
        return detail::make_error(TARVEX_ECHARSET,
                                  "parse_receipt: none of the fields of a receipt (id:, stat:, "
                                  "...) in %zu octets of text",
                                  text.size());
    receipt r;
    std::optional<std::string> *own[detail::receipt_fields] = {
        &r.id, &r.sub, &r.dlvrd, &r.submit_date, &r.done_date, &r.stat, &r.err, &r.text};
    for (int f = 0; f < detail::receipt_fields; ++f)
        if (v[f])
            *own[f] = std::string(*v[f]);
    if (r.submit_date)
        r.submit_time = parse_receipt_time(*r.submit_date);
    if (r.done_date)
        r.done_time = parse_receipt_time(*r.done_date);
    if (receipted_message_id)
        r.receipted_message_id = std::string(*receipted_message_id);
    r.message_state_param = message_state;

    auto c = detail::check_receipt(v[detail::r_id], v[detail::r_stat], receipted_message_id,
                                   message_state);
    if (c.message_id)
        r.message_id = std::string(*c.message_id);
    r.state = c.state;
    if (c.id_mismatch)
        r.mismatches.push_back({"id", *r.id, *r.receipted_message_id});
    if (c.state_mismatch)
        r.mismatches.push_back({"stat", *r.stat, state_text(*message_state)});
    return r;
}

result<receipt> parse_receipt(std::string_view text)
{
    return parse_receipt(text, std::nullopt, std::nullopt);
}

result<receipt> parse_receipt(const deliver_sm_t &sm)
{
    incoming in = incoming_part(sm);
    std::span<const std::uint8_t> ud = in.message_payload ? *in.message_payload : in.short_message;
    if (in.esm_class & 0x40) {
        auto h = parse_udh(ud);
        if (!h)
            return h.error();
        ud = h->rest;
    }
    auto text = detail::utf8_of("parse_receipt", ud, in.data_coding, true);
    if (!text)
        return text.error();
    std::optional<std::string_view> id;
    if (const tlv_t *t = detail::find_tlv(sm.tlv, detail::receipted_message_id))
        id = detail::cstr_view(t->value.octet, t->length);
    std::optional<std::uint8_t> state;
    if (auto st = detail::tlv_int(sm.tlv, detail::message_state); st && *st <= 0xFF)
        state = static_cast<std::uint8_t>(*st);
    return parse_receipt(*text, id, state);
}

std::string build_receipt(const receipt &r)
{
    detail::receipt_views v;
    const std::optional<std::string> *own[detail::receipt_fields] = {
        &r.id, &r.sub, &r.dlvrd, &r.submit_date, &r.done_date, &r.stat, &r.err, &r.text};
    for (int f = 0; f < detail::receipt_fields; ++f)
        if (*own[f])
            v[f] = std::string_view(**own[f]);
    return detail::format_receipt(v);
}

} // namespace tarvex::text
