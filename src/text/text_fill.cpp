// A part put into a submit_sm record: its fields, and its parameters
// appended to the record's list.
#include <cstring>

#include "codec_nodes.h"
#include "text.hpp"
#include "text_error.h"
#include "text_split.h"
#include "tlv_tag.h"

namespace tarvex::text::detail {
namespace {

constexpr std::uint8_t udhi = 0x40;

// Appends a library node holding `node`, as build_tlv does, without
// touching the C API's error state.
result<void> append(const char *call, tlv_t *&head, const tlv_t &node)
{
    tlv_t *copy = new_node<tlv_t>();
    if (!copy)
        return make_error(TARVEX_ENOMEM, "%s: out of memory for a parameter", call);
    std::memcpy(copy, &node, sizeof node);
    copy->next = nullptr;
    tlv_t **tail = &head;
    while (*tail)
        tail = &(*tail)->next;
    *tail = copy;
    return {};
}

result<void> append_int(const char *call, tlv_t *&head, std::uint16_t tag, std::uint16_t length,
                        std::uint16_t v)
{
    tlv_t n;
    std::memset(&n, 0, sizeof n);
    n.tag = tag;
    n.length = length;
    if (length == 1)
        n.value.val08 = static_cast<std::uint8_t>(v);
    else
        n.value.val16 = v;
    return append(call, head, n);
}

} // namespace

result<void> fill_record(const char *call, submit_sm_t &sm, const part &p)
{
    if (p.short_message.size() > sizeof sm.short_message)
        return make_error(TARVEX_ESMLEN, "%s: %zu octets of short_message, above %zu", call,
                          p.short_message.size(), sizeof sm.short_message);
    if (p.message_payload.size() > sizeof sm.tlv->value.octet)
        return make_error(TARVEX_ETLVLEN,
                          "%s: a message_payload of %zu octets does not fit the %zu of a "
                          "record's parameter",
                          call, p.message_payload.size(), sizeof sm.tlv->value.octet);
    sm.data_coding = p.data_coding;
    sm.esm_class = static_cast<std::uint8_t>((sm.esm_class & ~udhi) | (p.esm_class & udhi));
    sm.sm_length = static_cast<std::uint8_t>(p.short_message.size());
    if (!p.short_message.empty())
        std::memcpy(sm.short_message, p.short_message.data(), p.short_message.size());
    if (p.sar) {
        result<void> r = append_int(call, sm.tlv, sar_msg_ref_num, 2, p.sar->reference);
        if (r)
            r = append_int(call, sm.tlv, sar_total_segments, 1, p.sar->total);
        if (r)
            r = append_int(call, sm.tlv, sar_segment_seqnum, 1, p.sar->seqnum);
        if (!r)
            return r;
    }
    if (!p.message_payload.empty()) {
        tlv_t n;
        std::memset(&n, 0, sizeof n);
        n.tag = message_payload;
        n.length = static_cast<std::uint16_t>(p.message_payload.size());
        std::memcpy(n.value.octet, p.message_payload.data(), p.message_payload.size());
        return append(call, sm.tlv, n);
    }
    return {};
}

} // namespace tarvex::text::detail

namespace tarvex::text {

result<void> fill_submit_sm(submit_sm_t &sm, const part &p)
{
    return detail::fill_record("fill_submit_sm", sm, p);
}

} // namespace tarvex::text
