/*
 * Combines the counts and samples of single sessions into one total and turns latency samples into
 * percentiles. merge empties its argument's samples and problems into the target, so that argument
 * is spent afterwards. Nothing here locks: both sides of a merge have to be idle.
 */
#include "load_stats.h"

#include <algorithm>

namespace smload {

namespace {

// Problems kept per session: the first ones say what happened.
constexpr std::size_t max_problems = 8;

template <class T> void append(std::vector<T> &to, std::vector<T> &&from)
{
    if (to.empty())
        to = std::move(from);
    else
        to.insert(to.end(), from.begin(), from.end());
}

} // namespace

void load_stats::add_problem(std::string line)
{
    if (problems.size() < max_problems)
        problems.push_back(std::move(line));
}

void load_stats::merge(load_stats &&o)
{
    submitted += o.submitted;
    accepted += o.accepted;
    failed += o.failed;
    timed_out += o.timed_out;
    unanswered += o.unanswered;
    late += o.late;
    throttled += o.throttled;
    receipts += o.receipts;
    receipts_unmatched += o.receipts_unmatched;
    receipts_missing += o.receipts_missing;
    received += o.received;
    protocol_errors += o.protocol_errors;
    bound += o.bound;
    for (auto [s, n] : o.status)
        status[s] += n;
    append(latency_us, std::move(o.latency_us));
    append(receipt_latency_us, std::move(o.receipt_latency_us));
    // Goes through add_problem so the limit holds for the total too; sessions merged earlier win
    // the places.
    for (auto &p : o.problems)
        add_problem(std::move(p));
    // A session that sent nothing still has max() and min() here, which leave the total's span
    // unchanged.
    first_send = std::min(first_send, o.first_send);
    last_answer = std::max(last_answer, o.last_answer);
}

percentiles percentiles_of(std::vector<std::uint32_t> &s)
{
    percentiles p;
    if (s.empty())
        return p;
    std::sort(s.begin(), s.end());
    // The nearest rank: the smallest sample with at least q of them at or
    // below it.
    auto at = [&](double q) {
        // Adding just under 1 rounds up without lifting an exact product: 10 samples give rank 5
        // for 0.50 and rank 10 for 0.99.
        std::size_t rank = static_cast<std::size_t>(q * static_cast<double>(s.size()) + 0.999999);
        rank = std::clamp<std::size_t>(rank, 1, s.size());
        return s[rank - 1] / 1000.0;
    };
    p.p50 = at(0.50);
    p.p90 = at(0.90);
    p.p99 = at(0.99);
    p.p999 = at(0.999);
    p.max = s.back() / 1000.0;
    return p;
}

std::uint32_t to_us(std::chrono::steady_clock::duration d)
{
    auto us = std::chrono::duration_cast<std::chrono::microseconds>(d).count();
    // A negative duration becomes 0, and one beyond about 71 minutes stays at the maximum instead
    // of wrapping.
    return static_cast<std::uint32_t>(std::clamp<std::int64_t>(us, 0, UINT32_MAX));
}

} // namespace smload
