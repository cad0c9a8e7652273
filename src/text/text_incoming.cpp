// The fields of a deliver_sm, submit_sm or data_sm that reassembly and
// receipt reading need, as views into the record or into the view's bytes:
// one reading for both, so that a record and the view of its encoding give
// the same part.
#include <cstring>

#include "text.hpp"
#include "text_record.h"
#include "tlv_tag.h"

namespace tarvex::text {
namespace detail {

std::string_view cstr_view(const std::uint8_t *field, std::size_t width)
{
    const void *nul = std::memchr(field, 0, width);
    std::size_t n = nul ? static_cast<std::size_t>(static_cast<const std::uint8_t *>(nul) - field)
                        : width;
    return {reinterpret_cast<const char *>(field), n};
}

const tlv_t *find_tlv(const tlv_t *head, std::uint16_t tag)
{
    for (; head; head = head->next)
        if (head->tag == tag && head->length <= sizeof head->value.octet)
            return head;
    return nullptr;
}

std::optional<std::uint32_t> record_params::integer(std::uint16_t tag) const
{
    const tlv_t *t = find_tlv(head, tag);
    if (!t)
        return std::nullopt;
    switch (t->length) {
    case 1: return t->value.val08;
    case 2: return t->value.val16;
    case 4: return t->value.val32;
    default: return std::nullopt;
    }
}

std::optional<std::span<const std::uint8_t>> record_params::octets(std::uint16_t tag) const
{
    if (const tlv_t *t = find_tlv(head, tag))
        return std::span<const std::uint8_t>(t->value.octet, t->length);
    return std::nullopt;
}

std::optional<std::uint32_t> view_params::integer(std::uint16_t tag) const
{
    std::optional<std::span<const std::uint8_t>> v = octets(tag);
    if (!v || (v->size() != 1 && v->size() != 2 && v->size() != 4))
        return std::nullopt;
    std::uint32_t n = 0;
    for (std::uint8_t o : *v)
        n = n << 8 | o;
    return n;
}

std::optional<std::span<const std::uint8_t>> view_params::octets(std::uint16_t tag) const
{
    for (const tlv_view &t : tlvs)
        if (t.tag() == tag)
            return t.value();
    return std::nullopt;
}

template <class Params> std::optional<segment> sar_of(const Params &p)
{
    auto ref = p.integer(sar_msg_ref_num);
    auto total = p.integer(sar_total_segments);
    auto seq = p.integer(sar_segment_seqnum);
    if (!ref || !total || !seq || *ref > 0xFFFF || *total > 0xFF || *seq > 0xFF)
        return std::nullopt;
    return segment{static_cast<std::uint16_t>(*ref), static_cast<std::uint8_t>(*total),
                   static_cast<std::uint8_t>(*seq)};
}

template <class Params>
incoming incoming_of(std::string_view source, std::string_view destination,
                     std::uint8_t esm_class, std::uint8_t data_coding,
                     std::span<const std::uint8_t> short_message, const Params &p)
{
    incoming in;
    in.source_addr = source;
    in.destination_addr = destination;
    in.esm_class = esm_class;
    in.data_coding = data_coding;
    in.short_message = short_message;
    in.message_payload = p.octets(message_payload);
    in.sar = sar_of(p);
    return in;
}

result<user_data_rest> user_data_of(const incoming &in)
{
    user_data_rest u;
    u.rest = in.message_payload ? *in.message_payload : in.short_message;
    if (in.esm_class & 0x40) {
        auto h = parse_udh(u.rest);
        if (!h)
            return h.error();
        u.rest = h->rest;
        u.header = h->length;
        u.concat = find_concat(h->elements);
    }
    return u;
}

template <class Params> receipt_params receipt_params_of(const Params &p)
{
    receipt_params r;
    if (auto id = p.octets(receipted_message_id))
        r.receipted_message_id = cstr_view(id->data(), id->size());
    if (auto st = p.integer(message_state); st && *st <= 0xFF)
        r.message_state = static_cast<std::uint8_t>(*st);
    return r;
}

template receipt_params receipt_params_of(const record_params &);
template receipt_params receipt_params_of(const view_params &);

} // namespace detail

namespace {

// A record's short_message: sm_length octets, at most its field's.
template <class R> std::span<const std::uint8_t> short_message_of(const R &sm)
{
    std::size_t width = sizeof sm.short_message;
    return {sm.short_message, sm.sm_length < width ? sm.sm_length : width};
}

template <class R> incoming of_record(const R &sm, std::span<const std::uint8_t> short_message)
{
    return detail::incoming_of(detail::cstr_view(sm.source_addr, sizeof sm.source_addr),
                               detail::cstr_view(sm.destination_addr, sizeof sm.destination_addr),
                               sm.esm_class, sm.data_coding, short_message,
                               detail::record_params{sm.tlv});
}

template <class V> incoming of_view(const V &v, std::span<const std::uint8_t> short_message)
{
    return detail::incoming_of(v.source_addr(), v.destination_addr(),
                               static_cast<std::uint8_t>(v.esm_class()),
                               static_cast<std::uint8_t>(v.data_coding()), short_message,
                               detail::view_params{v.tlvs()});
}

} // namespace

incoming incoming_part(const deliver_sm_t &sm) { return of_record(sm, short_message_of(sm)); }
incoming incoming_part(const submit_sm_t &sm) { return of_record(sm, short_message_of(sm)); }
incoming incoming_part(const data_sm_t &sm) { return of_record(sm, {}); }
incoming incoming_part(const deliver_sm_view &sm) { return of_view(sm, sm.short_message()); }
incoming incoming_part(const submit_sm_view &sm) { return of_view(sm, sm.short_message()); }
incoming incoming_part(const data_sm_view &sm) { return of_view(sm, {}); }

} // namespace tarvex::text
