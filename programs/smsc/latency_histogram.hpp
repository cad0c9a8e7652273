// Response latency, a request's arrival to its answer, in fixed buckets of
// microseconds: counted from every loop thread without a lock, read as a
// copy for the statistics and the metrics.
#ifndef TARVEX_SMSC_LATENCY_HISTOGRAM_HPP
#define TARVEX_SMSC_LATENCY_HISTOGRAM_HPP

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

namespace tarvex::smsc {

// The upper bounds of the buckets (a latency equal to a bound is in its
// bucket); one more bucket takes what is above the last.
inline constexpr std::array<std::uint64_t, 16> latency_bounds_us = {
    100,    250,    500,     1000,    2500,    5000,    10000,   25000,
    50000, 100000, 250000, 500000, 1000000, 2500000, 5000000, 10000000};

struct latency_counts {
    std::array<std::uint64_t, latency_bounds_us.size() + 1> in{}; // per bucket, not cumulative
    std::uint64_t count = 0, sum_us = 0;

    // The bound within which `share` (0 to 1) of the answers came; none
    // when that is above the last bound or nothing was answered.
    std::optional<std::uint64_t> within(double share) const;
};

class latency_histogram {
  public:
    void add(std::uint64_t micros);
    latency_counts read() const;

  private:
    std::array<std::atomic<std::uint64_t>, latency_bounds_us.size() + 1> in_{};
    std::atomic<std::uint64_t> count_{0}, sum_us_{0};
};

// The histogram in Prometheus' text format, in seconds, as metric `name`.
std::string latency_prometheus(const std::string &name, const latency_counts &c);
// For the statistics: "N answers, mean M ms, 50 % within A ms, 99 % within B ms".
std::string latency_text(const latency_counts &c);
// {"answers":N,"mean_ms":M,"p50_ms":A,"p99_ms":B}, null where a bound is above the last.
std::string latency_json(const latency_counts &c);

} // namespace tarvex::smsc

#endif
