// The response latency histogram: which bucket a latency falls in, and the
// metrics and statistics made of it, compared with text written by hand.
#include <gtest/gtest.h>

#include "latency_histogram.hpp"

namespace {

using namespace tarvex::smsc;

// A bound belongs to its own bucket: 100 us falls in bucket 0 and 101 in bucket 1. Bucket 16 has
// no upper bound and takes whatever is above 10 seconds.
TEST(Latency, BucketsByTheirUpperBound)
{
    struct one {
        std::uint64_t us;
        std::size_t bucket;
    };
    const one cases[] = {
        {0, 0},        {100, 0},      {101, 1},        {1000, 3},
        {1001, 4},     {10000000, 15}, {10000001, 16}, {UINT64_C(1) << 40, 16},
    };
    for (const one &c : cases) {
        SCOPED_TRACE(c.us);
        // A new histogram for each case, so exactly one bucket may hold a count.
        latency_histogram h;
        h.add(c.us);
        latency_counts n = h.read();
        EXPECT_EQ(n.count, 1u);
        // The sum keeps the exact latency, not the bucket's bound.
        EXPECT_EQ(n.sum_us, c.us);
        for (std::size_t i = 0; i < n.in.size(); ++i)
            EXPECT_EQ(n.in[i], i == c.bucket ? 1u : 0u) << i;
    }
}

// within gives the upper bound of the first bucket by which the share is reached, so 80 us is
// reported as 100. Without any answers it gives no value.
TEST(Latency, SharesWithin)
{
    latency_histogram h;
    EXPECT_FALSE(h.read().within(0.5));
    for (int i = 0; i < 98; ++i)
        h.add(80);
    h.add(3000);
    h.add(20000000);
    latency_counts c = h.read();
    EXPECT_EQ(c.within(0.5), 100u);
    // 98 + 1 of 100 answers reach 0.99 in the bucket of 3000 us, whose bound is 5000.
    EXPECT_EQ(c.within(0.99), 5000u);
    // The last answer lies in the unbounded bucket, so there is no bound to give.
    EXPECT_FALSE(c.within(1.0));
}

// Bucket counts are cumulative, as Prometheus wants them: 700 us first shows at 0.001 and stays in
// every later line, while 20 seconds shows only at +Inf. The sum is 50 + 700 + 20000000 us,
// written in seconds.
TEST(Latency, PrometheusTextInSeconds)
{
    latency_histogram h;
    h.add(50);
    h.add(700);
    h.add(20000000);
    const std::string want = "# HELP lat Time from a request's arrival to its answer.\n"
                             "# TYPE lat histogram\n"
                             "lat_bucket{le=\"0.0001\"} 1\n"
                             "lat_bucket{le=\"0.00025\"} 1\n"
                             "lat_bucket{le=\"0.0005\"} 1\n"
                             "lat_bucket{le=\"0.001\"} 2\n"
                             "lat_bucket{le=\"0.0025\"} 2\n"
                             "lat_bucket{le=\"0.005\"} 2\n"
                             "lat_bucket{le=\"0.01\"} 2\n"
                             "lat_bucket{le=\"0.025\"} 2\n"
                             "lat_bucket{le=\"0.05\"} 2\n"
                             "lat_bucket{le=\"0.1\"} 2\n"
                             "lat_bucket{le=\"0.25\"} 2\n"
                             "lat_bucket{le=\"0.5\"} 2\n"
                             "lat_bucket{le=\"1\"} 2\n"
                             "lat_bucket{le=\"2.5\"} 2\n"
                             "lat_bucket{le=\"5\"} 2\n"
                             "lat_bucket{le=\"10\"} 2\n"
                             "lat_bucket{le=\"+Inf\"} 3\n"
                             "lat_sum 20.000750\n"
                             "lat_count 3\n";
    EXPECT_EQ(latency_prometheus("lat", h.read()), want);
}

TEST(Latency, StatisticsTextAndJson)
{
    latency_histogram h;
    EXPECT_EQ(latency_text(h.read()), "0 answers");
    // With no answers the mean is 0 rather than a division by zero, and the percentiles are null.
    EXPECT_EQ(latency_json(h.read()),
              "{\"answers\":0,\"mean_ms\":0.000,\"p50_ms\":null,\"p99_ms\":null}");
    h.add(200);
    h.add(20000000);
    // The mean is 20000200 / 2 us. The 99 % share falls in the unbounded bucket, so the text says
    // "above" the last bound and JSON has null.
    EXPECT_EQ(latency_text(h.read()),
              "2 answers, mean 10000.100 ms, 50 % within 0.250 ms, 99 % above 10000.000 ms");
    EXPECT_EQ(latency_json(h.read()),
              "{\"answers\":2,\"mean_ms\":10000.100,\"p50_ms\":0.250,\"p99_ms\":null}");
}

} // namespace
