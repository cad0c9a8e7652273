/*
 * Turns level names into levels, giving none for an unknown name, and writes stamped lines to
 * standard error, one thread at a time under the logger's mutex.
 */
#include "logger.hpp"

#include <cstdio>

#include "time_stamp.hpp"

namespace tarvex::smsc {

std::optional<log_level> log_level_of(std::string_view name)
{
    if (name == "error")
        return log_level::error;
    if (name == "warn")
        return log_level::warn;
    if (name == "info")
        return log_level::info;
    if (name == "debug")
        return log_level::debug;
    return std::nullopt;
}

void logger::write(log_level l, std::string_view line)
{
    if (!enabled(l))
        return;
    // Indexed by the enum's value, so the order must be that of log_level.
    static constexpr const char *names[] = {"error", "warn", "info", "debug"};
    std::string stamp = utc_stamp(false);
    std::lock_guard lock(m_);
    std::fprintf(stderr, "%s %s: %.*s\n", stamp.c_str(),
                 names[static_cast<int>(l)], static_cast<int>(line.size()), line.data());
}

} // namespace tarvex::smsc
