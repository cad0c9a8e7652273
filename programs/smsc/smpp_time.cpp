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

// The first `fields` of `c` as two digits each, as "%02d" gives them. A
// receipt formats two dates, under the simulator's lock: done by hand,
// since snprintf was a good part of that time. A year before 0 (its two
// digits negative) still goes through snprintf.
std::string two_digit_fields(const civil &c, int fields, std::string_view tail)
{
    const int f[6] = {c.yy, c.mo, c.dd, c.hh, c.mi, c.ss};
    std::string out;
    if (f[0] < 0) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%02d%02d%02d%02d%02d%02d", f[0], f[1], f[2], f[3], f[4],
                      f[5]);
        out = buf;
        out.resize(out.size() - 2 * static_cast<std::size_t>(6 - fields));
    } else {
        out.reserve(static_cast<std::size_t>(2 * fields) + tail.size());
        for (int i = 0; i < fields; ++i) {
            out += static_cast<char>('0' + f[i] / 10);
            out += static_cast<char>('0' + f[i] % 10);
        }
    }
    out += tail;
    return out;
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
    return two_digit_fields(split(at), 6, "000+");
}

std::string format_receipt_date(millis at)
{
    return two_digit_fields(split(at), 5, "");
}

} // namespace tarvex::smsc
