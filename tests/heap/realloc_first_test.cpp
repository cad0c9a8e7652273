// One process: a tarvex_realloc alone, on the default allocator, closes the
// hooks; the refused set is never called.
#include <gtest/gtest.h>

#include "recording_allocator.h"

using namespace heaptest;

TEST(HeapHooks, ReallocFirstClosesTheHooks)
{
    void *p = tarvex_realloc(nullptr, 16);
    ASSERT_NE(p, nullptr);

    testing::internal::CaptureStderr();
    tarvex_set_memory_functions(&set_a);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), refusal);

    p = tarvex_realloc(p, 32);
    void *q = tarvex_malloc(8);
    tarvex_free(p);
    tarvex_free(q);
    EXPECT_EQ(a_calls.mallocs + a_calls.reallocs + a_calls.frees, 0);
}
