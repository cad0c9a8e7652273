// The loop's output buffer: it grows only when a writer filled what it was
// given, never past its limit, and keeps the octets in order across
// consumes and compaction.
#include <gtest/gtest.h>

#include <numeric>

#include "output_buffer.h"

namespace {

using tarvex::io::output_buffer;

// Writes `n` octets counting on from `next`.
void put(output_buffer &b, std::size_t n, std::uint8_t &next)
{
    while (n > 0) {
        auto room = b.room();
        ASSERT_FALSE(room.empty());
        std::size_t k = std::min(n, room.size());
        for (std::size_t i = 0; i < k; ++i)
            room[i] = next++;
        b.commit(k);
        n -= k;
    }
}

TEST(OutputBuffer, GrowsOnlyWhenFilled)
{
    output_buffer b(256 * 1024);
    EXPECT_EQ(b.room().size(), 4096u);
    std::uint8_t next = 0;
    put(b, 100, next);
    EXPECT_EQ(b.room().size(), 3996u);
    EXPECT_EQ(b.capacity(), 4096u); // asking again does not grow it
    put(b, 3996, next);
    EXPECT_EQ(b.room().size(), 4096u); // filled: it doubled
    EXPECT_EQ(b.capacity(), 8192u);
}

TEST(OutputBuffer, StopsAtItsLimitAndKeepsTheOrder)
{
    output_buffer b(10000);
    std::uint8_t next = 0;
    put(b, 10000, next);
    EXPECT_TRUE(b.full());
    EXPECT_TRUE(b.room().empty());
    EXPECT_LE(b.capacity(), 10000u);
    std::uint8_t expect = 0;
    auto check = [&](std::size_t n) {
        auto d = b.data();
        ASSERT_GE(d.size(), n);
        for (std::size_t i = 0; i < n; ++i)
            ASSERT_EQ(d[i], expect++);
        b.consume(n);
    };
    check(7000);
    put(b, 6500, next); // moves the rest to the front to make room
    EXPECT_EQ(b.size(), 9500u);
    check(9500);
    EXPECT_TRUE(b.empty());
}

TEST(OutputBuffer, ALimitSmallerThanTheFirstSize)
{
    output_buffer b(100);
    EXPECT_EQ(b.room().size(), 100u);
    EXPECT_EQ(b.capacity(), 100u);
}

} // namespace
