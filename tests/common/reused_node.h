// A list node that the library reuses (from its per-thread shelf, or from an
// allocator that hands back the block freed last) starts empty: a decode
// that fails right after a node's tag leaves a node that shows nothing of
// the PDU decoded into the block before.
#ifndef TARVEX_TEST_REUSED_NODE_H
#define TARVEX_TEST_REUSED_NODE_H

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tarvex_params.h"
#include "tarvex_structs.h"
#include "vectors.h"

namespace testutil {

inline void set_length(Bytes &b)
{
    auto n = static_cast<uint32_t>(b.size());
    for (int i = 0; i < 4; ++i)
        b[static_cast<size_t>(i)] = static_cast<uint8_t>(n >> (24 - 8 * i));
}

// `submit_sm`: a submit_sm whose first 80 octets are its mandatory fields.
inline void expect_reused_tlv_node_is_empty(const Bytes &submit_sm)
{
    ASSERT_GE(submit_sm.size(), 80u);
    const Bytes body(submit_sm.begin(), submit_sm.begin() + 80);

    Bytes first = body;
    first.insert(first.end(), {0x04, 0x24, 0x00, 0xC8}); // message_payload, length 200
    for (int i = 0; i < 200; ++i)
        first.push_back(static_cast<uint8_t>('A' + i % 26));
    set_length(first);
    submit_sm_t rec;
    std::memset(&rec, 0, sizeof rec);
    ASSERT_EQ(tarvex_unpack(SUBMIT_SM, &rec, first.data(), static_cast<int>(first.size())), 0)
        << tarvex_strerror;
    ASSERT_NE(rec.tlv, nullptr);
    ASSERT_EQ(rec.tlv->length, 200);
    destroy_tlv(rec.tlv);

    for (size_t cut : {2u, 3u}) { // after the tag, and one octet into the length
        SCOPED_TRACE("message_payload cut " + std::to_string(cut) + " octets in");
        Bytes second = body;
        second.insert(second.end(), {0x04, 0x24, 0x00, 0xC8});
        second.resize(80 + cut);
        set_length(second);
        std::memset(&rec, 0, sizeof rec);
        EXPECT_EQ(tarvex_unpack(SUBMIT_SM, &rec, second.data(), static_cast<int>(second.size())),
                  TARVEX_ETRUNC);
        // The node made before the failure is linked for the caller to free.
        ASSERT_NE(rec.tlv, nullptr);
        EXPECT_EQ(rec.tlv->length, 0);
        EXPECT_EQ(rec.tlv->next, nullptr);
        char text[8192];
        ASSERT_EQ(tarvex_dumpPdu(SUBMIT_SM, reinterpret_cast<uint8_t *>(text), sizeof text, &rec),
                  0)
            << tarvex_strerror;
        std::string dump(text);
        EXPECT_EQ(dump.find("ABCDEFGHIJ"), std::string::npos) << dump;
        EXPECT_EQ(dump.find("(200)"), std::string::npos) << dump;
        destroy_tlv(rec.tlv);
    }
}

} // namespace testutil

#endif
