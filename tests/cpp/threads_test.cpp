// Several threads at once decode views, convert them, encode records and
// write their texts, on valid and malformed PDUs alike: every outcome is the
// one a single thread gets. Run under ThreadSanitizer by the test command,
// where a shared write anywhere in these calls is reported.
#include <gtest/gtest.h>

#include <thread>

#include "cpp_support.h"

namespace cpptest {
namespace {

// What one round over an input gives: the decode's error, or the texts and
// the bytes of the record converted back.
std::string outcome(const Bytes &pdu)
{
    auto v = tarvex::decode(pdu);
    if (!v)
        return std::to_string(v.error().code()) + " " + v.error().text();
    std::string out = tarvex::to_json(*v) + "\n" + tarvex::to_string(*v) + "\n";
    std::visit(
        [&](const auto &body) {
            auto rec = tarvex::to_record(body);
            if (!rec) {
                out += rec.error().text();
                return;
            }
            std::vector<std::uint8_t> wire;
            auto n = tarvex::encode(*rec, wire);
            out += n ? hex(wire) : n.error().text();
        },
        v->body());
    tarvex::record<submit_sm_t> more;
    auto added = more.add_tlv(tarvex::tlv::message_payload, std::string(2000, 'x'));
    out += added ? "added" : added.error().text();
    return out;
}

TEST(Threads, EveryOutcomeIsThatOfOneThread)
{
    std::vector<Bytes> inputs;
    for (const auto &[name, b] : rt_vectors()) {
        inputs.push_back(b);
        Bytes cut(b.begin(), b.end() - 1); // framing error
        inputs.push_back(cut);
        if (b.size() > 20) {
            Bytes bad = b;
            bad[bad.size() - 2] = 0xFF; // somewhere in the last field
            inputs.push_back(bad);
        }
    }
    inputs.push_back(long_payload_deliver_sm());
    inputs.push_back(vector_bytes("data_sm_resp_failure"));
    std::vector<std::string> want;
    for (const Bytes &b : inputs)
        want.push_back(outcome(b));

    constexpr int threads = 4;
    constexpr int rounds = 20;
    std::vector<int> mismatches(threads, 0);
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([&, t] {
            for (int r = 0; r < rounds; ++r)
                for (size_t i = 0; i < inputs.size(); ++i) {
                    size_t k = (i + static_cast<size_t>(t) * 7) % inputs.size();
                    if (outcome(inputs[k]) != want[k])
                        ++mismatches[static_cast<size_t>(t)];
                }
        });
    for (std::thread &th : pool)
        th.join();
    for (int t = 0; t < threads; ++t)
        EXPECT_EQ(mismatches[static_cast<size_t>(t)], 0) << "thread " << t;
}

} // namespace
} // namespace cpptest
