// The reconnect delays, as a table: attempt by attempt, with the random
// draw given.
#include <gtest/gtest.h>

#include "tarvex/io/backoff.hpp"

namespace {

using namespace tarvex::io;
using namespace std::chrono_literals;

struct Step {
    double draw;
    bool already_bound;
    std::chrono::milliseconds expected;
};

struct Case {
    const char *name;
    reconnect_options options;
    std::vector<Step> steps;
};

TEST(Backoff, DelaysAttemptByAttempt)
{
    const reconnect_options plain{.enabled = true, .first = 100ms, .cap = 1000ms, .factor = 2,
                                  .jitter = 0.5, .already_bound = 5000ms};
    const Case cases[] = {
        {"doubles up to the cap, no draw", plain,
         {{0, false, 100ms}, {0, false, 200ms}, {0, false, 400ms}, {0, false, 800ms},
          {0, false, 1000ms}, {0, false, 1000ms}}},
        {"the draw takes up to the jitter share off", plain,
         {{0.5, false, 75ms}, {0.999999, false, 100ms}, {1.0, false, 200ms}}},
        {"already bound waits at least its own delay", plain,
         {{0, true, 5000ms}, {0, false, 200ms}}},
        {"no jitter", {.first = 10ms, .cap = 30ms, .factor = 3, .jitter = 0},
         {{0.9, false, 10ms}, {0.9, false, 30ms}, {0.9, false, 30ms}}},
        {"a factor below 1 counts as 1", {.first = 10ms, .cap = 30ms, .factor = 0.1, .jitter = 0},
         {{0, false, 10ms}, {0, false, 10ms}}},
        {"a cap below the first delay wins", {.first = 500ms, .cap = 50ms, .jitter = 0},
         {{0, false, 50ms}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        backoff b(c.options);
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(b.next(c.steps[i].draw, c.steps[i].already_bound), c.steps[i].expected);
        }
        EXPECT_EQ(b.attempts(), c.steps.size());
    }
}

TEST(Backoff, ManyAttemptsStayAtTheCap)
{
    backoff b({.first = 1ms, .cap = 60000ms, .factor = 10, .jitter = 0});
    std::chrono::milliseconds last{};
    for (int i = 0; i < 5000; ++i)
        last = b.next(0);
    EXPECT_EQ(last, 60000ms);
}

TEST(Backoff, ResetAndMaxAttempts)
{
    backoff b({.first = 10ms, .cap = 100ms, .jitter = 0, .max_attempts = 2});
    EXPECT_FALSE(b.exhausted());
    (void)b.next(0);
    (void)b.next(0);
    EXPECT_TRUE(b.exhausted());
    b.reset();
    EXPECT_FALSE(b.exhausted());
    EXPECT_EQ(b.next(0), 10ms);
}

} // namespace
