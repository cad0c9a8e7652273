// The SMPP time fields (schedule_delivery_time, validity_period, final_date)
// and the dates of receipt texts, against the simulator's clock: UTC
// milliseconds since the Unix epoch, passed in by the caller.
#ifndef TARVEX_SMSC_SMPP_TIME_HPP
#define TARVEX_SMSC_SMPP_TIME_HPP

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarvex::smsc {

// UTC milliseconds since 1970-01-01 00:00:00.
using millis = std::int64_t;

enum class time_error : std::uint8_t { none, format, range };

struct time_value {
    time_error error = time_error::none;
    std::optional<millis> at; // none: the field was empty
};

// Reads `YYMMDDhhmmsstnnp`: p '+' or '-' gives the local time's offset from
// UTC in nn quarter hours (at most 48), 'R' a time relative to `now` (years
// and months added on the calendar, then the rest). Empty text: no time.
// Anything else, or a date that does not exist, is an error.
time_value parse_smpp_time(std::string_view text, millis now);

// `YYMMDDhhmmss000+` in UTC, as final_date carries it.
std::string format_smpp_time(millis at);

// `YYMMDDhhmm` in UTC, as the dates of a receipt text.
std::string format_receipt_date(millis at);

} // namespace tarvex::smsc

#endif
