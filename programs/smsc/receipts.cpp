/*
 * Decides which reports a message asks for and builds them as text or as deliver_sm. Receipts and
 * intermediate notifications share one path: the public functions fill a report with state, error,
 * time and esm_class, report_text() writes the body and report_pdu() wraps it. The first step that
 * fails ends the build with its error.
 */
#include "receipts.hpp"

#include <tarvex/text.hpp>

#include "final_states.hpp"

namespace tarvex::smsc {

bool receipt_wanted(std::uint8_t registered_delivery, message_state state)
{
    // Only the two low bits count: 0x11 gives 1 and wants a receipt, while 0 and 3 want none. The
    // state is not checked for being final, so this is to be asked once the message has ended.
    switch (registered_delivery & 0x03) {
    case 1:
        return true;
    case 2:
        return state != message_state::delivered;
    default:
        return false;
    }
}

bool notification_wanted(std::uint8_t registered_delivery)
{
    return registered_delivery & 0x10;
}

namespace {

constexpr std::uint8_t esm_receipt = 0x04, esm_intermediate = 0x20;

// The message's text for the receipt's `text` field: its user data after
// any UDH, decoded by data_coding; octets that are not text shown as '.'.
std::string message_text(const message &m)
{
    std::span<const std::uint8_t> data(m.content);
    // When the UDH cannot be parsed, data stays whole and the header's octets are treated as text
    // too.
    if (m.esm_class & 0x40)
        if (auto udh = text::parse_udh(data))
            data = udh->rest;
    if (auto t = text::decode(data, m.data_coding, true))
        return *t;
    std::string out;
    // At most 20 octets are shown, and the size test keeps first() within a shorter message. The
    // octets 0x41 0x00 0x42 become "A.B".
    for (std::uint8_t o : data.first(data.size() < 20 ? data.size() : 20))
        out += o >= 0x20 && o < 0x7F ? static_cast<char>(o) : '.';
    return out;
}

// What a report tells of one destination.
struct report {
    message_state state;
    unsigned error;
    millis done;
    std::uint8_t esm_class;
};

std::string report_text(const message &m, const report &rep)
{
    // Three digits by hand: this runs under the simulator's lock, once a receipt.
    unsigned e = rep.error % 1000;
    // Leading zeros are kept, so 7 gives "007"; the remainder above keeps each digit in range, so
    // 1234 gives "234". The closing '\0' lets the array be assigned as a string.
    const char err[] = {static_cast<char>('0' + e / 100), static_cast<char>('0' + e / 10 % 10),
                        static_cast<char>('0' + e % 10), '\0'};
    text::receipt r;
    r.id = m.id;
    r.sub = "001";
    // Every state but delivered reads "000", which includes the enroute of a notification.
    r.dlvrd = rep.state == message_state::delivered ? "001" : "000";
    r.submit_date = format_receipt_date(m.submitted);
    r.done_date = format_receipt_date(rep.done);
    r.stat = std::string(stat_word(rep.state));
    r.err = err;
    r.text = message_text(m);
    return text::build_receipt(r);
}

result<record<deliver_sm_t>> report_pdu(const message &m, const destination &d,
                                        const report &rep)
{
    record<deliver_sm_t> r;
    // The addresses swap roles: the report comes from the message's destination and goes to its
    // source.
    r->source_addr_ton = d.to.ton;
    r->source_addr_npi = d.to.npi;
    r->dest_addr_ton = m.from.ton;
    r->dest_addr_npi = m.from.npi;
    r->esm_class = rep.esm_class;
    r->data_coding = text::gsm7_coding;
    // The body is encoded as data_coding above declares, whatever coding the message itself used;
    // the two must change together.
    auto body = text::encode(report_text(m, rep), text::gsm7_coding, true);
    if (!body)
        return body.error();
    if (auto ok = r.set_text(&deliver_sm_t::service_type, m.service_type); !ok)
        return ok.error();
    if (auto ok = r.set_text(&deliver_sm_t::source_addr, d.to.addr); !ok)
        return ok.error();
    if (auto ok = r.set_text(&deliver_sm_t::destination_addr, m.from.addr); !ok)
        return ok.error();
    if (auto ok = r.set_short_message(*body); !ok)
        return ok.error();
    // The id and the state repeat what the text says, so a receiver can match the report without
    // parsing the body.
    if (auto ok = r.add_tlv(tlv::receipted_message_id, m.id); !ok)
        return ok.error();
    if (auto ok = r.add_tlv(tlv::message_state, static_cast<std::uint8_t>(rep.state)); !ok)
        return ok.error();
    return r;
}

} // namespace

std::string receipt_text(const message &m, const destination &d)
{
    // The state is the destination's own outcome, not m.state, so the destinations of one
    // submit_multi can report different ends. The done time is the message's and is the same for
    // all of them.
    return report_text(m, {d.outcome, d.error, m.done, esm_receipt});
}

result<record<deliver_sm_t>> build_receipt_pdu(const message &m, const destination &d)
{
    return report_pdu(m, d, {d.outcome, d.error, m.done, esm_receipt});
}

result<record<deliver_sm_t>> build_notification_pdu(const message &m, const destination &d,
                                                    millis at)
{
    // On its way, the message has no error yet.
    return report_pdu(m, d, {message_state::enroute, 0, at, esm_intermediate});
}

} // namespace tarvex::smsc
