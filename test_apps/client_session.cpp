/*
 * Drives one run as a chain of callbacks: on_session_open sends the bind, and each accepting
 * answer in on_response sends the next message or, after the last, the unbind. step_ tells which
 * request is in flight and so which failure line fits, while awaited_ and awaited_seq_, set with
 * each send, name the answer that the error lines speak of. The answer to the unbind is judged in
 * on_closed_event, which takes its octets from watch_. A success or a failure leaves step_ at
 * done, after which events and the connection's close print nothing more.
 */
#include "client_session.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <variant>

#include "client_trace.h"
#include "program_text.h"
#include "record_fields.h"
#include "tarvex/tarvex.hpp"
#include "wire_be32.h"

namespace ts = tarvex::session;

namespace {

void put_be32(uint8_t *p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}

// Every record begins with the four header fields.
generic_nack_t &header_of(void *rec) { return *static_cast<generic_nack_t *>(rec); }

} // namespace

ts::options client_session_options(const tcp_settings &tcp)
{
    ts::options o;
    o.side = ts::role::esme;
    // One request in flight at a time: fail() relies on this when it works out which message went
    // unanswered.
    o.window = 1;
    // Seconds become whole milliseconds by rounding, so the lower bound of 0.001 s still gives 1
    // ms rather than 0, and 30 s gives 30000 ms.
    auto wait = std::chrono::milliseconds(std::llround(tcp.timeout_s * 1000));
    o.response_timeout = wait;
    o.unbind_timeout = wait;
    o.enquire_link_idle = ts::duration::zero(); // the SMSC's enquire_link is answered, none sent
    o.max_pdu = max_client_pdu;
    o.answer_enquire_link = true;
    o.answer_unbind = true;
    o.throttle_pause = ts::duration::zero(); // a throttled submission ends the run
    return o;
}

client_session::client_session(const tcp_settings &tcp,
                               const tarvex::record<bind_transmitter_t> &bind,
                               std::vector<outgoing_message> &messages, client_outcome &outcome)
    : session_handler(client_session_options(tcp)), tcp_(tcp), bind_(bind), messages_(messages),
      outcome_(outcome), watch_(max_client_pdu)
{
}

// The engine picks the sequence_number, so the trace can only be made after send_pdu: the number
// is then written into both the shown record and its octets. On false the awaited fields keep
// their old values, and the caller has to close the engine and call fail().
bool client_session::send_traced(engine &e, void *shown, std::vector<uint8_t> &wire,
                                 std::vector<uint8_t> &shown_wire, const char *more,
                                 uint32_t response_id, time_point now)
{
    tarvex::result<uint32_t> seq = e.send_pdu(wire, 0, now);
    if (!seq) {
        printf("Error in tarvex::session: %s\n", std::string(seq.error().text()).c_str());
        return false;
    }
    header_of(shown).sequence_number = *seq;
    // The sequence_number is the last of the four 4-octet header fields, hence offset 12.
    put_be32(shown_wire.data() + 12, *seq);
    trace_sent(shown, shown_wire, more);
    awaited_ = response_id;
    awaited_seq_ = *seq;
    return true;
}

// Passes false to fail(), so a message in flight is not reported as unanswered here.
void client_session::on_engine_failed(const tarvex::error &e)
{
    printf("Error in tarvex::session: %s\n", std::string(e.text()).c_str());
    fail(false);
}

void client_session::on_session_open(engine &e, const tarvex::io::link_info &, time_point now)
{
    send_bind(e, now);
}

void client_session::send_bind(engine &e, time_point now)
{
    bind_transmitter_t req = bind_.get();
    bind_transmitter_t shown = req;
    // The trace shows the password as one '*' per character; the SMSC gets
    // the real one.
    std::memset(shown.password, '*', std::strlen(reinterpret_cast<char *>(req.password)));
    std::vector<uint8_t> wire, shown_wire;
    // Both forms are encoded before anything is sent, so a failure of the masked copy stops the
    // bind too. The real octets go to the engine and the masked ones only to the trace.
    if (encode_record(&req, wire) != 0 || encode_record(&shown, shown_wire) != 0 ||
        !send_traced(e, &shown, wire, shown_wire, "", BIND_TRANSMITTER_RESP, now)) {
        e.close(now);
        return fail(false);
    }
}

// Needs next_ below messages_.size(). on_response checks that after an accepted message, but the
// first call, on the answer to the bind, takes index 0 directly, so the list must hold at least
// one message.
void client_session::send_message(engine &e, time_point now)
{
    step_ = step::submitting;
    outgoing_message &m = messages_[next_];
    std::vector<uint8_t> wire;
    std::string more;
    if (m.payload.empty()) {
        if (encode_record(&m.sm.get(), wire) != 0) {
            e.close(now);
            return fail(false);
        }
    } else {
        // A message_payload that its record cannot hold goes after the
        // record's own parameters, and the trace shows it after them as the
        // PDU's view does.
        const tarvex::tlv_param extra[] = {{tarvex::tlv::message_payload.tag, m.payload}};
        if (auto n = tarvex::encode(m.sm, extra, wire); !n) {
            printf("Error in tarvex::encode(): %s\n", std::string(n.error().text()).c_str());
            e.close(now);
            return fail(false);
        }
        // The decoded view serves only the trace: if it cannot be made, more stays empty and the
        // message is sent all the same.
        if (auto view = tarvex::decode(wire))
            more = lines_from(tarvex::to_string(*view).c_str(), "tlv[", m.sm.tlvs().size());
    }
    // A message that could not be handed over was never sent, so it is not marked as unanswered.
    if (!send_traced(e, &m.sm.get(), wire, wire, more.c_str(), SUBMIT_SM_RESP, now)) {
        e.close(now);
        fail(false);
    }
}

void client_session::send_unbind(engine &e, time_point now)
{
    // Set before the engine is asked, so that a failure prints the line of the close and
    // on_closed_event, which ignores other steps, takes the result.
    step_ = step::unbinding;
    if (tarvex::result<void> ok = e.unbind(now); !ok) {
        printf("Error in tarvex::session: %s\n", std::string(ok.error().text()).c_str());
        e.close(now);
        return fail(false);
    }
    // Nothing is outstanding, so the engine's unbind is the last PDU it has
    // to write: the trace shows it with its sequence_number.
    std::span<const uint8_t> out = e.to_write();
    unbind_t req;
    std::memset(&req, 0, sizeof req);
    req.command_id = UNBIND;
    // The unbind is a bare 16-octet header at the end of the output, so its command_id starts 12
    // octets before the end and its sequence_number 4 before it. With 40 octets waiting, the PDU
    // starts at 24 and the two fields at 28 and 36. If the id does not match, the sequence_number
    // stays 0.
    if (out.size() >= 16 && load_be32(out.data() + out.size() - 12) == UNBIND)
        req.sequence_number = load_be32(out.data() + out.size() - 4);
    std::vector<uint8_t> wire;
    // This encoded copy is for the trace alone; the engine writes its own unbind.
    if (encode_record(&req, wire) == 0)
        trace_sent(&req, wire);
    awaited_ = UNBIND_RESP;
    awaited_seq_ = req.sequence_number;
}

void client_session::on_event(engine &e, const ts::event &ev, time_point now)
{
    // The first outcome stands: events that still arrive after it are dropped.
    if (step_ == step::done)
        return;
    if (const auto *r = std::get_if<ts::response>(&ev))
        on_response(e, *r, now);
    else if (const auto *q = std::get_if<ts::request_received>(&ev))
        on_request(e, *q);
    else if (const auto *p = std::get_if<ts::protocol_error>(&ev))
        on_protocol_error(e, *p);
    else if (std::holds_alternative<ts::timed_out>(ev)) {
        wait_ran_out();
        e.close(now);
        fail(true);
    } else if (const auto *c = std::get_if<ts::closed>(&ev))
        on_closed_event(*c);
}

void client_session::on_response(engine &e, const ts::response &r, time_point now)
{
    trace_received(r.octets);
    tarvex_any_record rec;
    int rc = decode_received(r.octets, rec);
    // Released before rc is looked at, so that the lists are freed on the failing path as well.
    tarvex_destroy_lists(load_be32(r.octets.data() + 4), &rec);
    // An answer that does not decode leaves the fate of the message open, so it counts as
    // unanswered.
    if (rc != 0) {
        e.close(now);
        return fail(true);
    }
    uint32_t id = load_be32(r.octets.data() + 4);
    uint32_t status = static_cast<uint32_t>(r.status);
    // A generic_nack is a refusal whatever its status; any other response is one when its status
    // is not 0.
    bool refused = id == GENERIC_NACK || status != 0;
    if (refused)
        print_refusal(static_cast<uint32_t>(r.request), id, status);
    if (step_ == step::binding) {
        if (refused) {
            e.close(now);
            return fail(false);
        }
        return send_message(e, now);
    }
    if (refused) {
        // The stream is sound: the session ends with its unbind.
        puts("Error in smpp send message.");
        return send_unbind(e, now);
    }
    ++outcome_.accepted;
    // With two messages, the first acceptance makes next_ 1 and sends the second; the next makes
    // it 2, which equals the size, and the unbind follows.
    if (++next_ < messages_.size())
        return send_message(e, now);
    send_unbind(e, now);
}

void client_session::on_request(engine &e, const ts::request_received &q)
{
    std::span<const uint8_t> pdu = q.pdu.bytes();
    uint32_t id = load_be32(pdu.data() + 4);
    uint32_t seq = load_be32(pdu.data() + 12);
    trace_received(pdu);
    // Only an enquire_link or an unbind that comes with an empty tok goes on; any other request
    // ends the session.
    if ((id != ENQUIRE_LINK && id != UNBIND) || !q.tok.empty()) {
        print_not_awaited(id, seq);
        return refuse_pdu(e);
    }
    // The engine answered it already; the trace shows both.
    tarvex_any_record rec;
    decode_received(pdu, rec);
    tarvex_destroy_lists(id, &rec);
    trace_answer(id == ENQUIRE_LINK ? ENQUIRE_LINK_RESP : UNBIND_RESP, seq);
    if (id == ENQUIRE_LINK)
        return;
    // The SMSC ends the session: its unbind is answered, and what was
    // awaited will not come.
    printf("Error in recv(): the SMSC unbound (sequence_number %u) before %s (sequence_number "
           "%u) came, unbind_resp sent\n",
           seq, pdu_name(awaited_), awaited_seq_);
    // The argument matters only while submitting, where it is true: the message in flight may have
    // been accepted. An SMSC unbind that crosses the client's own still counts as a failure, since
    // outcome_.unbound stays false.
    fail(step_ != step::unbinding);
}

void client_session::on_protocol_error(engine &e, const ts::protocol_error &p)
{
    if (p.kind == ts::problem::bad_length) {
        // The refused length comes from the event when it carries the 4 octets of the field,
        // otherwise from what the watch has noted.
        uint32_t length = p.octets.size() >= 4 ? load_be32(p.octets.data()) : watch_.announced();
        printf("Error in recv(): command_length %u is outside 16 to %zu octets, PDU refused\n",
               length, max_client_pdu);
        return refuse_pdu(e);
    }
    // Without a whole 16-octet header there is no command_id or sequence_number to trace or name.
    if (p.octets.size() < 16)
        return refuse_pdu(e);
    trace_received(p.octets);
    uint32_t id = load_be32(p.octets.data() + 4);
    uint32_t seq = load_be32(p.octets.data() + 12);
    if (id == ENQUIRE_LINK && p.kind == ts::problem::not_allowed && p.answer) {
        // Before the bind is answered SMPP v3.4 takes no enquire_link: the
        // engine answered it with its status, and the wait goes on.
        tarvex_any_record rec;
        decode_received(p.octets, rec);
        tarvex_destroy_lists(id, &rec);
        trace_answer(ENQUIRE_LINK_RESP, seq, static_cast<uint32_t>(*p.answer));
        return;
    }
    if (p.kind == ts::problem::malformed) {
        tarvex_any_record rec;
        if (decode_received(p.octets, rec) == 0)
            printf("Error in recv(): %s refused: %s\n", pdu_name(id),
                   std::string(p.reason).c_str());
        tarvex_destroy_lists(id, &rec);
    } else {
        print_not_awaited(id, seq);
    }
    refuse_pdu(e);
}

void client_session::print_not_awaited(uint32_t id, uint32_t seq) const
{
    // The right kind of PDU, or a generic_nack, can only be here for its sequence_number: a
    // submit_sm_resp numbered 7 while 3 is awaited gets this line. Any other id gets the line that
    // names both PDUs.
    if (id == awaited_ || id == GENERIC_NACK)
        printf("Error in recv(): %s with sequence_number %u does not answer sequence_number "
               "%u, PDU refused\n",
               pdu_name(id), seq, awaited_seq_);
    else
        printf("Error in recv(): %s (command_id 0x%08X) is neither the awaited %s nor "
               "generic_nack, PDU refused\n",
               std::string(pdu_name(id)).c_str(), id, pdu_name(awaited_));
}

void client_session::on_closed_event(const ts::closed &c)
{
    if (step_ != step::unbinding)
        return; // the other ends come through the connection's close
    // No message is in flight during the unbind, so none of the failures below marks one as
    // unanswered.
    if (c.why == ts::close_reason::unbind_timeout) {
        wait_ran_out();
        return fail(false);
    }
    if (c.why != ts::close_reason::unbound)
        return;
    // The engine's own unbind got its answer: the last whole PDU.
    std::span<const uint8_t> pdu = watch_.last();
    if (pdu.size() < 16)
        return fail(false);
    trace_received(pdu);
    tarvex_any_record rec;
    int rc = decode_received(pdu, rec);
    uint32_t id = load_be32(pdu.data() + 4);
    tarvex_destroy_lists(id, &rec);
    if (rc != 0)
        return fail(false);
    // The engine reports the session as unbound, but the run succeeds only if the answer is no
    // generic_nack and its command_status, at offset 8, is 0.
    if (id == GENERIC_NACK || load_be32(pdu.data() + 8) != 0) {
        print_refusal(UNBIND, id, load_be32(pdu.data() + 8));
        return fail(false);
    }
    // The only place that sets unbound, which client_main requires for exit status 0. Moving to
    // done also keeps the connection's close that follows from being reported as an error.
    outcome_.unbound = true;
    step_ = step::done;
}

void client_session::refuse_pdu(engine &e, bool unanswered)
{
    // The stream may hold the rest of what was refused: nothing more is
    // read or sent, not even the engine's answer to it.
    e.close(time_point{});
    fail(unanswered);
}

// Does nothing once the step is done, so only the first failure prints its line and a finished run
// cannot be turned into a failed one. It does not close the engine; callers that need that do it
// themselves.
void client_session::fail(bool unanswered)
{
    if (step_ == step::done)
        return;
    switch (step_) {
    case step::binding: puts("Error in smpp connect."); break;
    case step::submitting:
        puts("Error in smpp send message.");
        // Messages go one by one and a refused one leads to the unbind, so the one in flight comes
        // right after those accepted: with 2 accepted, it is message 3.
        if (unanswered)
            outcome_.unanswered = outcome_.accepted + 1;
        break;
    case step::unbinding: puts("Error in smpp close."); break;
    case step::done: break;
    }
    step_ = step::done;
}

// Tells three cases apart by the watch: nothing of a PDU came, some octets came but no length is
// known, or part of a PDU of known length came, such as 10 of 17 octets.
void client_session::wait_ran_out() const
{
    const char *name = pdu_name(awaited_);
    if (watch_.got() == 0)
        printf("Error in recv(): no %s (sequence_number %u) within %g s\n", name, awaited_seq_,
               tcp_.timeout_s);
    else if (watch_.announced() == 0)
        printf("Error in recv(): no whole %s (sequence_number %u) within %g s, %zu octets "
               "arrived\n",
               name, awaited_seq_, tcp_.timeout_s, watch_.got());
    else
        printf("Error in recv(): no whole %s (sequence_number %u) within %g s, %zu of %u octets "
               "arrived\n",
               name, awaited_seq_, tcp_.timeout_s, watch_.got(), watch_.announced());
}

// Splits the cases as wait_ran_out does, and names the awaited response only when no part of a PDU
// had arrived.
void client_session::connection_closed() const
{
    if (watch_.got() == 0)
        printf("Error in recv(): the SMSC closed the connection before %s (sequence_number %u) "
               "came\n",
               pdu_name(awaited_), awaited_seq_);
    else if (watch_.announced() == 0)
        printf("Error in recv(): the SMSC closed the connection after %zu octets of a PDU\n",
               watch_.got());
    else
        printf("Error in recv(): the SMSC closed the connection after %zu of the %u octets of a "
               "PDU\n",
               watch_.got(), watch_.announced());
}

tarvex::io::after_close client_session::on_session_closed(const tarvex::io::close_reason &why,
                                                          time_point)
{
    using tarvex::io::close_kind;
    if (why.kind == close_kind::connect_failed || why.kind == close_kind::connect_timeout) {
        const char *host = tcp_.host.c_str();
        // A failed local bind is told from a failed connect only by the engine's text starting
        // with "bind to ", so this choice depends on that wording.
        if (why.kind == close_kind::connect_timeout)
            printf("Error in connect(%s:%u): no answer within %g s\n", host, tcp_.port,
                   tcp_.timeout_s);
        else if (why.text.rfind("bind to ", 0) == 0)
            printf("Error in bind(%s:%u): %s\n", tcp_.src_addr.c_str(), tcp_.src_port,
                   std::strerror(why.sys_errno));
        else
            printf("Error in connect(%s:%u): %s\n", host, tcp_.port, std::strerror(why.sys_errno));
        // Printed here instead of through fail(), which would blame the SMPP bind, as step_ is
        // still binding when no connection was made.
        puts("Error in tcp connect.");
        step_ = step::done;
    } else if (step_ != step::done && why.kind == close_kind::peer_closed) {
        connection_closed();
        fail(true);
    } else if (step_ != step::done) {
        // Falls back to the engine's own text when the close carries no system error.
        printf("Error in recv(): %s\n",
               why.sys_errno ? std::strerror(why.sys_errno) : why.text.c_str());
        fail(true);
    }
    // Every close stops the loop, whatever its cause, which lets run_session return and the
    // outcome be read.
    return tarvex::io::after_close::stop;
}
