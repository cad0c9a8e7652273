/*
 * Counts response times in fixed buckets and writes them out for Prometheus, as text and as JSON.
 * Threads call add() without a lock; read() copies the counters into a latency_counts, from which
 * the writers work. Percentiles are therefore bucket bounds, not measured times.
 */
#include "latency_histogram.hpp"

#include <algorithm>
#include <cstdio>

namespace tarvex::smsc {

namespace {

std::string fixed(double v, int digits)
{
    char out[48];
    std::snprintf(out, sizeof out, "%.*f", digits, v);
    return out;
}

// A bound in seconds as Prometheus' le label gives it: no trailing zeros.
std::string seconds_label(std::uint64_t us)
{
    // Six decimals show every whole microsecond: 2500 gives 0.002500, then 0.0025. For 1000000 the
    // zeros go up to the point, which is dropped next, leaving 1.
    std::string s = fixed(static_cast<double>(us) / 1e6, 6);
    while (s.back() == '0')
        s.pop_back();
    if (s.back() == '.')
        s.pop_back();
    return s;
}

std::string ms(std::uint64_t us) { return fixed(static_cast<double>(us) / 1000.0, 3); }

double mean_us(const latency_counts &c)
{
    // No answers give a mean of 0 instead of a division by zero.
    return c.count ? static_cast<double>(c.sum_us) / static_cast<double>(c.count) : 0;
}

} // namespace

// Gives the bound of the first bucket at which the running count reaches the share. With counts 2,
// 4, 3 and a share of 0.5 of 9, 2 falls short of 4.5 and 6 does not: the second bound. Nothing
// comes back when there are no answers or the share lies beyond the last bound.
std::optional<std::uint64_t> latency_counts::within(double share) const
{
    if (count == 0)
        return std::nullopt;
    std::uint64_t seen = 0;
    for (std::size_t i = 0; i < latency_bounds_us.size(); ++i) {
        seen += in[i];
        if (static_cast<double>(seen) >= share * static_cast<double>(count))
            return latency_bounds_us[i];
    }
    return std::nullopt;
}

void latency_histogram::add(std::uint64_t micros)
{
    // Finds the first bound not below `micros`, so a time equal to a bound counts within it, as
    // Prometheus' le asks. A time above them all gets the index after the last bound, for which
    // `in_` needs an extra slot.
    auto at = std::lower_bound(latency_bounds_us.begin(), latency_bounds_us.end(), micros);
    in_[static_cast<std::size_t>(at - latency_bounds_us.begin())].fetch_add(
        1, std::memory_order_relaxed);
    count_.fetch_add(1, std::memory_order_relaxed);
    sum_us_.fetch_add(micros, std::memory_order_relaxed);
}

latency_counts latency_histogram::read() const
{
    latency_counts c;
    for (std::size_t i = 0; i < in_.size(); ++i)
        c.in[i] = in_[i].load(std::memory_order_relaxed);
    // The count from the buckets, so that the two agree while others add.
    for (std::uint64_t n : c.in)
        c.count += n;
    // Loaded apart from the buckets, so the mean may be off by answers being added meanwhile.
    c.sum_us = sum_us_.load(std::memory_order_relaxed);
    return c;
}

std::string latency_prometheus(const std::string &name, const latency_counts &c)
{
    std::string out = "# HELP " + name + " Time from a request's arrival to its answer.\n";
    out += "# TYPE " + name + " histogram\n";
    // Prometheus buckets include the smaller ones: counts 2, 4, 3 are written as 2, 6, 9.
    std::uint64_t cumulative = 0;
    for (std::size_t i = 0; i < latency_bounds_us.size(); ++i) {
        cumulative += c.in[i];
        out += name + "_bucket{le=\"" + seconds_label(latency_bounds_us[i]) + "\"} " +
               std::to_string(cumulative) + "\n";
    }
    // Equals the count, and so takes in the times above the last bound.
    out += name + "_bucket{le=\"+Inf\"} " + std::to_string(c.count) + "\n";
    out += name + "_sum " + fixed(static_cast<double>(c.sum_us) / 1e6, 6) + "\n";
    out += name + "_count " + std::to_string(c.count) + "\n";
    return out;
}

std::string latency_text(const latency_counts &c)
{
    // Called only when there are answers, so an empty result can only mean a time past the last
    // bound.
    auto bound = [&](double share) {
        auto b = c.within(share);
        return b ? "within " + ms(*b) + " ms" : "above " + ms(latency_bounds_us.back()) + " ms";
    };
    std::string out = std::to_string(c.count) + " answers";
    if (c.count)
        out += ", mean " + fixed(mean_us(c) / 1000.0, 3) + " ms, 50 % " + bound(0.5) +
               ", 99 % " + bound(0.99);
    return out;
}

std::string latency_json(const latency_counts &c)
{
    // Here null stands for either case: no answers, or a time past the last bound.
    auto bound = [&](double share) {
        auto b = c.within(share);
        return b ? ms(*b) : std::string("null");
    };
    return "{\"answers\":" + std::to_string(c.count) + ",\"mean_ms\":" +
           fixed(mean_us(c) / 1000.0, 3) + ",\"p50_ms\":" + bound(0.5) +
           ",\"p99_ms\":" + bound(0.99) + "}";
}

} // namespace tarvex::smsc
