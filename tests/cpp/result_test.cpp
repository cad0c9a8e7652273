// result and error as C++ callers use std::expected and std::error_code:
// the monadic calls, comparisons, the category, and a read of what a result
// does not hold ending the program with a message rather than throwing.
#include <gtest/gtest.h>

#include <string>
#include <system_error>

#include "cpp_support.h"

namespace cpptest {
namespace {

using tarvex::errc;
using tarvex::error;
using tarvex::result;

result<int> parsed(int v) { return v; }
result<int> refused() { return error(errc::trunc, "cut short"); }

TEST(Result, MonadicCallsPassTheErrorOn)
{
    auto doubled = [](int v) { return v * 2; };
    auto checked = [](int v) -> result<std::string> {
        if (v > 10)
            return error(errc::arg, "too big");
        return std::to_string(v);
    };
    EXPECT_EQ(parsed(4).transform(doubled).and_then(checked).value(), "8");
    EXPECT_EQ(parsed(6).transform(doubled).and_then(checked).error(),
              error(errc::arg, "too big"));
    EXPECT_EQ(refused().transform(doubled).and_then(checked).error(),
              error(errc::trunc, "cut short"));
    EXPECT_EQ(refused().value_or(-1), -1);
    EXPECT_EQ(parsed(3).value_or(-1), 3);
    EXPECT_EQ(refused().or_else([](const error &) { return parsed(0); }).value(), 0);
    EXPECT_EQ(parsed(5).or_else([](const error &) { return parsed(0); }).value(), 5);

    // A record, move-only, through the calls that move it.
    auto rec = parsed(7).transform([](int seq) {
        tarvex::record<enquire_link_t> r;
        r->sequence_number = static_cast<std::uint32_t>(seq);
        return r;
    });
    auto wire = std::move(rec).and_then([](tarvex::record<enquire_link_t> r) {
        std::vector<std::uint8_t> out;
        return tarvex::encode(r, out).transform([&](std::size_t) { return out; });
    });
    ASSERT_TRUE(wire);
    EXPECT_EQ(hex(*wire), "00 00 00 10 00 00 00 15 00 00 00 00 00 00 00 07");

    result<void> done;
    int calls = 0;
    EXPECT_TRUE(done.and_then([&] {
        ++calls;
        return result<void>();
    }));
    EXPECT_EQ(done.transform([] { return 3; }).value(), 3);
    result<void> failed = error(errc::nomem, "none left");
    EXPECT_EQ(failed.transform([] { return 3; }).error().kind(), errc::nomem);
    EXPECT_TRUE(failed.or_else([&](const error &e) {
        calls += e == errc::nomem;
        return result<void>();
    }));
    EXPECT_EQ(calls, 2);
}

// result<void> keeps its error in a union made on failure only: every copy,
// move and assignment between a success and a failure keeps the error's
// text whole and leaks nothing (the sanitizer build checks the second).
TEST(Result, VoidResultsCopyMoveAndAssignAcrossStates)
{
    // A text longer than any string's inline buffer, so that it lives on
    // the heap and a double free or a leak shows.
    const std::string text(100, 'x');
    auto failure = [&] { return result<void>(error(errc::nomem, text)); };
    auto holds = [&](const result<void> &r, bool ok) {
        return ok ? bool(r) : !r && r.error() == error(errc::nomem, text);
    };
    for (bool from_ok : {true, false}) {
        for (bool to_ok : {true, false}) {
            SCOPED_TRACE(::testing::Message() << "from ok " << from_ok << ", to ok " << to_ok);
            result<void> from = from_ok ? result<void>() : failure();
            result<void> copied = from;
            EXPECT_TRUE(holds(copied, from_ok));
            result<void> to = to_ok ? result<void>() : failure();
            to = from;
            EXPECT_TRUE(holds(to, from_ok));
            EXPECT_TRUE(holds(from, from_ok));
            result<void> moved_to = to_ok ? result<void>() : failure();
            moved_to = std::move(copied);
            EXPECT_TRUE(holds(moved_to, from_ok));
            result<void> built(std::move(moved_to));
            EXPECT_TRUE(holds(built, from_ok));
            const result<void> &same = to;
            to = same; // assigned to itself
            EXPECT_TRUE(holds(to, from_ok));
        }
    }
}

TEST(Result, ErrorsCompareAndConvertToErrorCode)
{
    error e(TARVEX_ECSTR, "tarvex::decode: submit_sm.source_addr at octet 20: no NUL");
    EXPECT_EQ(e.kind(), errc::cstr);
    EXPECT_EQ(e.code(), TARVEX_ECSTR);
    EXPECT_TRUE(e == errc::cstr);
    EXPECT_NE(e, error(TARVEX_ECSTR, "another text"));
    EXPECT_NE(e, error(TARVEX_ETRUNC, e.text()));

    std::error_code ec = e;
    EXPECT_EQ(ec.value(), TARVEX_ECSTR);
    EXPECT_EQ(&ec.category(), &tarvex::error_category());
    EXPECT_STREQ(ec.category().name(), "tarvex");
    EXPECT_EQ(ec.message(), "a C-Octet String without its NUL");
    EXPECT_EQ(ec, errc::cstr); // through make_error_code
    EXPECT_NE(std::error_code(errc::utf8), ec);
    EXPECT_EQ(tarvex::error_category().message(TARVEX_EUTF8), "the text is not UTF-8");
    EXPECT_EQ(tarvex::error_category().message(200), "error 200");

#if defined(__cpp_lib_expected)
    std::expected<int, error> x = refused();
    ASSERT_FALSE(x);
    EXPECT_EQ(x.error(), error(errc::trunc, "cut short"));
    std::expected<int, error> y = parsed(2);
    EXPECT_EQ(*y, 2);
#endif
}

TEST(ResultDeathTest, ReadingWhatIsNotThereEndsTheProgram)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH((void)refused().value(),
                 "tarvex::result: value\\(\\) of a failed result: cut short");
    EXPECT_DEATH((void)*refused(), "value\\(\\) of a failed result");
    EXPECT_DEATH((void)parsed(1).error(), "error\\(\\) of a result that holds a value");
    result<void> failed = error(errc::nomem, "none left");
    EXPECT_DEATH(failed.value(), "value\\(\\) of a failed result: none left");
    EXPECT_DEATH((void)result<void>().error(), "error\\(\\) of a result that holds a value");
}

} // namespace
} // namespace cpptest
