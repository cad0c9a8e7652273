/*
 * Splits the message text and encodes each part as a finished submit_sm. The first failure ends
 * the work with no partial list; its error keeps the library's code and gains a prefix naming the
 * option or PDU at fault.
 */
#include "message_pdus.h"

#include <tarvex/tarvex.hpp>

namespace smload {

tarvex::result<std::vector<pdu_bytes>> message_pdus(const load_options &o)
{
    tarvex::text::split_options so;
    so.carrier = o.split;
    auto parts = tarvex::text::split(o.text, so);
    if (!parts)
        return tarvex::error(parts.error().code(), "--text: " + parts.error().text());
    std::vector<pdu_bytes> out;
    for (tarvex::text::part &p : *parts) {
        tarvex::record<submit_sm_t> sm;
        sm->registered_delivery = o.dlr ? 1 : 0;
        if (auto r = sm.set_text(&submit_sm_t::source_addr, o.from); !r)
            return tarvex::error(r.error().code(), "--from: " + r.error().text());
        if (auto r = sm.set_text(&submit_sm_t::destination_addr, o.to); !r)
            return tarvex::error(r.error().code(), "--to: " + r.error().text());
        // The message_payload goes out beside the record, whose own node
        // holds 1024 octets where the parameter may carry 65535.
        std::vector<std::uint8_t> payload = std::move(p.message_payload);
        // A moved-from vector has no promised content, so it is cleared explicitly before
        // fill_submit_sm looks at the part.
        p.message_payload.clear();
        if (auto r = tarvex::text::fill_submit_sm(*sm, p); !r)
            return tarvex::error(r.error().code(), "--text: " + r.error().text());
        // extras only views this array, so both it and payload have to live until encode returns.
        // With an empty payload extras stays empty and no message_payload parameter is passed.
        const tarvex::tlv_param extra[] = {{tarvex::tlv::message_payload.tag, payload}};
        std::span<const tarvex::tlv_param> extras;
        if (!payload.empty())
            extras = extra;
        pdu_bytes bytes;
        if (auto n = tarvex::encode(sm, extras, bytes); !n)
            return tarvex::error(n.error().code(), "submit_sm: " + n.error().text());
        out.push_back(std::move(bytes));
    }
    return out;
}

} // namespace smload
