// The SMPP time fields against a fixed clock, and the message_id formats.
#include <gtest/gtest.h>

#include <cctype>
#include <set>

#include "message_ids.hpp"
#include "sim_fixture.h"
#include "smpp_time.hpp"

namespace sim_test {
namespace {

struct time_case {
    const char *text;
    time_error error;
    millis at; // from t0 (2026-12-20 19:30:00 UTC), when no error
};

TEST(SmppTime, AbsoluteAndRelativeAgainstTheClock)
{
    const time_case cases[] = {
        {"", time_error::none, 0}, // empty: no time (checked apart below)
        {"261220193000000+", time_error::none, 0},
        {"261220193512300+", time_error::none, 5 * minute + 12300},
        // +04: the local time is one hour ahead of UTC.
        {"261220203000004+", time_error::none, 0},
        // -08: two hours behind; 17:30 local is 19:30 UTC.
        {"261220173000008-", time_error::none, 0},
        // 48 quarter hours, the largest offset.
        {"261221073000048+", time_error::none, 0},
        {"000000001000000R", time_error::none, 10 * minute},
        {"000001000000000R", time_error::none, 24 * 60 * minute},
        // One month on from 20 December is 20 January: 31 days.
        {"000100000000000R", time_error::none, 31 * 24 * 60 * minute},
        {"261220193000049+", time_error::range, 0},
        {"261320193000000+", time_error::range, 0},
        {"260230193000000+", time_error::range, 0},
        {"261220243000000+", time_error::range, 0},
        {"261220196000000+", time_error::range, 0},
        {"261220193000000*", time_error::format, 0},
        {"26122019300000+", time_error::format, 0},
        {"2612201930000000+", time_error::format, 0},
        {"2612x0193000000+", time_error::format, 0},
    };
    for (const time_case &c : cases) {
        SCOPED_TRACE(c.text);
        time_value v = parse_smpp_time(c.text, t0);
        EXPECT_EQ(v.error, c.error);
        if (c.error == time_error::none && *c.text) {
            ASSERT_TRUE(v.at);
            EXPECT_EQ(*v.at - t0, c.at);
        }
    }
    EXPECT_FALSE(parse_smpp_time("", t0).at);
}

TEST(SmppTime, RelativeMonthEndsOnTheLastDay)
{
    // 2027-01-31 00:00 UTC plus one month: 2027-02-28.
    millis jan31 = t0 + (41 * 24 * 60 + 4 * 60 + 30) * minute;
    ASSERT_EQ(format_receipt_date(jan31), "2701310000");
    time_value v = parse_smpp_time("000100000000000R", jan31);
    ASSERT_TRUE(v.at);
    EXPECT_EQ(format_receipt_date(*v.at), "2702280000");
}

TEST(SmppTime, Formats)
{
    EXPECT_EQ(format_smpp_time(t0 + 5 * minute + 7000), "261220193507000+");
    EXPECT_EQ(format_receipt_date(t0 + 5 * minute + 7000), "2612201935");
}

TEST(SmppTime, FormatsEveryFieldInTwoDigits)
{
    // The epoch, and 2000-01-02 03:04:05 UTC (946782245 s): zeros kept.
    EXPECT_EQ(format_smpp_time(0), "700101000000000+");
    EXPECT_EQ(format_receipt_date(0), "7001010000");
    EXPECT_EQ(format_smpp_time(946782245000), "000102030405000+");
    EXPECT_EQ(format_receipt_date(946782245000), "0001020304");
    // 1999-12-31 23:59:59 UTC.
    EXPECT_EQ(format_smpp_time(946684799000), "991231235959000+");
}

TEST(MessageIds, FormatsAndUniqueness)
{
    EXPECT_EQ(make_message_id(id_format::decimal, 1, 7), "1");
    EXPECT_EQ(make_message_id(id_format::decimal, 1234567, 7), "1234567");
    EXPECT_EQ(make_message_id(id_format::hex, 1, 7), "00000001");
    EXPECT_EQ(make_message_id(id_format::hex, 0xABCDEF012, 7), "abcdef012");
    std::string u = make_message_id(id_format::uuid, 1, 7);
    ASSERT_EQ(u.size(), 36u);
    for (std::size_t dash : {8u, 13u, 18u, 23u})
        EXPECT_EQ(u[dash], '-') << u;
    EXPECT_EQ(u[14], '4') << u;
    EXPECT_NE(std::string("89ab").find(u[19]), std::string::npos) << u;
    // Another seed, other ids; the same seed, the same ids.
    EXPECT_NE(u, make_message_id(id_format::uuid, 1, 8));
    EXPECT_EQ(u, make_message_id(id_format::uuid, 1, 7));
    std::set<std::string> seen;
    for (std::uint64_t n = 1; n <= 20000; ++n)
        ASSERT_TRUE(seen.insert(make_message_id(id_format::uuid, n, 7)).second) << n;
}

TEST(MessageIds, EachIdGivesItsNumberBack)
{
    for (id_format f : {id_format::decimal, id_format::hex, id_format::uuid})
        for (std::uint64_t n : {std::uint64_t{1}, std::uint64_t{0xABCDEF012}, ~std::uint64_t{0}}) {
            std::string id = make_message_id(f, n, 7);
            EXPECT_EQ(message_number(f, id, 7), n) << id;
            std::string upper = id;
            for (char &c : upper)
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            EXPECT_EQ(message_number(f, upper, 7), n) << upper;
        }
    struct bad_case {
        id_format format;
        const char *id;
    } cases[] = {
        {id_format::decimal, ""},         {id_format::decimal, "007"},
        {id_format::decimal, "12x"},      {id_format::decimal, "-1"},
        {id_format::decimal, "18446744073709551616"}, // one above the largest
        {id_format::hex, "1"},            {id_format::hex, "0000000g"},
        {id_format::hex, "+0000001"},     {id_format::uuid, "1"},
        {id_format::uuid, "00000000-0000-4000-8000-000000000000"},
    };
    for (const bad_case &c : cases)
        EXPECT_EQ(message_number(c.format, c.id, 7), std::nullopt) << c.id;
    // Another seed's id is none of this seed's.
    std::string other = make_message_id(id_format::uuid, 5, 8);
    EXPECT_NE(message_number(id_format::uuid, other, 7), std::optional<std::uint64_t>(5));
}

} // namespace
} // namespace sim_test
