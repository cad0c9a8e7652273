// libFuzzer target of the SMSC simulator's request handling: a script of
// steps read from the input (a PDU from one of four sessions, a valid bind,
// the clock moved on, a session closed), run against a simulator with a
// few accounts, fault rules and a small store. Every answer must decode,
// be a response (or generic_nack) to the request's sequence_number, and
// refuse with ESME_RINVBNDSTS what an unbound session may not ask;
// receipts go only to sessions bound to receive. Violations abort.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <tarvex/tarvex.hpp>

#include "simulator.hpp"

using namespace tarvex;
using namespace tarvex::smsc;

namespace {

// Drives one simulator through a byte-coded script. Each turn of the entry point's loop reads two
// octets, an operation and its argument, which yield a PDU or change the clock, a session or a
// profile. A PDU goes to the simulator's handle, and check_reply compares the answer with the
// request's header and with the bind the session held beforehand. Deliveries that are due are then
// drained and the store's size tested, whatever the step was. A broken rule ends in abort, which
// libFuzzer records as a crash.
[[noreturn]] void die(const char *what, const std::string &detail = {})
{
    std::fprintf(stderr, "fuzz_smsc: %s\n%s\n", what, detail.c_str());
    std::abort();
}

// The limits are small so that short inputs reach them: eight stored messages, and one bind for
// the account that valid_bind can also choose.
settings fuzz_settings()
{
    settings s = default_settings();
    s.store_limit = 8;
    s.receipt_delay = {0, 2000};
    s.final_states = {{message_state::delivered, 70, 0}, {message_state::undeliverable, 30, 1}};
    s.routes.push_back({"99", message_state::rejected, 2});
    account a;
    a.system_id = "flaky";
    a.password = "pw";
    a.profile = "flaky";
    a.max_binds = 1;
    a.rate = 20;
    s.accounts.push_back(a);
    fault_rule r;
    r.kind = fault_kind::refuse;
    r.prefix = "44";
    r.share = 50;
    s.rules.push_back(r);
    fault_rule v;
    v.kind = fault_kind::vendor_tlv;
    v.share = 10;
    v.value = {1, 2, 3};
    s.rules.push_back(v);
    return s;
}

// Reads a big-endian field; the caller must ensure at + 4 octets exist. Widening before the shift
// keeps a top octet of 0x80 or more out of int's sign bit.
std::uint32_t be32(const std::vector<std::uint8_t> &p, std::size_t at)
{
    return std::uint32_t{p[at]} << 24 | std::uint32_t{p[at + 1]} << 16 |
           std::uint32_t{p[at + 2]} << 8 | p[at + 3];
}

void check_reply(const simulator &sim, const reply &r, std::uint32_t id, std::uint32_t seq,
                 std::uint8_t bound_before)
{
    // Tested against the bind as it stands after handle, unlike the refusal check below, which
    // needs the earlier one.
    for (const delivery &d : r.before)
        if (!(sim.bound(d.session) & (bind_rx | bind_trx)))
            die("a receipt before the answer for a session that does not receive");
    if (r.pdu.empty())
        return;
    auto v = decode(r.pdu);
    if (!v)
        die("an answer that does not decode", v.error().text());
    std::uint32_t rid = static_cast<std::uint32_t>(v->command_id());
    // A response id is the request's with the top bit set: 0x04 must give 0x80000004. 0x80000000
    // alone is generic_nack.
    if (rid != 0x80000000u && rid != (id | 0x80000000u))
        die("an answer that is not the request's response");
    if (v->sequence_number() != seq)
        die("an answer with another sequence_number");
    bool message_request = id == 0x04 || id == 0x21 || id == 0x103 || id == 0x03 || id == 0x08 ||
                           id == 0x07;
    // The status must match even when the answer is a generic_nack.
    if (message_request && !(bound_before & (bind_tx | bind_trx)) &&
        v->command_status() != command_status::ESME_RINVBNDSTS)
        die("a request of a session that may not send it was not refused");
}

// Bits 0-1 of kind pick the bind type, with 2 and 3 both transceiver; bit 2 picks the account. An
// arg of 0x15 gives session 1 and kind 5: a receiver bind as "flaky".
std::vector<std::uint8_t> valid_bind(std::uint8_t kind, std::uint32_t seq)
{
    auto go = [&](auto rec) {
        using R = typename decltype(rec)::record_type;
        (void)rec.set_text(&R::system_id, kind & 4 ? "flaky" : "demo");
        (void)rec.set_text(&R::password, kind & 4 ? "pw" : "demo");
        rec->interface_version = 0x34;
        rec->sequence_number = seq;
        std::vector<std::uint8_t> out;
        (void)encode(rec, out);
        return out;
    };
    switch (kind & 3) {
    case 0:
        return go(record<bind_transmitter_t>{});
    case 1:
        return go(record<bind_receiver_t>{});
    default:
        return go(record<bind_transceiver_t>{});
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    simulator sim(fuzz_settings());
    // A fixed start instead of the real clock, so that a saved input replays with the same times.
    millis now = 1797795000000;
    std::size_t at = 0;
    std::uint32_t seq = 0;
    // A lone last octet is ignored.
    while (at + 2 <= size) {
        std::uint8_t op = data[at], arg = data[at + 1];
        at += 2;
        session_id sid = arg & 3;
        std::vector<std::uint8_t> pdu;
        switch (op % 5) {
        case 0: { // a PDU: a length octet, then its octets; command_length set to fit
            std::size_t n = arg;
            // at never passes size here, so the subtraction cannot wrap.
            if (n > size - at)
                n = size - at;
            pdu.assign(data + at, data + at + n);
            at += n;
            // With the top bit of op set, the input's own command_length stays, so wrong lengths
            // are tried too.
            if (pdu.size() >= 16 && !(op & 0x80)) {
                auto len = static_cast<std::uint32_t>(pdu.size());
                for (int i = 0; i < 4; ++i)
                    pdu[i] = static_cast<std::uint8_t>(len >> (24 - 8 * i));
            }
            // arg was the length here, so the session comes from bits 5-6 of op: 35 is a PDU step
            // for session 1.
            sid = op >> 5 & 3;
            break;
        }
        case 1:
            pdu = valid_bind(arg >> 2, ++seq);
            break;
        case 2:
            // Moves forward by 0 to 12750 ms.
            now += static_cast<millis>(arg) * 50;
            break;
        case 3:
            sim.close_session(sid);
            break;
        // Bit 1 of arg wins over bit 2: 6 selects "dead", 4 "slow".
        default:
            (void)sim.set_profile(arg & 1 ? "flaky" : "demo",
                                  arg & 2 ? "dead" : arg & 4 ? "slow" : "healthy");
            break;
        }
        if (!pdu.empty()) {
            // Taken before handle, since a bind or unbind request may change it.
            std::uint8_t before = sim.bound(sid);
            reply r = sim.handle(sid, pdu, now);
            // Without a whole header and a matching command_length, the id and sequence_number
            // cannot be relied on, and be32 could read past the end.
            if (pdu.size() >= 16 && be32(pdu, 0) == pdu.size())
                check_reply(sim, r, be32(pdu, 4), be32(pdu, 12), before);
        }
        // Runs after steps without a PDU too, so moving the clock or closing a session is followed
        // by a check of what falls due.
        for (const delivery &d : sim.due(now))
            if (!(sim.bound(d.session) & (bind_rx | bind_trx)))
                die("a receipt for a session that does not receive");
        if (sim.store().size() > sim.store().limit())
            die("the store past its bound");
    }
    return 0;
}
