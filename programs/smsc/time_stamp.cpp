/*
 * Reads the system clock, as a count of milliseconds or as UTC text.
 */
#include "time_stamp.hpp"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace tarvex::smsc {

millis wall_now()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::string utc_stamp(bool with_date)
{
    // One reading gives both the seconds and the milliseconds, so the two parts belong to the same
    // instant.
    auto now = std::chrono::system_clock::now();
    std::time_t t = std::chrono::system_clock::to_time_t(now);
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()) % 1000;
    std::tm tm{};
    gmtime_r(&t, &tm);
    char text[40];
    std::strftime(text, sizeof text, with_date ? "%Y-%m-%dT%H:%M:%S" : "%H:%M:%S", &tm);
    char out[48];
    // The milliseconds are padded to three digits: 7 gives ".007".
    std::snprintf(out, sizeof out, "%s.%03d%s", text, static_cast<int>(ms.count()),
                  with_date ? "Z" : "");
    return out;
}

} // namespace tarvex::smsc
