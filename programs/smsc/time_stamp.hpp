// The time now in UTC as logs and captures show it: "19:30:00.123", or with
// the date, "2026-12-20T19:30:00.123Z".
#ifndef TARVEX_SMSC_TIME_STAMP_HPP
#define TARVEX_SMSC_TIME_STAMP_HPP

#include <string>

#include "smpp_time.hpp"

namespace tarvex::smsc {

std::string utc_stamp(bool with_date);

// The wall clock in milliseconds since 1970, the simulator's time.
millis wall_now();

} // namespace tarvex::smsc

#endif
