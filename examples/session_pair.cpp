// An ESME and an SMSC on the session engine, joined in memory instead of by
// a socket: the ESME binds, submits three messages, matches their delivery
// receipts and unbinds; the SMSC's application accepts the bind, answers
// each submit_sm with a message_id and sends its receipt. What each side
// writes is fed to the other, as a socket would.
#include <chrono>
#include <cstdio>
#include <string>

#include <tarvex/receipt_matcher.hpp>
#include <tarvex/session.hpp>
#include <tarvex/tarvex.hpp>
#include <tarvex/text.hpp>

namespace ts = tarvex::session;

// Feeds what `from` has to write to `to`; false when `to` refuses it.
static bool carry(ts::engine &from, ts::engine &to, ts::time_point now)
{
    std::span<const std::uint8_t> out = from.to_write();
    if (!to.feed(out, now))
        return false;
    from.written(out.size());
    return true;
}

int main()
{
    ts::options esme_opt;
    ts::options smsc_opt;
    smsc_opt.side = ts::role::smsc;
    auto esme = ts::engine::create(esme_opt);
    auto smsc = ts::engine::create(smsc_opt);
    if (!esme || !smsc)
        return 1;
    ts::time_point now{};
    int next_id = 1;
    ts::receipt_matcher receipts;
    auto ms = [&] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch());
    };

    // The receipt of message `id`: esm_class 0x04, the customary text and the
    // receipted_message_id and message_state parameters.
    auto send_receipt = [&](const std::string &id) {
        tarvex::text::receipt r;
        r.id = id;
        r.stat = "DELIVRD";
        r.err = "000";
        std::string text = tarvex::text::build_receipt(r);
        tarvex::record<deliver_sm_t> dr;
        dr->esm_class = 0x04;
        if (!dr.set_text(&deliver_sm_t::source_addr, "447700900123") ||
            !dr.set_short_message(std::span<const std::uint8_t>(
                reinterpret_cast<const std::uint8_t *>(text.data()), text.size())) ||
            !dr.add_tlv(tarvex::tlv::receipted_message_id, id) ||
            !dr.add_tlv(tarvex::tlv::message_state, tarvex::message_state::delivered))
            return;
        (void)smsc->send(dr, 0, now);
    };

    // The SMSC's application: accept binds, answer submit_sm with an id.
    auto run_smsc = [&] {
        while (const ts::event *ev = smsc->next_event()) {
            auto *r = std::get_if<ts::request_received>(ev);
            if (!r || r->tok.empty())
                continue;
            if (r->pdu.command_id() == tarvex::command_id::submit_sm) {
                tarvex::record<submit_sm_resp_t> resp;
                std::string id = "MSG" + std::to_string(next_id++);
                if (!resp.set_text(&submit_sm_resp_t::message_id, id))
                    return;
                (void)smsc->answer(r->tok, resp, tarvex::command_status::ESME_ROK, now);
                send_receipt(id);
            } else if (r->pdu.command_id() == tarvex::command_id::bind_transceiver) {
                tarvex::record<bind_transceiver_resp_t> resp;
                if (!resp.set_text(&bind_transceiver_resp_t::system_id, "SMSC"))
                    return;
                (void)smsc->answer(r->tok, resp, tarvex::command_status::ESME_ROK, now);
            } else {
                (void)smsc->answer(r->tok, tarvex::command_status::ESME_ROK, now);
            }
        }
    };
    // The ESME's application: print what happens, tie receipts to messages.
    auto run_esme = [&] {
        while (const ts::event *ev = esme->next_event()) {
            if (auto *q = std::get_if<ts::request_received>(ev)) {
                if (auto *dr = std::get_if<tarvex::deliver_sm_view>(&q->pdu.body()))
                    (void)receipts.offer(*dr, ms());
                if (!q->tok.empty())
                    (void)esme->answer(q->tok, tarvex::command_status::ESME_ROK, now);
            } else if (auto *b = std::get_if<ts::bound>(ev)) {
                std::printf("bound to %.*s\n", static_cast<int>(b->system_id.size()),
                            b->system_id.data());
            } else if (auto *r = std::get_if<ts::response>(ev)) {
                if (r->request != tarvex::command_id::submit_sm || !r->pdu)
                    continue;
                auto *body = std::get_if<tarvex::submit_sm_resp_view>(&r->pdu->body());
                std::string_view id = body ? body->message_id() : "";
                if (r->status == tarvex::command_status::ESME_ROK)
                    receipts.expect(id, r->user, ms());
                std::printf(
                    "message %llu: %s, message_id %.*s\n", static_cast<unsigned long long>(r->user),
                    tarvex::to_string(r->status).c_str(), static_cast<int>(id.size()), id.data());
            } else if (auto *c = std::get_if<ts::closed>(ev)) {
                std::printf("closed: %.*s\n", static_cast<int>(c->text.size()), c->text.data());
            }
        }
        for (const ts::receipt_event &e : receipts.take(ms()))
            if (e.kind == ts::receipt_outcome::matched)
                std::printf(
                    "receipt for message %llu: %s\n", static_cast<unsigned long long>(e.key),
                    tarvex::to_string(static_cast<tarvex::message_state>(e.state.value_or(0)))
                        .c_str());
    };
    // Moves octets both ways until both are quiet.
    auto exchange = [&] {
        while (esme->want_write() || smsc->want_write()) {
            if (!carry(*esme, *smsc, now))
                return false;
            run_smsc();
            if (!carry(*smsc, *esme, now))
                return false;
            run_esme();
        }
        return true;
    };

    if (!esme->bind(ts::bind_type::transceiver, "example", "secret", "", 0, now) || !exchange())
        return 1;
    tarvex::record<submit_sm_t> sm;
    if (!sm.set_text(&submit_sm_t::destination_addr, "447700900123") ||
        !sm.set_short_message(
            std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t *>("Hello"), 5)))
        return 1;
    for (std::uint64_t user = 1; user <= 3; ++user)
        if (!esme->send(sm, user, now))
            return 1;
    if (!exchange() || !esme->unbind(now) || !exchange())
        return 1;
    return esme->finished() && smsc->finished() ? 0 : 1;
}
