// smload's summary: text lines for people, or one JSON object (--json).
#ifndef SMLOAD_SUMMARY_H
#define SMLOAD_SUMMARY_H

#include <cstdio>
#include <string>

#include "load_options.h"
#include "load_stats.h"

namespace smload {

struct run_figures {
    double seconds = 0;              // first submit_sm to last response
    double messages_per_second = 0;  // accepted submit_sm per second
    percentiles latency, receipt_latency;
};

run_figures figures_of(load_stats &s);
std::string summary_text(const load_options &o, const load_stats &s, const run_figures &f);
std::string summary_json(const load_options &o, const load_stats &s, const run_figures &f);
// Exit status 0: every submit_sm planned was sent and accepted and, with
// --dlr, every receipt came; else 1.
int exit_status(const load_options &o, const load_stats &s, std::size_t parts);

} // namespace smload

#endif
