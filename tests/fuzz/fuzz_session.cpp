// libFuzzer target of the session engine: one engine per run, of the side
// the first octet picks, fed a random mix of raw octets, well-formed PDUs
// with random sequence numbers, and the application's calls, with the time
// moving forward. Checked after every step, aborting on a violation:
//  - every event agrees with the state table for the state the events have
//    led to so far (a request reaches the application only where the table
//    lets it come; a state change starts where the last one ended);
//  - every request sent ends in exactly one terminal event, and none ends
//    that was not sent; nothing comes after closed;
//  - what the engine writes frames into PDUs that decode.
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <vector>

#include <tarvex/tarvex.hpp>

#include "session_table.h"
#include "wire.h"

namespace {

namespace ts = tarvex::session;
namespace sd = tarvex::session::detail;
using Bytes = std::vector<std::uint8_t>;

[[noreturn]] void die(const char *what)
{
    std::fprintf(stderr, "fuzz_session: %s\n", what);
    std::abort();
}

struct input {
    const std::uint8_t *p;
    std::size_t n;
    std::uint8_t byte() { return n ? (--n, *p++) : 0; }
    std::uint32_t word()
    {
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v = v << 8 | byte();
        return v;
    }
};

Bytes with_seq(Bytes b, std::uint32_t seq)
{
    for (int i = 0; i < 4; ++i)
        b[12 + i] = static_cast<std::uint8_t>(seq >> (24 - 8 * i));
    return b;
}

Bytes canned(std::uint8_t which, std::uint32_t seq)
{
    using namespace sessiontest::wire;
    switch (which % 14) {
    case 0:
        return with_seq(bind_trx_resp_1, seq);
    case 1:
        return with_seq(bind_trx_resp_1_refused, seq);
    case 2:
        return with_seq(submit_sm_resp(0), seq);
    case 3:
        return with_seq(deliver_sm(0), seq);
    case 4:
        return header(enquire_link, 0, seq);
    case 5:
        return header(enquire_link_resp, 0, seq);
    case 6:
        return header(unbind, 0, seq);
    case 7:
        return header(unbind_resp, 0, seq);
    case 8:
        return header(generic_nack, rinvcmdid, seq);
    case 9:
        return with_seq(bind_trx_1, seq);
    case 10:
        return with_seq(submit_sm(0), seq);
    case 11:
        return header(submit_sm_resp_id, rthrottled, seq);
    case 12:
        return header(0x00000099, 0, seq);
    default:
        return with_seq(deliver_sm_resp(0, 0), seq);
    }
}

struct checker {
    ts::role side;
    ts::state st = ts::state::open;
    bool closed_seen = false;
    std::set<std::uint64_t> open_requests;
    std::set<std::uint64_t> ended;
    std::vector<ts::token> tokens;

    void sent(std::uint64_t user)
    {
        if (!open_requests.insert(user).second)
            die("a user value sent twice");
    }
    void end(std::uint64_t user)
    {
        if (!open_requests.erase(user))
            die("a terminal event for a request not outstanding");
        ended.insert(user);
    }
    void check(const ts::event &ev)
    {
        if (closed_seen)
            die("an event after closed");
        ts::role peer = side == ts::role::esme ? ts::role::smsc : ts::role::esme;
        if (auto *r = std::get_if<ts::request_received>(&ev)) {
            sd::pdu_index ix = sd::index_of(static_cast<std::uint32_t>(r->pdu.command_id()));
            if (ix == sd::pdu_count)
                die("a request of no known type reached the application");
            // unbind and outbind change the state before they are reported.
            ts::state at = st;
            if (r->pdu.command_id() == tarvex::command_id::unbind && at == ts::state::unbound)
                at = ts::state::bound_trx;
            if (r->pdu.command_id() == tarvex::command_id::outbind && at == ts::state::outbind)
                at = ts::state::open;
            if (sd::rule_at(ix, peer, at) != sd::cell::yes &&
                !(r->pdu.command_id() == tarvex::command_id::unbind &&
                  sd::rule_at(ix, peer, ts::state::unbound) == sd::cell::yes))
                die("a request reached the application in a state that refuses it");
            if (!r->tok.empty())
                tokens.push_back(r->tok);
        } else if (auto *s = std::get_if<ts::state_changed>(&ev)) {
            if (s->from != st || s->to == st)
                die("a state change that does not start where the last one ended");
            st = s->to;
        } else if (auto *b = std::get_if<ts::bound>(&ev)) {
            if (b->now != st || !sd::is_bound(st))
                die("bound in a state that is not bound");
        } else if (auto *x = std::get_if<ts::response>(&ev)) {
            end(x->user);
        } else if (auto *x = std::get_if<ts::timed_out>(&ev)) {
            end(x->user);
        } else if (auto *x = std::get_if<ts::unanswered>(&ev)) {
            end(x->user);
        } else if (auto *x = std::get_if<ts::late_response>(&ev)) {
            if (!ended.count(x->user))
                die("a late response to a request that had not ended");
        } else if (std::holds_alternative<ts::closed>(ev)) {
            if (st != ts::state::closed)
                die("closed before the state change to closed");
            if (!open_requests.empty())
                die("closed with requests that never ended");
            closed_seen = true;
        }
    }
};

// Takes up to `take` octets of the output, as a socket that writes only
// part would, into `wire`, the stream the peer receives; its whole PDUs
// must decode.
void check_output(ts::engine &e, std::size_t take, Bytes &wire)
{
    std::span<const std::uint8_t> out = e.to_write();
    std::size_t n = take < out.size() ? take : out.size();
    wire.insert(wire.end(), out.begin(), out.begin() + static_cast<std::ptrdiff_t>(n));
    e.written(n);
    std::span<const std::uint8_t> rest(wire);
    for (;;) {
        tarvex::frame_result f = tarvex::frame(rest, 0xFFFFFFFFu);
        if (f.status == tarvex::frame_status::unframable)
            die("the output does not frame into PDUs");
        if (f.status == tarvex::frame_status::incomplete)
            break;
        if (!tarvex::decode(rest.first(f.length)))
            die("the engine wrote a PDU that does not decode");
        rest = rest.subspan(f.length);
    }
    wire.erase(wire.begin(), wire.end() - static_cast<std::ptrdiff_t>(rest.size()));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    input in{data, size};
    ts::options o;
    o.side = in.byte() & 1 ? ts::role::smsc : ts::role::esme;
    o.window = 1 + in.byte() % 8;
    o.incoming_backlog = 1 + in.byte() % 4;
    o.answer_requests = in.byte() & 1;
    o.response_timeout = std::chrono::milliseconds(50);
    o.enquire_link_idle = std::chrono::milliseconds(200);
    o.enquire_link_timeout = std::chrono::milliseconds(100);
    o.unbind_timeout = std::chrono::milliseconds(100);
    o.first_sequence_number = 0x7FFFFFF0u + in.byte() % 16;
    auto made = ts::engine::create(o);
    if (!made)
        die("create refused good options");
    ts::engine e = std::move(*made);
    checker c;
    c.side = o.side;
    long ms = 0;
    std::uint64_t next_user = 1;
    Bytes held; // the octets of the last feed, kept while its events are read
    Bytes wire; // what the engine wrote, from the end of its last whole PDU
    tarvex::record<submit_sm_t> sm;
    tarvex::record<deliver_sm_t> dr;

    while (in.n > 0) {
        ts::time_point now{std::chrono::milliseconds(ms)};
        std::uint8_t op = in.byte();
        switch (op % 12) {
        case 0: { // raw octets
            std::size_t k = in.byte() % 40;
            held.assign(in.p, in.p + (k < in.n ? k : in.n));
            in.p += held.size();
            in.n -= held.size();
            if (!e.feed(held, now) && e.current_state() != ts::state::closed)
                die("feed refused with its events pulled");
            break;
        }
        case 1:
        case 2:
        case 3: { // a whole PDU, maybe in two pieces
            std::uint8_t which = in.byte();
            // Mostly numbers near those the engine gives, sometimes any.
            std::uint8_t pick = in.byte();
            std::uint32_t seq = pick % 4 == 0 ? in.word() : 0x7FFFFFF0u + pick % 20;
            if (seq > 0x7FFFFFFFu && pick % 4 != 0)
                seq -= 0x7FFFFFFFu;
            held = canned(which, seq);
            std::size_t cut = in.byte() % (held.size() + 1);
            if (!e.feed(std::span(held).first(cut), now))
                die("feed refused with its events pulled");
            while (const ts::event *ev = e.next_event())
                c.check(*ev);
            if (!e.feed(std::span(held).subspan(cut), now))
                die("feed refused with its events pulled");
            break;
        }
        case 4: {
            auto type = static_cast<ts::bind_type>(in.byte() % 3);
            std::uint64_t u = next_user++;
            if (e.bind(type, "esme1", "pw", "", u, now))
                c.sent(u);
            break;
        }
        case 5: {
            std::uint64_t u = next_user++;
            bool ok = o.side == ts::role::esme ? bool(e.send(sm, u, now)) : bool(e.send(dr, u, now));
            if (ok)
                c.sent(u);
            break;
        }
        case 6:
            if (!c.tokens.empty()) {
                ts::token t = c.tokens[in.byte() % c.tokens.size()];
                auto status = tarvex::command_status{in.byte() % 3 == 0 ? 0x58u : 0u};
                switch (in.byte() % 4) {
                case 0:
                    (void)e.answer_generic_nack(t, status, now);
                    break;
                case 1:
                    (void)e.forget(t);
                    break;
                default:
                    (void)e.answer(t, status, now);
                }
            }
            break;
        case 7:
            (void)e.unbind(now);
            break;
        case 8:
            ms += in.byte();
            e.advance(ts::time_point{std::chrono::milliseconds(ms)});
            break;
        case 9:
            check_output(e, in.byte(), wire);
            break;
        case 10:
            if (in.byte() % 8 == 0)
                e.close(now);
            break;
        case 11:
            if (in.byte() % 8 == 0)
                e.disconnected(now);
            break;
        }
        while (const ts::event *ev = e.next_event())
            c.check(*ev);
        if (c.st != e.current_state())
            die("the events and the engine disagree on the state");
        if (auto d = e.next_deadline(); d && e.current_state() == ts::state::closed)
            die("a deadline after the close");
    }
    check_output(e, ~std::size_t{0}, wire);
    e.close(ts::time_point{std::chrono::milliseconds(ms)});
    while (const ts::event *ev = e.next_event())
        c.check(*ev);
    if (!c.open_requests.empty())
        die("requests left without a terminal event");
    return 0;
}
