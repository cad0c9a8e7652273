// The fields of a deliver_sm or data_sm record that reassembly and receipt
// reading need, as views into the record.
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

std::optional<std::uint32_t> tlv_int(const tlv_t *head, std::uint16_t tag)
{
    const tlv_t *t = find_tlv(head, tag);
    if (!t)
        return std::nullopt;
    switch (t->length) {
    case 1: return t->value.val08;
    case 2: return t->value.val16;
    case 4: return t->value.val32;
    default: return std::nullopt; // kept as octets: not a usable number
    }
}

std::optional<segment> sar_of(const tlv_t *head)
{
    auto ref = tlv_int(head, sar_msg_ref_num);
    auto total = tlv_int(head, sar_total_segments);
    auto seq = tlv_int(head, sar_segment_seqnum);
    if (!ref || !total || !seq || *ref > 0xFFFF || *total > 0xFF || *seq > 0xFF)
        return std::nullopt;
    return segment{static_cast<std::uint16_t>(*ref), static_cast<std::uint8_t>(*total),
                   static_cast<std::uint8_t>(*seq)};
}

std::optional<std::span<const std::uint8_t>> payload_of(const tlv_t *head)
{
    const tlv_t *t = find_tlv(head, message_payload);
    if (!t)
        return std::nullopt;
    return std::span<const std::uint8_t>(t->value.octet, t->length);
}

} // namespace detail

namespace {

// The fields that deliver_sm and data_sm share.
template <class R> incoming common(const R &sm)
{
    incoming in;
    in.source_addr = detail::cstr_view(sm.source_addr, sizeof sm.source_addr);
    in.destination_addr = detail::cstr_view(sm.destination_addr, sizeof sm.destination_addr);
    in.esm_class = sm.esm_class;
    in.data_coding = sm.data_coding;
    in.message_payload = detail::payload_of(sm.tlv);
    in.sar = detail::sar_of(sm.tlv);
    return in;
}

} // namespace

incoming incoming_part(const deliver_sm_t &sm)
{
    incoming in = common(sm);
    std::size_t len = sm.sm_length < sizeof sm.short_message ? sm.sm_length : sizeof sm.short_message;
    in.short_message = {sm.short_message, len};
    return in;
}

incoming incoming_part(const data_sm_t &sm) { return common(sm); }

} // namespace tarvex::text
