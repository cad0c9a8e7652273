// The statistics printed at exit: lines for a person, or one JSON object.
#ifndef TARVEX_SMSC_STATS_REPORT_HPP
#define TARVEX_SMSC_STATS_REPORT_HPP

#include <string>

#include "hub.hpp"

namespace tarvex::smsc {

struct run_facts {
    long sessions = 0;  // connections served
    double seconds = 0; // how long the simulator ran
};

std::string stats_text(const hub::snapshot &s, const run_facts &run);
std::string stats_json(const hub::snapshot &s, const run_facts &run);

} // namespace tarvex::smsc

#endif
