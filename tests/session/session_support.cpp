/*
 * Turns the engine's events into lines of text and moves octets in and out of engines, so that
 * tests can compare plain strings and bytes. An event goes from next_event() through
 * drain_tokens() to describe(), which picks the text() overload for its type; tokens are kept
 * beside the lines, because a test needs them to answer. take_output() empties the write side.
 * link::pump() puts these together for two engines, feeding each what the other wrote until both
 * are silent. The tests compare the lines literally, so a change of wording here changes what they
 * must expect.
 */
#include "session_support.h"

#include <cstdio>

#include <gtest/gtest.h>

namespace sessiontest {

namespace {

std::string id_name(tarvex::command_id id) { return tarvex::to_string(id); }
std::string status_name(tarvex::command_status s) { return tarvex::to_string(s); }

std::string text(const ts::bound &b)
{
    return "bound " + std::string(ts::to_string(b.now)) + " " + std::string(b.system_id);
}
std::string text(const ts::request_received &r)
{
    // An empty token means that the application has nothing to answer, as with enquire_link, which
    // the engine answers itself.
    return "request " + std::string(r.pdu.name()) + " seq=" +
           std::to_string(r.pdu.sequence_number()) + (r.tok.empty() ? "" : " token");
}
std::string text(const ts::response &r)
{
    return "response " + id_name(r.request) + " seq=" + std::to_string(r.sequence_number) + " " +
           status_name(r.status) + " user=" + std::to_string(r.user) +
           (r.pdu ? "" : " malformed");
}
std::string text(const ts::timed_out &r)
{
    return "timed_out " + id_name(r.request) + " seq=" + std::to_string(r.sequence_number) +
           " user=" + std::to_string(r.user);
}
std::string text(const ts::late_response &r)
{
    return "late " + id_name(r.request) + " seq=" + std::to_string(r.sequence_number) + " " +
           status_name(r.status) + " user=" + std::to_string(r.user);
}
std::string text(const ts::unanswered &r)
{
    return "unanswered " + id_name(r.request) + " seq=" + std::to_string(r.sequence_number) +
           " user=" + std::to_string(r.user);
}
std::string text(const ts::throttled &r)
{
    // at_ms() counts from the clock's epoch, so this prints the script's own milliseconds: a pause
    // that ends at at_ms(103) reads until=103.
    std::string until = r.until ? std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                     r.until->time_since_epoch())
                                                     .count())
                                : "none";
    return "throttled seq=" + std::to_string(r.sequence_number) + " " + status_name(r.status) +
           " until=" + until;
}
std::string text(const ts::window_open &) { return "window_open"; }
std::string text(const ts::state_changed &s)
{
    return "state " + std::string(ts::to_string(s.from)) + ">" + std::string(ts::to_string(s.to));
}
std::string text(const ts::protocol_error &p)
{
    // Indexed by the value of the enumerator, so the names must stand in the order of the enum.
    // The same holds for the reasons in text() of closed.
    static const char *const kinds[] = {"bad_length",  "unknown_command",     "not_allowed",
                                        "malformed",   "unexpected_response", "backlog_full"};
    // "0x", eight digits and the final zero take 11 of the 16.
    char id[16];
    std::snprintf(id, sizeof id, "0x%08X", p.command_id);
    return std::string("error ") + kinds[static_cast<int>(p.kind)] + " " + id +
           " seq=" + std::to_string(p.sequence_number) +
           (p.answer ? " answered " + status_name(*p.answer) : std::string(" unanswered"));
}
std::string text(const ts::closed &c)
{
    static const char *const why[] = {"closed_here", "connection_lost", "unframable", "link_dead",
                                      "unbound",     "unbind_timeout",  "no_memory"};
    return std::string("closed ") + why[static_cast<int>(c.why)] + ": " + std::string(c.text);
}

} // namespace

std::string describe(const ts::event &e)
{
    // An event type without a text() overload stops the build here.
    return std::visit([](const auto &v) { return text(v); }, e);
}

pulled drain_tokens(ts::engine &e)
{
    pulled out;
    while (const ts::event *ev = e.next_event()) {
        out.lines.push_back(describe(*ev));
        // A request with an empty token adds a line but no token, so lines and tokens do not pair
        // up by index.
        if (auto *r = std::get_if<ts::request_received>(ev); r && !r->tok.empty())
            out.tokens.push_back(r->tok);
    }
    return out;
}

std::vector<std::string> drain(ts::engine &e) { return drain_tokens(e).lines; }

Bytes take_output(ts::engine &e)
{
    auto w = e.to_write();
    Bytes out(w.begin(), w.end());
    // Must follow the copy: it tells the engine that these octets have gone.
    e.written(out.size());
    return out;
}

ts::engine make(const ts::options &opt)
{
    tarvex::result<ts::engine> e = ts::engine::create(opt);
    if (!e) {
        ADD_FAILURE() << e.error().text();
        // With no engine to return, the run cannot go on, so the failure is recorded and the
        // process ends.
        std::abort();
    }
    return std::move(*e);
}

void link::pump(ts::time_point now)
{
    // The bound turns two engines that keep answering each other into a failure instead of an
    // endless loop.
    for (int round = 0; round < 1000; ++round) {
        // Both outputs are taken before either side is fed, so an answer raised in this round
        // travels in the next.
        Bytes a = take_output(esme);
        Bytes b = take_output(smsc);
        if (a.empty() && b.empty())
            return;
        if (!a.empty()) {
            EXPECT_TRUE(smsc.feed(a, now));
            pulled p = drain_tokens(smsc);
            smsc_events.insert(smsc_events.end(), p.lines.begin(), p.lines.end());
            smsc_tokens.insert(smsc_tokens.end(), p.tokens.begin(), p.tokens.end());
        }
        if (!b.empty()) {
            EXPECT_TRUE(esme.feed(b, now));
            pulled p = drain_tokens(esme);
            esme_events.insert(esme_events.end(), p.lines.begin(), p.lines.end());
            esme_tokens.insert(esme_tokens.end(), p.tokens.begin(), p.tokens.end());
        }
    }
    ADD_FAILURE() << "the link does not settle";
}

link make_link(ts::options esme, ts::options smsc)
{
    // Overrides whatever side the caller's options named.
    esme.side = ts::role::esme;
    smsc.side = ts::role::smsc;
    return link{make(esme), make(smsc), {}, {}, {}, {}};
}

Bytes cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes &p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

} // namespace sessiontest
