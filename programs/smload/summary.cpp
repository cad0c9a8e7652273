/*
 * Turns the merged counts into the run's closing report and the process exit status. figures_of
 * comes first, as both summaries print the rates and percentiles it derives. The text form leaves
 * out lines that have nothing to tell, while the JSON form writes the same keys on every run.
 * exit_status judges the counts alone and does not depend on the figures.
 */
#include "summary.h"

#include <tarvex/codes.hpp>

#include "json_text.h"

namespace smload {

namespace {

std::string num(double v)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.3f", v);
    return buf;
}

std::string ms_line(const percentiles &p)
{
    return "p50 " + num(p.p50) + "  p90 " + num(p.p90) + "  p99 " + num(p.p99) + "  p99.9 " +
           num(p.p999) + "  max " + num(p.max);
}

std::string ms_json(const percentiles &p)
{
    return "{\"p50\":" + num(p.p50) + ",\"p90\":" + num(p.p90) + ",\"p99\":" + num(p.p99) +
           ",\"p99.9\":" + num(p.p999) + ",\"max\":" + num(p.max) + "}";
}

std::string status_name(std::uint32_t status)
{
    return tarvex::to_string(tarvex::command_status{status});
}

} // namespace

// Takes the stats by non-const reference because percentiles_of sorts both sample vectors in
// place; their order of arrival is lost.
run_figures figures_of(load_stats &s)
{
    run_figures f;
    // With no send or no answer the time points still hold their extreme defaults, and subtracting
    // those would overflow. Seconds then stays 0.
    if (s.first_send != time_point::max() && s.last_answer > s.first_send)
        f.seconds = std::chrono::duration<double>(s.last_answer - s.first_send).count();
    // Guards the division, so the rate prints as 0.000 rather than as infinity, which JSON cannot
    // carry. 500 accepted over 2.5 s give 200.000.
    if (f.seconds > 0)
        f.messages_per_second = static_cast<double>(s.accepted) / f.seconds;
    f.latency = percentiles_of(s.latency_us);
    f.receipt_latency = percentiles_of(s.receipt_latency_us);
    return f;
}

std::string summary_text(const load_options &o, const load_stats &s, const run_figures &f)
{
    std::string t;
    t += "submitted " + std::to_string(s.submitted) + ", accepted " + std::to_string(s.accepted) +
         ", failed " + std::to_string(s.failed) + ", timed out " + std::to_string(s.timed_out) +
         ", unanswered " + std::to_string(s.unanswered) + "\n";
    t += "connections " + std::to_string(o.connections) + ", window " +
         std::to_string(o.window) + ": " + num(f.messages_per_second) + " messages/s over " +
         num(f.seconds) + " s\n";
    t += "submit_sm_resp latency ms: " + ms_line(f.latency) + "\n";
    if (o.dlr)
        t += "receipts " + std::to_string(s.receipts) + " matched, " +
             std::to_string(s.receipts_unmatched) + " unmatched, " +
             std::to_string(s.receipts_missing) + " missing; latency ms: " +
             ms_line(f.receipt_latency) + "\n";
    if (s.received)
        t += "received " + std::to_string(s.received) + " deliver_sm/data_sm\n";
    if (s.late || s.throttled || s.protocol_errors)
        t += "late responses " + std::to_string(s.late) + ", throttled " +
             std::to_string(s.throttled) + ", protocol errors " +
             std::to_string(s.protocol_errors) + "\n";
    t += "status:";
    // The map is ordered by command_status, so statuses are listed in ascending numeric order,
    // whichever came first in the run.
    for (auto [status, n] : s.status)
        t += " " + status_name(status) + " " + std::to_string(n);
    return t + "\n";
}

std::string summary_json(const load_options &o, const load_stats &s, const run_figures &f)
{
    // Each field ends in a comma, so another member has to follow the last one. Keys go in
    // unescaped and must be plain literals.
    auto field = [](const char *k, std::uint64_t v) {
        return "\"" + std::string(k) + "\":" + std::to_string(v) + ",";
    };
    std::string j = "{";
    j += field("submitted", s.submitted) + field("accepted", s.accepted) +
         field("failed", s.failed) + field("timed_out", s.timed_out) +
         field("unanswered", s.unanswered) + field("late", s.late) +
         field("throttled", s.throttled) + field("receipts", s.receipts) +
         field("receipts_unmatched", s.receipts_unmatched) +
         field("receipts_missing", s.receipts_missing) + field("received", s.received) +
         field("protocol_errors", s.protocol_errors) + field("connections", o.connections) +
         field("bound", s.bound) + field("window", o.window);
    j += "\"seconds\":" + num(f.seconds) + ",";
    j += "\"messages_per_second\":" + num(f.messages_per_second) + ",";
    j += "\"latency_ms\":" + ms_json(f.latency) + ",";
    j += "\"receipt_latency_ms\":" + ms_json(f.receipt_latency) + ",";
    j += "\"status\":{";
    bool first = true;
    for (auto [status, n] : s.status) {
        j += (first ? "" : ",") + json_string(status_name(status)) + ":" + std::to_string(n);
        first = false;
    }
    j += "},\"errors\":[";
    for (std::size_t i = 0; i < s.problems.size(); ++i)
        j += (i ? "," : "") + json_string(s.problems[i]);
    return j + "]}\n";
}

int exit_status(const load_options &o, const load_stats &s, std::size_t parts)
{
    // Any recorded problem fails the run, even if every message was accepted; main also records an
    // interruption as one.
    if (s.bound < o.connections || !s.problems.empty())
        return 1;
    // A receiver submits nothing, so it is judged by what it received: at least the count, or
    // anything at all when no count was given.
    if (o.bind == tarvex::session::bind_type::receiver)
        return !o.count || s.received >= *o.count ? 0 : 1;
    // Each message is sent as one submit_sm per part: 10 messages of 3 parts need 30. With a
    // duration set, the exact number is not demanded.
    if (o.count && !o.duration && s.submitted != *o.count * parts)
        return 1;
    // A run that sent nothing fails too, though its zero counts would match each other.
    if (s.submitted == 0 || s.accepted != s.submitted)
        return 1;
    if (o.dlr && s.receipts != s.accepted)
        return 1;
    return 0;
}

} // namespace smload
