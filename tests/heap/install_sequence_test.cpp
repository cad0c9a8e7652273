// One process, one ordering: free before any allocation, two installations,
// the caller's record changed afterwards, incomplete sets refused, first
// allocation, a refused installation, and the library's own allocations. The hooks' state is
// process-wide, so these steps run in this order in one test.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "recording_allocator.h"

using namespace heaptest;

TEST(HeapHooks, InstallSequence)
{
    // A free before any allocation leaves the hooks open.
    tarvex_free(nullptr);

    // Two installations before the first allocation: the second wins. The
    // record is copied: changing it afterwards changes nothing.
    tarvex_set_memory_functions(&set_a);
    tarvex_memory_functions mine = set_b;
    tarvex_set_memory_functions(&mine);
    mine = set_a;
    std::memset(&mine, 0, sizeof mine);

    // No set, or a set with a null function, is refused with a message on
    // standard error; the set in force stays.
    const std::string incomplete =
        "tarvex_set_memory_functions needs all three functions: the set in force stays\n";
    testing::internal::CaptureStderr();
    tarvex_set_memory_functions(nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), incomplete);
    for (int i = 0; i < 3; ++i) {
        tarvex_memory_functions holed = set_a;
        if (i == 0)
            holed.malloc_fun = nullptr;
        if (i == 1)
            holed.realloc_fun = nullptr;
        if (i == 2)
            holed.free_fun = nullptr;
        testing::internal::CaptureStderr();
        tarvex_set_memory_functions(&holed);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), incomplete);
    }

    // tarvex_malloc reaches the installed malloc_fun with the same size and
    // returns its result unchanged; likewise realloc and free.
    void *p = tarvex_malloc(24);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(b_calls.mallocs, 1);
    EXPECT_EQ(b_calls.last_size, 24u);
    EXPECT_EQ(b_calls.last_result, p);
    EXPECT_EQ(a_calls.mallocs, 0);

    void *q = tarvex_realloc(p, 48);
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(b_calls.reallocs, 1);
    EXPECT_EQ(b_calls.last_ptr, p);
    EXPECT_EQ(b_calls.last_size, 48u);
    EXPECT_EQ(b_calls.last_result, q);

    tarvex_free(q);
    EXPECT_EQ(b_calls.frees, 1);
    EXPECT_EQ(b_calls.last_ptr, q);

    // After the first allocation an installation is refused with a message
    // on standard error, and the set in force stays.
    testing::internal::CaptureStderr();
    tarvex_set_memory_functions(&set_a);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), refusal);
    void *r = tarvex_malloc(8);
    EXPECT_EQ(b_calls.mallocs, 2);
    EXPECT_EQ(a_calls.mallocs, 0);
    tarvex_free(r);
    EXPECT_EQ(b_calls.frees, 2);
    EXPECT_EQ(a_calls.frees, 0);
    EXPECT_TRUE(b_calls.live.empty());
}
