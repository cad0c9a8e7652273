// One process: a recording set that can run out of memory is installed;
// a failed first allocation still closes the hooks, and every node that the
// list operations and decoding create comes from the set and goes back to it.
#include <gtest/gtest.h>

#include "recording_allocator.h"
#include "tarvex_params.h"
#include "tarvex_structs.h"
#include "vectors.h"

using namespace heaptest;

namespace {

const testutil::Bytes &vector_of(const char *name)
{
    static const auto m = testutil::vector_map(TARVEX_VECTORS_DIR "/rt_pdus.txt");
    return m.at(name);
}

} // namespace

TEST(HeapHooks, LibraryAllocatesThroughTheInstalledSet)
{
    tarvex_set_memory_functions(&set_a);

    // A null from malloc_fun is handed back unchanged and still closes the hooks.
    a_calls.allow = 0;
    EXPECT_EQ(tarvex_malloc(40), nullptr);
    EXPECT_EQ(a_calls.mallocs, 1);
    EXPECT_EQ(a_calls.last_size, 40u);
    testing::internal::CaptureStderr();
    tarvex_set_memory_functions(&set_b);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), refusal);

    // Out of memory, build reports it and leaves the list as it was.
    tlv_t node{};
    node.tag = 0x0204;
    node.length = 2;
    tlv_t *list = nullptr;
    EXPECT_EQ(build_tlv(&list, &node), TARVEX_ENOMEM);
    EXPECT_EQ(list, nullptr);

    // build and destroy go through the set, one node a call.
    a_calls.allow = -1;
    a_calls.mallocs = 0;
    ASSERT_EQ(build_tlv(&list, &node), 0);
    ASSERT_EQ(build_tlv(&list, &node), 0);
    EXPECT_EQ(a_calls.mallocs, 2);
    EXPECT_EQ(a_calls.last_size, sizeof(tlv_t));
    EXPECT_EQ(a_calls.live.size(), 2u);
    destroy_tlv(list);
    EXPECT_TRUE(a_calls.live.empty());

    // Decoding a submit_multi takes its 3 destinations and 2 TLVs from the set.
    const testutil::Bytes &multi = vector_of("submit_multi");
    submit_multi_t rec{};
    a_calls.mallocs = 0;
    ASSERT_EQ(tarvex_unpack(SUBMIT_MULTI, &rec, multi.data(), static_cast<int>(multi.size())), 0);
    EXPECT_EQ(a_calls.mallocs, 5);
    EXPECT_EQ(a_calls.live.size(), 5u);
    destroy_dad(rec.dest_addr_def);
    destroy_tlv(rec.tlv);
    EXPECT_TRUE(a_calls.live.empty());

    // Memory running out in the middle of a decode: TARVEX_ENOMEM, and the
    // nodes obtained so far are linked into the record for the caller to free.
    submit_multi_t part{};
    a_calls.allow = 2;
    EXPECT_EQ(tarvex_unpack(SUBMIT_MULTI, &part, multi.data(), static_cast<int>(multi.size())),
              TARVEX_ENOMEM);
    EXPECT_EQ(tarvex_errno, TARVEX_ENOMEM);
    EXPECT_STRNE(tarvex_strerror, "");
    int n = 0;
    for (dad_t *d = part.dest_addr_def; d; d = d->next)
        ++n;
    EXPECT_EQ(n, 2);
    EXPECT_EQ(a_calls.live.size(), 2u);
    destroy_dad(part.dest_addr_def);
    destroy_tlv(part.tlv);
    EXPECT_TRUE(a_calls.live.empty());
    EXPECT_EQ(b_calls.mallocs + b_calls.reallocs + b_calls.frees, 0);
}
