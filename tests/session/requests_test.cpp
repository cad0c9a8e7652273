// Requests and answers: sequence numbers at the wrap, the window, the
// table growing under a wide window, the peer's backlog, automatic
// answers, pre-encoded PDUs, and the calls' refusals.
#include <algorithm>

#include <gtest/gtest.h>
#include <tarvex/tarvex.hpp>

#include "session_support.h"
#include "wire.h"

namespace sessiontest {
namespace {

using tarvex::command_status;
using V = std::vector<std::string>;

// Reads four octets, most significant first. There is no bounds check, so b must hold at least at
// + 4 octets. In a PDU header, offset 0 is the length, 4 the command_id and 12 the
// sequence_number.
std::uint32_t load32(const Bytes &b, std::size_t at)
{
    // Each octet is widened before its shift: a bare uint8_t would promote to int, and an octet of
    // 0x80 or more shifted by 24 would reach the sign bit.
    return std::uint32_t{b[at]} << 24 | std::uint32_t{b[at + 1]} << 16 |
           std::uint32_t{b[at + 2]} << 8 | b[at + 3];
}

// Works on its own copy, so a shared sample PDU passed in stays as it was. The PDU needs a whole
// 16-octet header; if several are joined, only the first is renumbered.
Bytes with_seq(Bytes b, std::uint32_t seq)
{
    // The shifts run 24, 16, 8, 0 into octets 12 to 15, so 0x7FFFFFFF is stored as 7F FF FF FF.
    for (int i = 0; i < 4; ++i)
        b[12 + i] = static_cast<std::uint8_t>(seq >> (24 - 8 * i));
    return b;
}

tarvex::record<submit_sm_t> submit()
{
    tarvex::record<submit_sm_t> sm;
    EXPECT_TRUE(sm.set_text(&submit_sm_t::destination_addr, "123"));
    return sm;
}

// An ESME bound as a transceiver with `opt`; its bind had sequence_number
// opt.first_sequence_number.
ts::engine bound_esme(ts::options opt)
{
    opt.side = ts::role::esme;
    ts::engine e = make(opt);
    // Helpers that return a value can only use EXPECT: a fatal ASSERT needs a function that
    // returns void.
    auto seq = e.bind(ts::bind_type::transceiver, "esme1", "pw", "", 0, at_ms(0));
    EXPECT_TRUE(seq);
    // Drops the bind PDU, so that a test's first take_output() holds only what the test itself
    // caused.
    take_output(e);
    // The response has to carry the number the engine gave the bind, which varies with
    // opt.first_sequence_number.
    EXPECT_TRUE(e.feed(with_seq(wire::bind_trx_resp_1, *seq), at_ms(0)));
    // The events must be pulled here, or the test's first feed() would be refused with
    // events_pending.
    drain(e);
    EXPECT_EQ(e.current_state(), ts::state::bound_trx);
    return e;
}

// Feeds `in` and pulls the events while their views of it hold.
pulled feed_pull(ts::engine &e, const Bytes &in, long ms = 1)
{
    // The octets of `in` must outlive the drain, because the events view them. What is returned is
    // text and tokens, which remain usable after a temporary `in` is gone.
    EXPECT_TRUE(e.feed(in, at_ms(ms)));
    return drain_tokens(e);
}

// Feeds the submit_sm_resp of `seq` and gives the events.
V answer_submit(ts::engine &e, std::uint32_t seq, long ms = 1)
{
    return feed_pull(e, with_seq(wire::submit_sm_resp(0), seq), ms).lines;
}

TEST(Sequence, WrapsFrom0x7FFFFFFFTo1)
{
    ts::options o;
    // The bind uses up 0x7FFFFFFE, so the three sends get 0x7FFFFFFF, then 1, then 2: the wrap
    // skips 0.
    o.first_sequence_number = 0x7FFFFFFE; // the bind's
    ts::engine e = bound_esme(o);
    std::vector<std::uint32_t> seqs;
    for (int i = 0; i < 3; ++i) {
        auto s = e.send(submit(), 10 + i, at_ms(1));
        ASSERT_TRUE(s);
        seqs.push_back(*s);
        // Output is taken after each send, so the new PDU starts at offset 0 and its number is at
        // 12.
        EXPECT_EQ(load32(take_output(e), 12), *s);
    }
    EXPECT_EQ(seqs, (std::vector<std::uint32_t>{0x7FFFFFFF, 1, 2}));
    // Answered out of order, to show that the number alone finds the request: 1 was the second
    // send, hence user 11.
    EXPECT_EQ(answer_submit(e, 1), (V{"response submit_sm seq=1 ESME_ROK user=11"}));
    EXPECT_EQ(answer_submit(e, 0x7FFFFFFF), (V{"response submit_sm seq=2147483647 ESME_ROK user=10"}));
    EXPECT_EQ(answer_submit(e, 2), (V{"response submit_sm seq=2 ESME_ROK user=12"}));
}

TEST(Sequence, SkipsNumbersWhoseSlotHoldsAnOutstandingRequest)
{
    // The table has 64 slots at first: 0x7FFFFFC1 and 1 share slot 1.
    ts::options o;
    // The bind takes 0x7FFFFFC0, so the first send gets 0x7FFFFFC1, whose low six bits are 1. That
    // request stays unanswered to keep slot 1 occupied.
    o.first_sequence_number = 0x7FFFFFC0;
    ts::engine e = bound_esme(o);
    auto held = e.send(submit(), 1, at_ms(1));
    ASSERT_TRUE(held);
    EXPECT_EQ(*held, 0x7FFFFFC1u);
    // Runs through the 62 numbers up to 0x7FFFFFFF and answers each one at once, so the held
    // request is the only one outstanding when the numbers wrap.
    for (std::uint32_t s = 0x7FFFFFC2; s != 0x80000000u; ++s) {
        auto n = e.send(submit(), 2, at_ms(1));
        ASSERT_TRUE(n);
        ASSERT_EQ(*n, s);
        answer_submit(e, s);
    }
    auto next = e.send(submit(), 3, at_ms(1));
    ASSERT_TRUE(next);
    // After the wrap 1 would be next, but slot 1 is still held, so the engine moves on to 2.
    EXPECT_EQ(*next, 2u);
    // The held request kept its user value: the wrap did not overwrite its entry.
    EXPECT_EQ(answer_submit(e, 0x7FFFFFC1),
              (V{"response submit_sm seq=2147483585 ESME_ROK user=1"}));
}

TEST(Window, FullIsARefusalThenOpensAgain)
{
    ts::options o;
    o.window = 3;
    ts::engine e = bound_esme(o);
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(e.send(submit(), i, at_ms(1)));
    take_output(e);
    EXPECT_FALSE(e.can_send());
    // This refusal matters later: it is what makes the engine report window_open once there is
    // room. Asking can_send() is not shown to do so.
    auto refused = e.send(submit(), 9, at_ms(1));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code(), static_cast<int>(ts::errc::window_full));
    EXPECT_TRUE(take_output(e).empty());
    EXPECT_EQ(e.outstanding(), 3u);
    // enquire_link and answers do not wait behind the window.
    tarvex::record<enquire_link_t> el;
    // The enquire_link goes out with the window full and takes number 5; the submits have 2, 3 and
    // 4.
    EXPECT_TRUE(e.send(el, 50, at_ms(1)));
    EXPECT_EQ(take_output(e).size(), 16u);
    pulled p = feed_pull(e, wire::deliver_sm(40));
    ASSERT_EQ(p.tokens.size(), 1u);
    EXPECT_TRUE(e.answer(p.tokens[0], command_status::ESME_ROK, at_ms(1)));
    EXPECT_EQ(take_output(e), wire::deliver_sm_resp(0, 40));

    // Number 3 was the second send, so user 1. One answer brings the window below 3, and the
    // earlier refusal earns the window_open.
    EXPECT_EQ(answer_submit(e, 3), (V{"response submit_sm seq=3 ESME_ROK user=1", "window_open"}));
    EXPECT_TRUE(e.can_send());
    // Fills the window again without a refused call, so that the next answer opens it silently.
    EXPECT_TRUE(e.send(submit(), 10, at_ms(2)));
    // No refusal since: no second window_open.
    EXPECT_EQ(answer_submit(e, 2), (V{"response submit_sm seq=2 ESME_ROK user=0"}));
}

TEST(Window, AWideWindowGrowsTheTableAndMatchesEveryResponse)
{
    ts::options o;
    o.window = 5000;
    ts::engine e = bound_esme(o);
    std::vector<std::uint32_t> seqs;
    // The bind had number 1, so these sends get 2 to 5001, far more than the first 64 slots can
    // hold.
    for (int i = 0; i < 5000; ++i) {
        auto s = e.send(submit(), static_cast<std::uint64_t>(i), at_ms(1));
        ASSERT_TRUE(s) << i;
        seqs.push_back(*s);
    }
    // One send beyond the window, made only so that a window_open is due after the first answer.
    EXPECT_FALSE(e.send(submit(), 0, at_ms(1)));
    take_output(e);
    // Answers arrive last sent first, so a match by order of arrival would give wrong user values.
    std::reverse(seqs.begin(), seqs.end());
    Bytes all;
    for (std::uint32_t s : seqs) {
        Bytes r = with_seq(wire::submit_sm_resp(0), s);
        all.insert(all.end(), r.begin(), r.end());
    }
    ASSERT_TRUE(e.feed(all, at_ms(2)));
    V ev = drain(e);
    // 5000 responses and one window_open, which comes right after the first response, when 4999
    // are left outstanding.
    ASSERT_EQ(ev.size(), 5001u);
    EXPECT_EQ(ev[0], "response submit_sm seq=5001 ESME_ROK user=4999");
    EXPECT_EQ(ev[1], "window_open");
    EXPECT_EQ(ev.back(), "response submit_sm seq=2 ESME_ROK user=0");
    EXPECT_EQ(e.outstanding(), 0u);
}

TEST(Timeouts, InSendOrderAndEachOnce)
{
    ts::options o;
    o.response_timeout = std::chrono::seconds(1);
    // Zero turns the idle enquire_link off. Otherwise its timer would show up in next_deadline()
    // and its PDU among the requests that can time out.
    o.enquire_link_idle = ts::duration::zero();
    ts::engine e = bound_esme(o);
    ASSERT_TRUE(e.send(submit(), 1, at_ms(10)));
    ASSERT_TRUE(e.send(submit(), 2, at_ms(20)));
    // The earliest deadline counts: 10 + 1000 = 1010, not the second send's 1020.
    EXPECT_EQ(e.next_deadline(), at_ms(1010));
    e.advance(at_ms(1009));
    EXPECT_TRUE(drain(e).empty());
    // Passes both deadlines in one step, so the order of the events comes from the engine and not
    // from separate calls.
    e.advance(at_ms(5000));
    EXPECT_EQ(drain(e), (V{"timed_out submit_sm seq=2 user=1", "timed_out submit_sm seq=3 user=2"}));
    EXPECT_EQ(e.next_deadline(), std::nullopt);
    e.advance(at_ms(9000));
    EXPECT_TRUE(drain(e).empty());
    // A time that goes back counts as the last one.
    ASSERT_TRUE(e.send(submit(), 3, at_ms(100)));
    // The clock already stood at 9000, so the send given 100 counts as made at 9000 and is due at
    // 9000 + 1000 = 10000.
    EXPECT_EQ(e.next_deadline(), at_ms(10000));
}

TEST(Timeouts, TheEventLastPulledStaysValidWhileTheQueueGrows)
{
    ts::options o;
    o.window = 300;
    o.response_timeout = std::chrono::seconds(1);
    o.enquire_link_idle = ts::duration::zero();
    ts::engine e = bound_esme(o);
    ASSERT_TRUE(e.send(submit(), 1, at_ms(10)));
    e.advance(at_ms(1010));
    // `held` points at the engine's own event. next_event() must not be called again until the
    // pointer has been read for the last time, below.
    const ts::event *held = e.next_event();
    ASSERT_NE(held, nullptr);
    const std::string line = describe(*held);
    EXPECT_EQ(line, "timed_out submit_sm seq=2 user=1");
    // 200 time-outs at once: the queue grows more than once while the
    // event pulled is held.
    for (std::uint64_t u = 2; u < 202; ++u)
        ASSERT_TRUE(e.send(submit(), u, at_ms(1020)));
    // Users 2 to 201 were sent at 1020 and are due at 2020, so all 200 events are queued by this
    // one call.
    e.advance(at_ms(3000));
    EXPECT_EQ(describe(*held), line);
    // Pulls further events, so `held` is not read from here on.
    V ev = drain(e);
    ASSERT_EQ(ev.size(), 200u);
    EXPECT_EQ(ev.front(), "timed_out submit_sm seq=3 user=2");
    EXPECT_EQ(ev.back(), "timed_out submit_sm seq=202 user=201");
    // And once more from the grown queue.
    ASSERT_TRUE(e.send(submit(), 300, at_ms(3000)));
    e.advance(at_ms(5000));
    EXPECT_EQ(drain(e), V{"timed_out submit_sm seq=203 user=300"});
}

// Every timer of a bound ESME in turn, each with no other running (a
// response time-out; the idle enquire_link, again after its answer; a
// throttling pause; unbind's drain),
// with the clock given either to advance() or to feed() of no octets:
// what each step writes and reports.
V timers_driven(bool by_feed)
{
    ts::options o;
    o.response_timeout = std::chrono::milliseconds(500);
    o.enquire_link_idle = std::chrono::seconds(1);
    o.throttle_pause = std::chrono::milliseconds(100);
    ts::engine e = bound_esme(o);
    V log;
    std::uint32_t last_seq = 0;
    // Logs a label, then the events, then each PDU written, in a fixed order so that the logs of
    // two runs can be compared line by line.
    auto note = [&](const char *what) {
        log.push_back(what);
        for (auto &line : drain(e))
            log.push_back(line);
        Bytes out = take_output(e);
        // Steps from PDU to PDU by the command_length at the start of each. The ids are logged in
        // decimal, so enquire_link (0x15) reads as 21.
        for (std::size_t at = 0; at + 16 <= out.size(); at += load32(out, at)) {
            // Keeps the number of the last PDU written, which the responses fed below have to
            // echo.
            last_seq = load32(out, at + 12);
            log.push_back("out " + std::to_string(load32(out, at + 4)) + " seq=" +
                          std::to_string(last_seq));
        }
    };
    auto tick = [&](long ms) {
        if (by_feed)
            EXPECT_TRUE(e.feed({}, at_ms(ms)));
        else
            e.advance(at_ms(ms));
        // The label does not say which call drove the clock, or the two logs could never be equal.
        note(("at " + std::to_string(ms)).c_str());
    };
    auto fed = [&](const Bytes &in, long ms) {
        EXPECT_TRUE(e.feed(in, at_ms(ms)));
        note("fed");
    };
    // Due at 10 + 500 = 510. The ticks come in pairs, one millisecond before a timer and then on
    // it, so a timer that fires early changes the log.
    EXPECT_TRUE(e.send(submit(), 1, at_ms(10)));
    note("sent");
    tick(509);
    tick(510);
    // The idle second runs from the bind response fed at 0, so this pair brackets 1000. The answer
    // at 1005 moves the next enquire_link to 2005.
    tick(999);
    tick(1000);
    fed(wire::header(wire::enquire_link_resp, 0, last_seq), 1005);
    tick(2004);
    tick(2005);
    fed(wire::header(wire::enquire_link_resp, 0, last_seq), 2200);
    EXPECT_TRUE(e.send(submit(), 2, at_ms(2200)));
    note("sent");
    // A throttled answer at 2210 starts the 100 ms pause, which ends at 2310.
    fed(wire::header(wire::submit_sm_resp_id, wire::rthrottled, last_seq), 2210);
    // Refused because of the pause, not the window. As with a full window, the refusal makes a
    // window_open due when sending is possible again.
    EXPECT_FALSE(e.send(submit(), 3, at_ms(2220)));
    tick(2309);
    tick(2310);
    // Left unanswered, so that unbind() has a request to wait for. It times out at 2320 + 500 =
    // 2820, the last tick.
    EXPECT_TRUE(e.send(submit(), 4, at_ms(2320)));
    EXPECT_TRUE(e.unbind(at_ms(2320)));
    note("unbinding");
    tick(2819);
    tick(2820);
    return log;
}

TEST(Timeouts, FeedRunsTheTimersAsAdvanceDoes)
{
    // Equal logs alone would prove little if no timer fired in either run, so the lines each timer
    // must leave are looked for as well. Numbers 3 and 4 are the enquire_links and 7 the unbind,
    // logged as id 6.
    V by_advance = timers_driven(false);
    EXPECT_EQ(timers_driven(true), by_advance);
    // Each timer went off.
    for (const char *line : {"out 21 seq=3", "out 21 seq=4", "timed_out submit_sm seq=2 user=1",
                             "window_open", "out 6 seq=7"})
        EXPECT_NE(std::find(by_advance.begin(), by_advance.end(), line), by_advance.end()) << line;
}

TEST(Backlog, BeyondItTheEngineAnswersThrottled)
{
    ts::options o;
    o.incoming_backlog = 2;
    ts::engine e = bound_esme(o);
    // Three requests in one feed against a backlog of 2: the third gets no token, and the engine
    // writes its answer itself.
    pulled p = feed_pull(e, cat({wire::deliver_sm(1), wire::deliver_sm(2), wire::deliver_sm(3)}));
    EXPECT_EQ(p.lines, (V{"request deliver_sm seq=1 token", "request deliver_sm seq=2 token",
                          "error backlog_full 0x00000005 seq=3 answered ESME_RTHROTTLED"}));
    EXPECT_EQ(take_output(e), wire::deliver_sm_resp(0x58, 3));
    // The throttled request never entered the backlog, so only 1 and 2 count.
    EXPECT_EQ(e.backlog(), 2u);
    // Answers the second request before the first: requests may be answered in any order, and one
    // answer makes room for one more.
    ASSERT_TRUE(e.answer(p.tokens[1], command_status::ESME_RX_T_APPN, at_ms(2)));
    EXPECT_EQ(take_output(e), wire::deliver_sm_resp(0x64, 2));
    EXPECT_EQ(feed_pull(e, wire::deliver_sm(4), 3).lines, (V{"request deliver_sm seq=4 token"}));
    EXPECT_EQ(e.backlog(), 2u);
}

// A generic_nack and a forgotten token leave the backlog as an answer does.
TEST(Backlog, NackedAndForgottenRequestsLeaveIt)
{
    ts::options o;
    o.incoming_backlog = 2;
    ts::engine e = bound_esme(o);
    pulled p = feed_pull(e, cat({wire::deliver_sm(1), wire::deliver_sm(2)}));
    ASSERT_EQ(p.tokens.size(), 2u);
    ASSERT_TRUE(e.answer_generic_nack(p.tokens[0], command_status::ESME_RSYSERR, at_ms(2)));
    EXPECT_EQ(take_output(e), wire::header(wire::generic_nack, wire::rsyserr, 1));
    EXPECT_EQ(e.backlog(), 1u);
    // Frees the place without writing anything to the peer.
    ASSERT_TRUE(e.forget(p.tokens[1]));
    EXPECT_EQ(take_output(e), wire::Bytes{});
    EXPECT_EQ(e.backlog(), 0u);
    // Both new requests get tokens, which shows that both places were given back.
    EXPECT_EQ(feed_pull(e, cat({wire::deliver_sm(3), wire::deliver_sm(4)}), 3).lines,
              (V{"request deliver_sm seq=3 token", "request deliver_sm seq=4 token"}));
    EXPECT_EQ(e.backlog(), 2u);
}

TEST(Answers, AutomaticWhenAsked)
{
    ts::options o;
    o.answer_requests = true;
    ts::engine e = bound_esme(o);
    // The line ends without "token": nothing is left for the application to answer, and the
    // request never counts in the backlog.
    EXPECT_EQ(feed_pull(e, wire::deliver_sm(8)).lines, (V{"request deliver_sm seq=8"}));
    EXPECT_EQ(take_output(e), wire::deliver_sm_resp(0, 8));
    EXPECT_EQ(e.backlog(), 0u);
}

TEST(Answers, EnquireLinkAndUnbindLeftToTheApplication)
{
    ts::options o;
    o.answer_enquire_link = false;
    o.answer_unbind = false;
    ts::engine e = bound_esme(o);
    pulled p = feed_pull(e, wire::header(wire::enquire_link, 0, 5));
    ASSERT_EQ(p.tokens.size(), 1u);
    EXPECT_TRUE(take_output(e).empty());
    ASSERT_TRUE(e.answer(p.tokens[0], command_status::ESME_ROK, at_ms(1)));
    EXPECT_EQ(take_output(e), wire::header(wire::enquire_link_resp, 0, 5));
    // The peer's unbind moves the state to unbound as soon as it is fed, but the session closes
    // only after the application answers it.
    p = feed_pull(e, wire::header(wire::unbind, 0, 6), 2);
    EXPECT_EQ(p.lines, (V{"state bound_trx>unbound", "request unbind seq=6 token"}));
    ASSERT_TRUE(e.answer(p.tokens[0], command_status::ESME_ROK, at_ms(2)));
    EXPECT_EQ(take_output(e), wire::header(wire::unbind_resp, 0, 6));
    EXPECT_EQ(drain(e), (V{"state unbound>closed", "closed unbound: the peer unbound"}));
    // Holds only now that the unbind_resp has been taken from the output.
    EXPECT_TRUE(e.finished());
}

TEST(Answers, RefusedForAWrongTokenOrType)
{
    ts::engine e = bound_esme({});
    pulled p = feed_pull(e, wire::deliver_sm(8));
    ASSERT_EQ(p.tokens.size(), 1u);
    tarvex::record<submit_sm_resp_t> wrong;
    // A submit_sm_resp cannot answer a deliver_sm. The refusal does not use up the token: the same
    // one still works for answer_pdu() below.
    auto r = e.answer(p.tokens[0], wrong, command_status::ESME_ROK, at_ms(1));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().code(), static_cast<int>(ts::errc::bad_pdu));
    auto bad = e.answer_pdu(p.tokens[0], wire::header(wire::enquire_link_resp, 0, 1), at_ms(1));
    EXPECT_FALSE(bad);
    EXPECT_TRUE(take_output(e).empty());
    // Encoded with 77 but written with 8: the engine puts in the number of the request the token
    // stands for.
    ASSERT_TRUE(e.answer_pdu(p.tokens[0], wire::deliver_sm_resp(0, 77), at_ms(1)));
    EXPECT_EQ(take_output(e), wire::deliver_sm_resp(0, 8)); // its sequence_number set
    // The token was spent by the answer that succeeded, so a second answer is refused with
    // bad_token.
    auto again = e.answer(p.tokens[0], command_status::ESME_ROK, at_ms(1));
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().code(), static_cast<int>(ts::errc::bad_token));
    EXPECT_FALSE(e.answer(ts::token{}, command_status::ESME_ROK, at_ms(1)));
}

TEST(Sends, PreEncodedGetTheEnginesSequenceNumber)
{
    ts::engine e = bound_esme({});
    // The PDU comes with 0x55, but goes out with 2, the number after the bind's.
    auto s = e.send_pdu(wire::submit_sm(0x55), 4, at_ms(1));
    ASSERT_TRUE(s);
    EXPECT_EQ(*s, 2u);
    EXPECT_EQ(take_output(e), wire::submit_sm(2));
    Bytes cut = wire::submit_sm(1);
    // One octet shorter than its command_length says, hence bad_pdu.
    cut.pop_back();
    auto bad = e.send_pdu(cut, 4, at_ms(1));
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().code(), static_cast<int>(ts::errc::bad_pdu));
    // Well formed, but a response: those go through the answer calls, so the error is not_allowed
    // and not bad_pdu.
    auto resp = e.send_pdu(wire::submit_sm_resp(1), 4, at_ms(1));
    ASSERT_FALSE(resp);
    EXPECT_EQ(resp.error().code(), static_cast<int>(ts::errc::not_allowed));
    EXPECT_TRUE(take_output(e).empty());
}

TEST(Feed, RefusedWhileEventsBorrowTheLastFeed)
{
    ts::engine e = bound_esme({});
    Bytes first = wire::deliver_sm(8);
    Bytes second = wire::deliver_sm(9);
    ASSERT_TRUE(e.feed(first, at_ms(1)));
    // A refused feed consumes nothing, so the caller has to give the same octets again after
    // pulling the events, as done below.
    auto r = e.feed(second, at_ms(1));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().code(), static_cast<int>(ts::errc::events_pending));
    EXPECT_EQ(drain(e), (V{"request deliver_sm seq=8 token"}));
    EXPECT_EQ(feed_pull(e, second).lines, (V{"request deliver_sm seq=9 token"}));
}

// Each refused call gives its own error, its text whole, and a call that
// succeeds after a refusal gives its value: the engine keeps a refusal
// only until the call that made it returns it.
TEST(Refusals, EachCallGivesItsOwnError)
{
    ts::options o;
    // With a window of 1, a single unanswered submit is enough to cause window_full.
    o.window = 1;
    ts::engine e = bound_esme(o);
    auto has = [](const tarvex::error &err, std::string_view text) {
        return err.text().find(text) != std::string::npos;
    };
    // The encoder's own message passes through.
    tarvex::record<submit_sm_t> renamed = submit();
    // The field now disagrees with the record's type, so encoding fails before anything is sent.
    renamed->command_id = 0x00000103;
    auto mismatch = e.send(renamed, 1, at_ms(1));
    ASSERT_FALSE(mismatch);
    EXPECT_TRUE(has(mismatch.error(), "differs from 0x00000004")) << mismatch.error().text();
    auto first = e.send(submit(), 2, at_ms(1));
    ASSERT_TRUE(first);
    // The failed encoding used up neither a sequence number nor the only place in the window.
    EXPECT_EQ(*first, 2u);
    auto full = e.send(submit(), 3, at_ms(1));
    ASSERT_FALSE(full);
    EXPECT_EQ(full.error().code(), static_cast<int>(ts::errc::window_full));
    EXPECT_TRUE(has(full.error(), "the window is full")) << full.error().text();
    take_output(e);
    // The events of a feed borrow its octets: both kept until pulled.
    Bytes first_in = wire::deliver_sm(8);
    Bytes second_in = wire::deliver_sm(9);
    ASSERT_TRUE(e.feed(first_in, at_ms(1)));
    auto pending = e.feed(second_in, at_ms(1));
    ASSERT_FALSE(pending);
    EXPECT_TRUE(has(pending.error(), "still to be pulled")) << pending.error().text();
    drain(e);
    auto no_token = e.answer(ts::token{}, command_status::ESME_ROK, at_ms(1));
    ASSERT_FALSE(no_token);
    EXPECT_EQ(no_token.error().code(), static_cast<int>(ts::errc::bad_token));
    EXPECT_TRUE(has(no_token.error(), "no unanswered request has that token"));
    EXPECT_EQ(answer_submit(e, 2), (V{"response submit_sm seq=2 ESME_ROK user=2", "window_open"}));
    auto next = e.send(submit(), 4, at_ms(1));
    ASSERT_TRUE(next);
    // Number 3 directly follows 2: the send refused for the full window did not take a number
    // either.
    EXPECT_EQ(*next, 3u);
}

TEST(Feed, APduInPiecesStaysValidUntilTheNextFeed)
{
    ts::engine e = bound_esme({});
    Bytes two = cat({wire::deliver_sm(1), wire::deliver_sm(2)});
    // The first PDU completes at the start of the second feed, the second
    // starts in it: both views of that feed hold.
    ASSERT_TRUE(e.feed(std::span(two).first(30), at_ms(1)));
    EXPECT_TRUE(drain(e).empty());
    ASSERT_TRUE(e.feed(std::span(two).subspan(30, 30), at_ms(1)));
    const ts::event *ev = e.next_event();
    ASSERT_NE(ev, nullptr);
    auto *r = std::get_if<ts::request_received>(ev);
    ASSERT_NE(r, nullptr);
    auto *dr = std::get_if<tarvex::deliver_sm_view>(&r->pdu.body());
    ASSERT_NE(dr, nullptr);
    // Must be read before the next feed(), since the view borrows from the octets of this one.
    EXPECT_EQ(dr->source_addr(), "9");
    // The second PDU is still incomplete, so there is no event for it. With the queue empty, the
    // next feed is accepted.
    EXPECT_EQ(e.next_event(), nullptr);
    ASSERT_TRUE(e.feed(std::span(two).subspan(60), at_ms(1)));
    EXPECT_EQ(drain(e), (V{"request deliver_sm seq=2 token"}));
}

TEST(Feed, ADeclaredLengthAboveTheMaximumEndsTheSession)
{
    ts::options o;
    o.max_pdu = 1024;
    ts::engine e = bound_esme(o);
    // Declares 0x401 = 1025 octets, one above the maximum. Eight octets are enough for the
    // refusal: the engine does not wait for the rest of the header, so the nack carries number 0.
    Bytes big = {0x00, 0x00, 0x04, 0x01, 0x00, 0x00, 0x00, 0x04};
    EXPECT_EQ(feed_pull(e, big).lines, (V{"error bad_length 0x00000000 seq=0 answered ESME_RINVCMDLEN",
                           "state bound_trx>closed",
                           "closed unframable: command_length is above the maximum PDU size"}));
    EXPECT_FALSE(e.finished()); // the nack is still to go
    EXPECT_TRUE(e.want_write());
    // No boundary can be found in the stream after a bad length, so the engine wants no more
    // input.
    EXPECT_FALSE(e.want_read());
    EXPECT_EQ(take_output(e), wire::header(wire::generic_nack, wire::rinvcmdlen, 0));
    EXPECT_TRUE(e.finished());
}

TEST(Unbind, CrossingUnbindsBothEnd)
{
    ts::engine e = bound_esme({});
    ASSERT_TRUE(e.unbind(at_ms(1)));
    EXPECT_EQ(take_output(e), wire::header(wire::unbind, 0, 2));
    EXPECT_EQ(drain(e), (V{"state bound_trx>unbound"}));
    EXPECT_FALSE(e.send(submit(), 1, at_ms(1)));
    // The peer's unbind arrives where the answer to number 2 was awaited. The engine answers it
    // and closes without waiting for its own unbind_resp.
    V ev = feed_pull(e, wire::header(wire::unbind, 0, 7), 2).lines;
    EXPECT_EQ(take_output(e), wire::header(wire::unbind_resp, 0, 7));
    EXPECT_EQ(ev, (V{"request unbind seq=7", "state unbound>closed",
                           "closed unbound: the peer unbound"}));
}

TEST(Options, OutOfRangeRefused)
{
    ts::options o;
    o.window = 0;
    EXPECT_FALSE(ts::engine::create(o));
    // Back to the defaults, so that each case has just one option out of range.
    o = {};
    // One octet less than the 16-octet header, which every PDU needs.
    o.max_pdu = 15;
    EXPECT_FALSE(ts::engine::create(o));
    o = {};
    // One above 0x7FFFFFFF, the last number before the wrap.
    o.first_sequence_number = 0x80000000u;
    auto r = ts::engine::create(o);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().code(), static_cast<int>(ts::errc::bad_option));
}

} // namespace
} // namespace sessiontest
