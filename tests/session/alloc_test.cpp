// Allocation failure at every step: an engine whose allocator fails its nth
// allocation runs a whole session (bind, a wide window, a queue of events,
// the peer's requests held, PDUs in pieces, unbind). Each failure must come
// back as a clean refusal or a close for want of memory; every request sent
// must still end in exactly one terminal event; nothing may leak.
#include <map>

#include <gtest/gtest.h>
#include <tarvex/tarvex.hpp>

#include "session_support.h"
#include "wire.h"

namespace sessiontest {
namespace {

struct failing_heap {
    long fail_at = -1; // the allocation that fails (0 the first), -1 none
    long count = 0;
    long live_bytes = 0;
    static void *allocate(void *ctx, std::size_t n)
    {
        auto *h = static_cast<failing_heap *>(ctx);
        if (h->count++ == h->fail_at)
            return nullptr;
        h->live_bytes += static_cast<long>(n);
        return std::malloc(n);
    }
    static void deallocate(void *ctx, void *p, std::size_t n)
    {
        static_cast<failing_heap *>(ctx)->live_bytes -= static_cast<long>(n);
        std::free(p);
    }
};

// The terminal events seen for each user value.
struct ledger {
    std::map<std::uint64_t, int> ends;
    std::vector<std::uint64_t> sent;
    void note(const ts::event &ev)
    {
        std::visit(
            [&](const auto &v) {
                using T = std::decay_t<decltype(v)>;
                if constexpr (std::is_same_v<T, ts::response> || std::is_same_v<T, ts::timed_out> ||
                              std::is_same_v<T, ts::unanswered>)
                    ++ends[v.user];
            },
            ev);
    }
};

// Runs the session with the ESME's allocator failing at `fail_at`; gives
// whether it ran to its end without a failure.
bool run_session(long fail_at, long &allocations)
{
    failing_heap heap;
    heap.fail_at = fail_at;
    bool whole = true;
    {
        ts::options o;
        o.side = ts::role::esme;
        o.window = 100;
        o.memory = {&failing_heap::allocate, &failing_heap::deallocate, &heap};
        auto made = ts::engine::create(o);
        if (!made) {
            EXPECT_EQ(made.error().code(), static_cast<int>(ts::errc::no_memory));
            return false;
        }
        ts::engine esme = std::move(*made);
        ts::options so;
        so.side = ts::role::smsc;
        so.window = 100;
        ts::engine smsc = make(so);
        ledger book;
        std::vector<ts::token> esme_tokens;
        std::vector<ts::token> smsc_tokens;
        std::uint64_t next_user = 1;

        auto pull_esme = [&] {
            while (const ts::event *ev = esme.next_event()) {
                book.note(*ev);
                if (auto *r = std::get_if<ts::request_received>(ev); r && !r->tok.empty())
                    esme_tokens.push_back(r->tok);
            }
        };
        // Moves the octets of each side to the other; the ESME's feeds one
        // octet at a time when `drip`.
        auto pump = [&](long ms, bool drip) {
            for (int round = 0; round < 100; ++round) {
                Bytes a = take_output(esme);
                Bytes b = take_output(smsc);
                if (a.empty() && b.empty())
                    return;
                if (!a.empty()) {
                    (void)smsc.feed(a, at_ms(ms));
                    pulled p = drain_tokens(smsc);
                    smsc_tokens.insert(smsc_tokens.end(), p.tokens.begin(), p.tokens.end());
                }
                std::size_t step = drip ? 1 : b.size();
                for (std::size_t at = 0; at < b.size(); at += step) {
                    auto r = esme.feed(std::span(b).subspan(at, std::min(step, b.size() - at)),
                                       at_ms(ms));
                    if (!r) {
                        EXPECT_EQ(r.error().code(), static_cast<int>(ts::errc::no_memory));
                        whole = false;
                    }
                    pull_esme();
                }
            }
        };
        auto send = [&](auto result) {
            if (result) {
                book.sent.push_back(next_user - 1);
            } else {
                // The first refusal is for want of memory; later ones may
                // follow from it (not bound, closed).
                if (whole) {
                    EXPECT_EQ(result.error().code(), static_cast<int>(ts::errc::no_memory))
                        << result.error().text();
                }
                whole = false;
            }
        };
        auto answer_smsc = [&](long ms) {
            for (ts::token t : smsc_tokens)
                (void)smsc.answer(t, tarvex::command_status::ESME_ROK, at_ms(ms));
            smsc_tokens.clear();
            drain(smsc);
        };

        send(esme.bind(ts::bind_type::transceiver, "esme1", "pw", "", next_user++, at_ms(0)));
        pull_esme();
        pump(0, false);
        answer_smsc(1);
        pump(1, false);
        // A wide window: the table grows; 80 responses in one feed: the
        // event queue grows.
        tarvex::record<submit_sm_t> sm;
        EXPECT_TRUE(sm.set_text(&submit_sm_t::destination_addr, "123"));
        for (int i = 0; i < 80; ++i)
            send(esme.send(sm, next_user++, at_ms(2)));
        pull_esme();
        pump(2, false);
        answer_smsc(3);
        pump(3, false);
        // Requests of the peer held: the tokens grow; then PDUs in pieces.
        tarvex::record<deliver_sm_t> dr;
        // The SMSC's calls may fail when the ESME's session ended early.
        for (int i = 0; i < 20; ++i)
            (void)smsc.send(dr, 0, at_ms(4));
        pump(4, false);
        (void)smsc.send(dr, 0, at_ms(5));
        pump(5, true);
        for (ts::token t : esme_tokens) {
            auto r = esme.answer(t, tarvex::command_status::ESME_ROK, at_ms(6));
            if (!r)
                whole = false;
        }
        pull_esme();
        pump(6, false);
        for (int i = 0; i < 5; ++i)
            send(esme.send(sm, next_user++, at_ms(7)));
        pull_esme();
        if (!esme.unbind(at_ms(8)))
            whole = false;
        pull_esme();
        pump(8, false);
        answer_smsc(9);
        pump(9, false);
        esme.close(at_ms(10));
        pull_esme();
        if (esme.current_state() != ts::state::closed)
            whole = false;
        for (std::uint64_t u : book.sent)
            EXPECT_EQ(book.ends[u], 1) << "request of user " << u << ", failure at " << fail_at;
        for (auto &[u, n] : book.ends)
            EXPECT_NE(std::find(book.sent.begin(), book.sent.end(), u), book.sent.end()) << u;
    }
    EXPECT_EQ(heap.live_bytes, 0) << "failure at " << fail_at;
    allocations = heap.count;
    return whole && fail_at < 0;
}

TEST(Allocation, FailureAtEveryStepIsClean)
{
    long total = 0;
    ASSERT_TRUE(run_session(-1, total));
    ASSERT_GT(total, 5);
    for (long n = 0; n < total; ++n) {
        long seen = 0;
        run_session(n, seen);
        if (testing::Test::HasFailure())
            break;
    }
}

} // namespace
} // namespace sessiontest
