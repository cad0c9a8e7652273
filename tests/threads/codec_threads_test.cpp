// Several threads decode, encode and dump a mix of valid and malformed PDUs
// at once. Each call's result, tarvex_errno and tarvex_strerror must be the
// ones the same call gives on one thread alone: the error state is per
// thread and no result is read back from another thread's state.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tarvex_params.h"
#include "tarvex_structs.h"
#include "vectors.h"

namespace {

using testutil::Bytes;

const Bytes &vec(const char *name)
{
    static const auto m = testutil::vector_map(TARVEX_VECTORS_DIR "/rt_pdus.txt");
    return m.at(name);
}

Bytes framed(Bytes b)
{
    uint32_t n = static_cast<uint32_t>(b.size());
    b[0] = static_cast<uint8_t>(n >> 24);
    b[1] = static_cast<uint8_t>(n >> 16);
    b[2] = static_cast<uint8_t>(n >> 8);
    b[3] = static_cast<uint8_t>(n);
    return b;
}
Bytes plus(const char *name, const Bytes &more)
{
    Bytes b = vec(name);
    b.insert(b.end(), more.begin(), more.end());
    return framed(b);
}

struct Outcome {
    int rc;
    int err;
    std::string text;
    std::string out; // what the call produced: bytes as hex, or a text

    bool operator==(const Outcome &) const = default;
};

// Room for any record the cases decode.
union Any {
    enquire_link_t enquire_link;
    submit_sm_t submit_sm;
    deliver_sm_t deliver_sm;
    data_sm_resp_t data_sm_resp;
};
void free_lists(uint32_t id, Any &r)
{
    if (id == SUBMIT_SM)
        destroy_tlv(r.submit_sm.tlv);
    if (id == DELIVER_SM)
        destroy_tlv(r.deliver_sm.tlv);
}

std::function<Outcome()> decode(uint32_t id, Bytes wire)
{
    return [id, wire] {
        Any r;
        std::memset(&r, 0, sizeof r);
        int rc = tarvex_unpack(id, &r, wire.data(), static_cast<int>(wire.size()));
        Outcome o{rc, tarvex_errno, tarvex_strerror, ""};
        if (rc == 0) {
            uint8_t text[4096];
            tarvex_dumpPdu(id, text, sizeof text, &r);
            o.out = reinterpret_cast<char *>(text);
        }
        free_lists(id, r);
        return o;
    };
}

// The submit_sm of the vectors, decoded once and only read from then on.
const submit_sm_t &shared_submit_sm()
{
    static submit_sm_t r = [] {
        submit_sm_t s;
        std::memset(&s, 0, sizeof s);
        tarvex_unpack(SUBMIT_SM, &s, vec("submit_sm").data(),
                      static_cast<int>(vec("submit_sm").size()));
        return s;
    }();
    return r;
}

std::function<Outcome()> encode(int size)
{
    return [size] {
        uint8_t buf[256];
        int len = -1;
        int rc = tarvex_pack(SUBMIT_SM, buf, size, &len,
                             const_cast<submit_sm_t *>(&shared_submit_sm()));
        return Outcome{rc, tarvex_errno, tarvex_strerror,
                       testutil::to_hex(Bytes(buf, buf + (len > 0 ? len : 0)))};
    };
}

std::function<Outcome()> hex_dump(int size)
{
    return [size] {
        char text[2048] = "";
        Bytes b = vec("submit_sm");
        int rc = tarvex_dumpBuf(reinterpret_cast<uint8_t *>(text), size, b.data(),
                                static_cast<int>(b.size()));
        return Outcome{rc, tarvex_errno, tarvex_strerror, text};
    };
}

std::vector<std::function<Outcome()>> calls()
{
    Bytes enquire_link = vec("enquire_link");
    Bytes no_nul = vec("submit_sm");
    std::memset(no_nul.data() + 36, '7', 21); // destination_addr
    return {
        decode(ENQUIRE_LINK, enquire_link),
        // 17 octets, one trailing octet: a failure found in the body
        decode(ENQUIRE_LINK, plus("enquire_link", {0x00})),
        decode(SUBMIT_SM, vec("submit_sm")),
        decode(SUBMIT_SM, no_nul),
        decode(SUBMIT_SM, Bytes(vec("submit_sm").begin(), vec("submit_sm").end() - 1)),
        // a warning: message_state of length 0 kept as octets
        decode(DELIVER_SM, plus("deliver_sm", {0x04, 0x27, 0x00, 0x00})),
        // a warning: a TLV skipped after a body without a list
        decode(DATA_SM_RESP, plus("data_sm_resp", {0x02, 0x10, 0x00, 0x01, 0x34})),
        encode(256),
        encode(40), // too small
        hex_dump(2048),
        hex_dump(60), // too small for one line
    };
}

TEST(CodecThreads, EveryCallGetsItsOwnOutcome)
{
    auto cs = calls();
    std::vector<Outcome> want;
    for (auto &c : cs)
        want.push_back(c());
    // The mix holds failures and successes, with and without a text.
    int failures = 0, texts_after_success = 0;
    for (auto &o : want) {
        failures += o.rc != 0;
        texts_after_success += o.rc == 0 && !o.text.empty();
        EXPECT_EQ(o.rc, o.err);
    }
    ASSERT_GE(failures, 4);
    ASSERT_EQ(texts_after_success, 2);

    constexpr int threads = 4;
    constexpr int rounds = 300;
    std::atomic<int> wrong{0};
    std::vector<std::string> first_wrong(threads);
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([&, t] {
            // Each thread walks the calls in its own order.
            for (int r = 0; r < rounds; ++r)
                for (size_t k = 0; k < cs.size(); ++k) {
                    size_t i = (k * (2 * t + 1) + static_cast<size_t>(r)) % cs.size();
                    Outcome got = cs[i]();
                    if (!(got == want[i]) && wrong.fetch_add(1) == 0)
                        first_wrong[t] = "call " + std::to_string(i) + ": rc " +
                                         std::to_string(got.rc) + ", errno " +
                                         std::to_string(got.err) + ", text \"" + got.text +
                                         "\"; alone: rc " + std::to_string(want[i].rc) +
                                         ", text \"" + want[i].text + "\"";
                }
        });
    for (auto &th : pool)
        th.join();
    std::string why;
    for (auto &w : first_wrong)
        why += w;
    EXPECT_EQ(wrong.load(), 0) << why;
}

// A failure on one thread leaves another thread's error state alone.
TEST(CodecThreads, ErrorStateIsPerThread)
{
    uint8_t bad[4] = {0, 0, 0, 4};
    enquire_link_t r;
    ASSERT_NE(tarvex_unpack(ENQUIRE_LINK, &r, bad, 4), 0);
    std::string mine = tarvex_strerror;
    int err = tarvex_errno;
    std::thread other([] {
        EXPECT_EQ(tarvex_errno, 0);
        EXPECT_STREQ(tarvex_strerror, "");
        enquire_link_t e;
        std::memset(&e, 0, sizeof e);
        const Bytes &w = vec("enquire_link");
        EXPECT_EQ(tarvex_unpack(ENQUIRE_LINK, &e, w.data(), static_cast<int>(w.size())), 0);
        uint8_t short_pdu[20] = {0, 0, 0, 20, 0, 0, 0, 0x15};
        EXPECT_NE(tarvex_unpack(ENQUIRE_LINK, &e, short_pdu, 19), 0);
    });
    other.join();
    EXPECT_EQ(tarvex_errno, err);
    EXPECT_EQ(std::string(tarvex_strerror), mine);
    EXPECT_EQ(ptrerror, tarvex_strerror + mine.size());
}

} // namespace
