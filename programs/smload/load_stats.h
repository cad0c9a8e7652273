// What smload's sessions count and time; merged once the loops are done.
#ifndef SMLOAD_LOAD_STATS_H
#define SMLOAD_LOAD_STATS_H

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace smload {

using time_point = std::chrono::steady_clock::time_point;

struct load_stats {
    std::uint64_t submitted = 0; // submit_sm sent
    std::uint64_t accepted = 0;  // answered ESME_ROK
    std::uint64_t failed = 0;    // answered with another status, or generic_nack
    std::uint64_t timed_out = 0;
    std::uint64_t unanswered = 0; // the session ended before the response
    std::uint64_t late = 0;       // responses after their time-out
    std::uint64_t throttled = 0;
    std::uint64_t receipts = 0;           // matched to a submit_sm_resp
    std::uint64_t receipts_unmatched = 0; // matched to none
    std::uint64_t receipts_missing = 0;   // accepted, no receipt came in time
    std::uint64_t received = 0;           // deliver_sm and data_sm that are no receipts
    std::uint64_t protocol_errors = 0;
    unsigned bound = 0;
    std::map<std::uint32_t, std::uint64_t> status; // command_status of the responses
    std::vector<std::uint32_t> latency_us;         // submit_sm to submit_sm_resp
    std::vector<std::uint32_t> receipt_latency_us; // submit_sm to its receipt
    std::vector<std::string> problems;             // one line each, for stderr
    time_point first_send = time_point::max();
    time_point last_answer = time_point::min();

    void add_problem(std::string line);
    void merge(load_stats &&other);
};

// Percentiles of microsecond samples, in milliseconds; sorts the samples.
struct percentiles {
    double p50 = 0, p90 = 0, p99 = 0, p999 = 0, max = 0;
};
percentiles percentiles_of(std::vector<std::uint32_t> &samples);

std::uint32_t to_us(std::chrono::steady_clock::duration d);

// Counters the progress line reads from the main thread while the loops run.
struct progress_counters {
    std::atomic<std::uint64_t> submitted{0};
    std::atomic<std::uint64_t> answered{0};
    std::atomic<std::uint64_t> receipts{0};
};

} // namespace smload

#endif
