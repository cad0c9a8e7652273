// Engines share nothing: pairs of engines run whole sessions on threads of
// their own at once (ThreadSanitizer checks the thread tests' build).
#include <thread>

#include <gtest/gtest.h>
#include <tarvex/tarvex.hpp>

#include "session_support.h"

namespace sessiontest {
namespace {

// Runs a bind and n submit_sm exchanges over a link of its own, answering each request by hand,
// and adds the submit responses the ESME side received to its counter. The test starts four of
// these together and compares the counters after joining them. A step that fails returns before
// the counting, which leaves 0 there.
void one_session(int n, int &answered)
{
    link l = make_link({}, {});
    ts::time_point t = at_ms(0);
    if (!l.esme.bind(ts::bind_type::transceiver, "esme", "pw", "", 0, t))
        return;
    l.pump(t);
    if (l.smsc_tokens.size() != 1 ||
        !l.smsc.answer(l.smsc_tokens[0], tarvex::command_status::ESME_ROK, t))
        return;
    l.smsc_tokens.clear();
    drain(l.smsc);
    l.pump(t);
    tarvex::record<submit_sm_t> sm;
    for (int i = 0; i < n; ++i) {
        if (!l.esme.send(sm, static_cast<std::uint64_t>(i), t))
            return;
        l.pump(t);
        for (ts::token tok : l.smsc_tokens)
            (void)l.smsc.answer(tok, tarvex::command_status::ESME_ROK, t);
        l.smsc_tokens.clear();
        drain(l.smsc);
        l.pump(t);
    }
    for (const std::string &e : l.esme_events)
        if (e.rfind("response submit_sm", 0) == 0)
            ++answered;
}

TEST(SessionThreads, EnginesOnThreadsOfTheirOwn)
{
    constexpr int threads = 4;
    // Each thread writes one element, and the main thread reads them after the joins, so no lock
    // is needed.
    int answered[threads] = {};
    std::vector<std::thread> pool;
    for (int i = 0; i < threads; ++i)
        pool.emplace_back(one_session, 200, std::ref(answered[i]));
    for (std::thread &t : pool)
        t.join();
    for (int a : answered)
        EXPECT_EQ(a, 200);
}

} // namespace
} // namespace sessiontest
