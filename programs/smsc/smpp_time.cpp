#include "smpp_time.hpp"

#include <chrono>
#include <cstdio>

namespace tarvex::smsc {

namespace {

using namespace std::chrono;

bool two_digits(std::string_view s, std::size_t at, int &out)
{
    char a = s[at], b = s[at + 1];
    if (a < '0' || a > '9' || b < '0' || b > '9')
        return false;
    out = (a - '0') * 10 + (b - '0');
    return true;
}

millis to_millis(const year_month_day &d, int h, int m, int s, int tenths)
{
    sys_days day = d;
    auto t = day + hours(h) + minutes(m) + seconds(s) + milliseconds(100 * tenths);
    return duration_cast<milliseconds>(t.time_since_epoch()).count();
}

struct civil {
    int yy, mo, dd, hh, mi, ss;
};

civil split(millis at)
{
    sys_time<milliseconds> t{milliseconds(at)};
    sys_days day = floor<days>(t);
    year_month_day d{day};
    hh_mm_ss<milliseconds> hms{t - day};
    return {static_cast<int>(d.year()) % 100, static_cast<int>(static_cast<unsigned>(d.month())),
            static_cast<int>(static_cast<unsigned>(d.day())), static_cast<int>(hms.hours().count()),
            static_cast<int>(hms.minutes().count()), static_cast<int>(hms.seconds().count())};
}

} // namespace

time_value parse_smpp_time(std::string_view text, millis now)
{
    if (text.empty())
        return {};
    if (text.size() != 16)
        return {time_error::format, {}};
    int f[6];
    for (int i = 0; i < 6; ++i)
        if (!two_digits(text, static_cast<std::size_t>(2 * i), f[i]))
            return {time_error::format, {}};
    char t = text[12];
    int nn = 0;
    if (t < '0' || t > '9' || !two_digits(text, 13, nn))
        return {time_error::format, {}};
    char p = text[15];
    if (p == 'R') {
        // Relative: years and months move the calendar date, so that one
        // month from 31 January is the last day of February.
        year_month_day base{floor<days>(sys_time<milliseconds>{milliseconds(now)})};
        year_month_day moved = base + years(f[0]) + months(f[1]);
        if (!moved.ok())
            moved = moved.year() / moved.month() / last;
        millis day_shift = duration_cast<milliseconds>(sys_days(moved) - sys_days(base)).count();
        millis rest = ((static_cast<millis>(f[2]) * 24 + f[3]) * 60 + f[4]) * 60 + f[5];
        return {time_error::none, now + day_shift + rest * 1000};
    }
    if (p != '+' && p != '-')
        return {time_error::format, {}};
    if (nn > 48 || f[3] > 23 || f[4] > 59 || f[5] > 59)
        return {time_error::range, {}};
    year_month_day d{year(2000 + f[0]), month(static_cast<unsigned>(f[1])),
                     day(static_cast<unsigned>(f[2]))};
    if (!d.ok())
        return {time_error::range, {}};
    // The text is local time; UTC lies the offset behind it ('+') or ahead.
    millis local = to_millis(d, f[3], f[4], f[5], t - '0');
    millis offset = static_cast<millis>(nn) * 15 * 60 * 1000;
    return {time_error::none, p == '+' ? local - offset : local + offset};
}

std::string format_smpp_time(millis at)
{
    civil c = split(at);
    char out[20];
    std::snprintf(out, sizeof out, "%02d%02d%02d%02d%02d%02d000+", c.yy, c.mo, c.dd, c.hh, c.mi,
                  c.ss);
    return out;
}

std::string format_receipt_date(millis at)
{
    civil c = split(at);
    char out[16];
    std::snprintf(out, sizeof out, "%02d%02d%02d%02d%02d", c.yy, c.mo, c.dd, c.hh, c.mi);
    return out;
}

} // namespace tarvex::smsc
