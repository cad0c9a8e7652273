// libFuzzer target of the simulator behind the session engine (SMSC side),
// as tarvex-smsc runs it: the input is the ESME's octet stream, fed in
// pieces whose sizes the input's first octet picks, with the clock moving
// on. Each request the engine hands over goes to the simulator and its
// answer back through the request's token. The engine and the simulator
// must agree: a request the engine's state lets through is never refused
// by the simulator for the bind state (ESME_RINVBNDSTS); an answer of the
// simulator other than generic_nack is one the engine takes; an accepted
// bind leaves both with the same bind. Violations abort.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <tarvex/session.hpp>
#include <tarvex/views.hpp>

#include "simulator.hpp"

using namespace tarvex;
using namespace tarvex::smsc;

namespace {

[[noreturn]] void die(const char *what, const std::string &detail = {})
{
    std::fprintf(stderr, "fuzz_smsc_session: %s\n%s\n", what, detail.c_str());
    std::abort();
}

std::uint8_t bind_of(session::state s)
{
    switch (s) {
    case session::state::bound_tx:
        return bind_tx;
    case session::state::bound_rx:
        return bind_rx;
    case session::state::bound_trx:
        return bind_trx;
    default:
        return 0;
    }
}

std::uint32_t be32(std::span<const std::uint8_t> p, std::size_t at)
{
    return std::uint32_t{p[at]} << 24 | std::uint32_t{p[at + 1]} << 16 |
           std::uint32_t{p[at + 2]} << 8 | p[at + 3];
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 1)
        return 0;
    settings s = default_settings();
    s.store_limit = 16;
    s.receipt_delay = {0, 500};
    simulator sim(s);
    session::options o;
    o.side = session::role::smsc;
    o.enquire_link_idle = session::duration::zero();
    auto made = session::engine::create(o);
    if (!made)
        return 0;
    session::engine &eng = *made;
    session::time_point now{};
    millis wall = 1797795000000;
    std::size_t piece = data[0] % 32 + 1;
    for (std::size_t at = 1; at < size && !eng.finished();) {
        std::size_t n = std::min(piece, size - at);
        (void)eng.feed(std::span(data + at, n), now);
        at += n;
        while (const session::event *ev = eng.next_event()) {
            // As the program does: a session unbound or closed ends its bind.
            if (auto *sc = std::get_if<session::state_changed>(ev);
                sc && (sc->to == session::state::unbound || sc->to == session::state::closed))
                sim.close_session(1);
            auto *r = std::get_if<session::request_received>(ev);
            if (!r)
                continue;
            std::span<const std::uint8_t> pdu = r->pdu.bytes();
            session::state before = eng.current_state();
            if (r->tok.empty()) {
                sim.answered_elsewhere(1, pdu);
                continue;
            }
            reply rep = sim.handle(1, pdu, wall);
            if (rep.pdu.size() < 16)
                continue;
            std::uint32_t id = be32(rep.pdu, 4), status = be32(rep.pdu, 8);
            bool bind = r->pdu.command_id() == command_id::bind_transmitter ||
                        r->pdu.command_id() == command_id::bind_receiver ||
                        r->pdu.command_id() == command_id::bind_transceiver;
            if (!bind && status == static_cast<std::uint32_t>(command_status::ESME_RINVBNDSTS))
                die("the simulator refused for the bind state what the engine let through",
                    std::string(r->pdu.name()) + " in " +
                        std::string(session::to_string(before)));
            if (id == 0x80000000u)
                continue; // generic_nack: the program sends it beside the engine
            // The session may have ended in this feed, after the request came.
            auto ok = eng.answer_pdu(r->tok, rep.pdu, now);
            if (!ok && ok.error().code() != static_cast<int>(session::errc::closed))
                die("the engine refused the simulator's answer", ok.error().text());
            if (ok && bind && status == 0 && bind_of(eng.current_state()) != sim.bound(1))
                die("the engine and the simulator hold different binds");
        }
        now += std::chrono::milliseconds(37);
        wall += 37;
        eng.advance(now);
        (void)sim.due(wall);
        // The engine's octets go nowhere; taking them keeps its buffer small.
        eng.written(eng.to_write().size());
    }
    return 0;
}
