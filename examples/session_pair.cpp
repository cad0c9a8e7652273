// An ESME and an SMSC on the session engine, joined in memory instead of by
// a socket: the ESME binds, submits three messages and unbinds; the SMSC's
// application accepts the bind and answers each submit_sm with a
// message_id. What each side writes is fed to the other, as a socket would.
#include <cstdio>
#include <string>

#include <tarvex/session.hpp>
#include <tarvex/tarvex.hpp>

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
    // The ESME's application: print what happens.
    auto run_esme = [&] {
        while (const ts::event *ev = esme->next_event()) {
            if (auto *b = std::get_if<ts::bound>(ev)) {
                std::printf("bound to %.*s\n", static_cast<int>(b->system_id.size()),
                            b->system_id.data());
            } else if (auto *r = std::get_if<ts::response>(ev)) {
                if (r->request != tarvex::command_id::submit_sm || !r->pdu)
                    continue;
                auto *body = std::get_if<tarvex::submit_sm_resp_view>(&r->pdu->body());
                std::string_view id = body ? body->message_id() : "";
                std::printf("message %llu: %s, message_id %.*s\n",
                            static_cast<unsigned long long>(r->user),
                            tarvex::to_string(r->status).c_str(), static_cast<int>(id.size()),
                            id.data());
            } else if (auto *c = std::get_if<ts::closed>(ev)) {
                std::printf("closed: %.*s\n", static_cast<int>(c->text.size()), c->text.data());
            }
        }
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
        !sm.set_short_message(std::span<const std::uint8_t>(
            reinterpret_cast<const std::uint8_t *>("Hello"), 5)))
        return 1;
    for (std::uint64_t user = 1; user <= 3; ++user)
        if (!esme->send(sm, user, now))
            return 1;
    if (!exchange() || !esme->unbind(now) || !exchange())
        return 1;
    return esme->finished() && smsc->finished() ? 0 : 1;
}
