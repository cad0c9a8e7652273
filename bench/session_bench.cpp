// The session engine's cost per submit_sm round trip, both sides in one
// thread and no socket: the ESME encodes the submit_sm into its output,
// the SMSC frames it, decodes it into a view and reports it, its
// application answers a submit_sm_resp through the token, which the ESME
// frames, decodes, matches to its request and reports with the request's
// user data. Beside it, in the same run, the floor: the codec's own encode
// of the same two records and view decode of the same two PDUs
// (BM_codec_submit_round_trip). Each row first checks what it does and
// counts its allocations (0 in the steady state).
//  - BM_session_submit_round_trip: one request in flight at a time
//    (one_round_trip);
//  - BM_session_submit_window/N: N submit_sm sent, then the SMSC fed them
//    in one chunk and answering each, then the ESME fed the N responses in
//    one chunk; time per round trip;
//  - BM_session_to_codec_ratio/N: N requests in flight (1 or 10) and the
//    floor in batches that take turns, their ratio as a counter.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

#include <tarvex/session.hpp>
#include <tarvex/tarvex.hpp>

#include "alloc_count.h"
#include "bench_records.h"

namespace {

namespace ts = tarvex::session;

tarvex::record<submit_sm_resp_t> a_resp()
{
    tarvex::record<submit_sm_resp_t> r;
    if (!r.set_text(&submit_sm_resp_t::message_id, "3F2A11C0"))
        std::abort();
    return r;
}

struct pair_of {
    ts::engine esme;
    ts::engine smsc;
};

// Moves what `from` wrote into `to` and pulls `to`'s events: the token of
// each request and the count of responses.
template <class F> bool move_octets(ts::engine &from, ts::engine &to, ts::time_point now, F &&each)
{
    std::span<const std::uint8_t> w = from.to_write();
    if (!to.feed(w, now))
        return false;
    while (const ts::event *ev = to.next_event())
        if (!each(*ev))
            return false;
    from.written(w.size());
    return true;
}

pair_of bound_pair(std::size_t window)
{
    ts::options e;
    e.side = ts::role::esme;
    e.window = window;
    e.enquire_link_idle = ts::duration::zero();
    ts::options s = e;
    s.side = ts::role::smsc;
    auto a = ts::engine::create(e);
    auto b = ts::engine::create(s);
    if (!a || !b)
        std::abort();
    pair_of p{std::move(*a), std::move(*b)};
    ts::time_point t{};
    if (!p.esme.bind(ts::bind_type::transceiver, "bench", "pw", "", 0, t))
        std::abort();
    ts::token bind;
    move_octets(p.esme, p.smsc, t, [&](const ts::event &ev) {
        if (auto *r = std::get_if<ts::request_received>(&ev))
            bind = r->tok;
        return true;
    });
    if (!p.smsc.answer(bind, tarvex::command_status::ESME_ROK, t))
        std::abort();
    while (p.smsc.next_event())
        ;
    move_octets(p.smsc, p.esme, t, [](const ts::event &) { return true; });
    if (p.esme.current_state() != ts::state::bound_trx)
        std::abort();
    return p;
}

// `n` round trips of submit_sm and submit_sm_resp; false when one goes
// wrong (an event missing, a status not ESME_ROK, the user data lost).
bool round_trips(pair_of &p, const tarvex::record<submit_sm_t> &sm,
                 const tarvex::record<submit_sm_resp_t> &resp, std::size_t n, std::uint64_t user,
                 ts::time_point now)
{
    for (std::size_t i = 0; i < n; ++i)
        if (!p.esme.send(sm, user + i, now))
            return false;
    std::size_t answered = 0;
    bool ok = move_octets(p.esme, p.smsc, now, [&](const ts::event &ev) {
        auto *r = std::get_if<ts::request_received>(&ev);
        if (!r || r->pdu.command_id() != tarvex::command_id::submit_sm)
            return false;
        ++answered;
        return bool(p.smsc.answer(r->tok, resp, tarvex::command_status::ESME_ROK, now));
    });
    std::size_t matched = 0;
    ok = ok && move_octets(p.smsc, p.esme, now, [&](const ts::event &ev) {
             auto *r = std::get_if<ts::response>(&ev);
             if (!r || r->status != tarvex::command_status::ESME_ROK || r->user != user + matched)
                 return false;
             ++matched;
             return true;
         });
    return ok && answered == n && matched == n;
}

// One request in flight, as an application with a window of 1 runs it:
// send, the SMSC fed and its one event pulled and answered, the ESME fed
// and its one response pulled, each side pulled once more to find no event
// left. False where round_trips would be. Straight-line code, as the
// floor's own; out of line, so that the engine's inline calls are inlined
// in it whatever the caller's size (g++ declines them in the ratio row's
// body otherwise).
[[gnu::noinline]] bool one_round_trip(pair_of &p, const tarvex::record<submit_sm_t> &sm,
                                      const tarvex::record<submit_sm_resp_t> &resp,
                                      std::uint64_t user, ts::time_point now)
{
    if (!p.esme.send(sm, user, now))
        return false;
    std::span<const std::uint8_t> w = p.esme.to_write();
    if (!p.smsc.feed(w, now))
        return false;
    const ts::event *ev = p.smsc.next_event();
    auto *r = ev ? std::get_if<ts::request_received>(ev) : nullptr;
    if (!r || r->pdu.command_id() != tarvex::command_id::submit_sm ||
        !p.smsc.answer(r->tok, resp, tarvex::command_status::ESME_ROK, now) ||
        p.smsc.next_event())
        return false;
    p.esme.written(w.size());
    std::span<const std::uint8_t> x = p.smsc.to_write();
    if (!p.esme.feed(x, now))
        return false;
    ev = p.esme.next_event();
    auto *q = ev ? std::get_if<ts::response>(ev) : nullptr;
    if (!q || q->status != tarvex::command_status::ESME_ROK || q->user != user ||
        p.esme.next_event())
        return false;
    p.smsc.written(x.size());
    return true;
}

void session_rows(benchmark::State &state, std::size_t n)
{
    pair_of p = bound_pair(n);
    tarvex::record<submit_sm_t> sm = bench::rt_submit_sm();
    tarvex::record<submit_sm_resp_t> resp = a_resp();
    ts::time_point now{};
    std::uint64_t user = 1;
    // Warm up: the buffers and tables reach their steady size.
    for (int i = 0; i < 4; ++i, user += n)
        if (!round_trips(p, sm, resp, n, user, now)) {
            state.SkipWithError("a round trip went wrong");
            return;
        }
    std::uint64_t before = bench::allocations();
    for (auto _ : state) {
        bool ok = n == 1 ? one_round_trip(p, sm, resp, user, now)
                         : round_trips(p, sm, resp, n, user, now);
        if (!ok) {
            state.SkipWithError("a round trip went wrong");
            return;
        }
        user += n;
    }
    double allocs = static_cast<double>(bench::allocations() - before);
    state.counters["allocs"] = benchmark::Counter(
        allocs / static_cast<double>(n), benchmark::Counter::kAvgIterations);
    state.counters["per_round_trip"] = benchmark::Counter(
        static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate |
                                    benchmark::Counter::kInvert);
}

void BM_session_submit_round_trip(benchmark::State &state) { session_rows(state, 1); }

void BM_session_submit_window(benchmark::State &state)
{
    session_rows(state, static_cast<std::size_t>(state.range(0)));
}

// The floor: encode the submit_sm, decode it into a view, encode the
// submit_sm_resp, decode it into a view; the same records and PDUs as the
// engine's rows. False when the codec refuses its own PDUs.
// Inline, as the floor's row had it in its loop.
[[gnu::always_inline]] inline bool codec_round_trip(const tarvex::record<submit_sm_t> &sm,
                                                    const tarvex::record<submit_sm_resp_t> &resp,
                                                    std::span<std::uint8_t> a,
                                                    std::span<std::uint8_t> b)
{
    auto n = tarvex::encode(sm, a);
    auto v = tarvex::decode(std::span<const std::uint8_t>(a.data(), n ? *n : 0));
    auto m = tarvex::encode(resp, b);
    auto w = tarvex::decode(std::span<const std::uint8_t>(b.data(), m ? *m : 0));
    benchmark::DoNotOptimize(v);
    benchmark::DoNotOptimize(w);
    benchmark::ClobberMemory();
    return v && w;
}

void BM_codec_submit_round_trip(benchmark::State &state)
{
    tarvex::record<submit_sm_t> sm = bench::rt_submit_sm();
    tarvex::record<submit_sm_resp_t> resp = a_resp();
    std::uint8_t a[1024];
    std::uint8_t b[256];
    std::uint64_t before = bench::allocations();
    for (auto _ : state)
        if (!codec_round_trip(sm, resp, a, b)) {
            state.SkipWithError("the codec refused its own PDUs");
            return;
        }
    state.counters["allocs"] = benchmark::Counter(
        static_cast<double>(bench::allocations() - before), benchmark::Counter::kAvgIterations);
}

// The ratio itself: batches of the floor and of the engine's round trips
// take turns, each timed by the clock, and the fastest batch of each is
// kept. The machine's changes of speed, which move the separate rows from
// run to run, fall on both alike. The argument is the requests in flight:
// 1, one_round_trip; N, round_trips of N at once.
//  - ratio: the engine's fastest batch over the floor's;
//  - engine_ns, floor_ns: a round trip in each fastest batch.
void BM_session_to_codec_ratio(benchmark::State &state)
{
    constexpr std::size_t batch = 200;
    const auto n = static_cast<std::size_t>(state.range(0));
    pair_of p = bound_pair(n);
    tarvex::record<submit_sm_t> sm = bench::rt_submit_sm();
    tarvex::record<submit_sm_resp_t> resp = a_resp();
    std::uint8_t a[1024];
    std::uint8_t b[256];
    ts::time_point now{};
    std::uint64_t user = 1;
    using clock = std::chrono::steady_clock;
    double floor_best = 1e300, engine_best = 1e300;
    for (auto _ : state) {
        auto t0 = clock::now();
        for (std::size_t i = 0; i < batch; ++i)
            if (!codec_round_trip(sm, resp, a, b)) {
                state.SkipWithError("the codec refused its own PDUs");
                return;
            }
        auto t1 = clock::now();
        for (std::size_t i = 0; i < batch; i += n, user += n) {
            bool ok = n == 1 ? one_round_trip(p, sm, resp, user, now)
                             : round_trips(p, sm, resp, n, user, now);
            if (!ok) {
                state.SkipWithError("a round trip went wrong");
                return;
            }
        }
        auto t2 = clock::now();
        floor_best = std::min(floor_best, std::chrono::duration<double, std::nano>(t1 - t0).count());
        engine_best = std::min(engine_best, std::chrono::duration<double, std::nano>(t2 - t1).count());
    }
    state.counters["ratio"] = engine_best / floor_best;
    state.counters["engine_ns"] = engine_best / batch;
    state.counters["floor_ns"] = floor_best / batch;
}

BENCHMARK(BM_codec_submit_round_trip);
BENCHMARK(BM_session_submit_round_trip);
BENCHMARK(BM_session_submit_window)->Arg(10)->Arg(100);
BENCHMARK(BM_session_to_codec_ratio)->Arg(1)->Arg(10);

} // namespace
