/*
 * Turns a hub snapshot and the facts of the run into one report string, as labelled lines or as a
 * single JSON object. Both forms take the same figures in the same order, so a counter added to
 * one needs its counterpart in the other. Counts kept in maps go through one helper per form,
 * which walks them in key order. Nothing is printed or changed here: the caller gets the finished
 * string.
 */
#include "stats_report.hpp"

#include <cstdio>

namespace tarvex::smsc {

namespace {

std::string number(double v)
{
    // Both reports show three decimals: 1.5 becomes "1.500".
    char out[32];
    std::snprintf(out, sizeof out, "%.3f", v);
    return out;
}

// The names in the maps are PDU and status names: letters, digits and '_'.
std::string json_map(const std::map<std::string, std::uint64_t> &m)
{
    std::string out = "{";
    // `out` already holds the brace, so a size above 1 means an entry came before and a comma is
    // due: A=2 and B=1 give {"A":2,"B":1}, an empty map {}. Keys go in unescaped, so a quote or
    // backslash in one would break the JSON.
    for (const auto &[k, v] : m)
        out += (out.size() > 1 ? "," : "") + ("\"" + k + "\":" + std::to_string(v));
    return out + "}";
}

std::string text_map(const std::map<std::string, std::uint64_t> &m)
{
    std::string out;
    for (const auto &[k, v] : m)
        out += (out.empty() ? "" : ", ") + k + " " + std::to_string(v);
    // An empty map reads "none", so its label is never left bare.
    return out.empty() ? "none" : out;
}

} // namespace

std::string stats_text(const hub::snapshot &s, const run_facts &run)
{
    const counters &c = s.stats;
    std::string out;
    out += "sessions: " + std::to_string(run.sessions) + " in " + number(run.seconds) + " s\n";
    // The index into `binds` is the kind of bind: 0, 1 and 2 must keep these meanings here and in
    // stats_json.
    out += "binds: transmitter " + std::to_string(c.binds[0]) + ", receiver " +
           std::to_string(c.binds[1]) + ", transceiver " + std::to_string(c.binds[2]) +
           ", refused " + std::to_string(c.bind_refusals) + "\n";
    out += "messages: accepted " + std::to_string(c.accepted) + ", refused " +
           std::to_string(c.refused) + "\n";
    out += "store: " + std::to_string(s.stored) + " of " + std::to_string(s.store_limit) +
           ", dropped " + std::to_string(s.dropped) + "\n";
    out += "receipts: sent " + std::to_string(c.receipts_sent) + ", acknowledged " +
           std::to_string(c.receipts_acked) + ", refused " + std::to_string(c.receipts_nacked) +
           ", pending " + std::to_string(s.receipts_pending) + "\n";
    out += "mo messages: sent " + std::to_string(c.mo_sent) + ", redelivered " +
           std::to_string(c.mo_redelivered) + ", given up " + std::to_string(c.mo_given_up) +
           "\n";
    out += "response latency: " + latency_text(s.latency) + "\n";
    out += "pdus in: " + text_map(c.pdus_in) + "\n";
    out += "pdus out: " + text_map(c.pdus_out) + "\n";
    out += "responses: " + text_map(c.statuses_out) + "\n";
    return out;
}

std::string stats_json(const hub::snapshot &s, const run_facts &run)
{
    const counters &c = s.stats;
    std::string out = "{";
    // The first member has no comma; each later one brings its own in front, so new members can go
    // anywhere after this line.
    out += "\"sessions\":" + std::to_string(run.sessions);
    out += ",\"seconds\":" + number(run.seconds);
    out += ",\"binds\":{\"transmitter\":" + std::to_string(c.binds[0]) +
           ",\"receiver\":" + std::to_string(c.binds[1]) +
           ",\"transceiver\":" + std::to_string(c.binds[2]) +
           ",\"refused\":" + std::to_string(c.bind_refusals) + "}";
    out += ",\"messages\":{\"accepted\":" + std::to_string(c.accepted) +
           ",\"refused\":" + std::to_string(c.refused) + "}";
    out += ",\"store\":{\"size\":" + std::to_string(s.stored) +
           ",\"limit\":" + std::to_string(s.store_limit) +
           ",\"dropped\":" + std::to_string(s.dropped) + "}";
    out += ",\"receipts\":{\"sent\":" + std::to_string(c.receipts_sent) +
           ",\"acknowledged\":" + std::to_string(c.receipts_acked) +
           ",\"refused\":" + std::to_string(c.receipts_nacked) +
           ",\"pending\":" + std::to_string(s.receipts_pending) + "}";
    out += ",\"mo\":{\"sent\":" + std::to_string(c.mo_sent) +
           ",\"redelivered\":" + std::to_string(c.mo_redelivered) +
           ",\"given_up\":" + std::to_string(c.mo_given_up) + "}";
    // Inserted without quotes, so latency_json has to return a complete JSON value.
    out += ",\"latency\":" + latency_json(s.latency);
    out += ",\"pdus_in\":" + json_map(c.pdus_in);
    out += ",\"pdus_out\":" + json_map(c.pdus_out);
    out += ",\"responses\":" + json_map(c.statuses_out);
    return out + "}";
}

} // namespace tarvex::smsc
