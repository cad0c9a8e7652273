// One process: an allocator that keeps freed blocks and hands the last one
// back first (as a pooling allocator does) is installed; a node the decoder
// gets from it again starts empty all the same.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "reused_node.h"
#include "tarvex_heap.h"

namespace {

struct Pool {
    std::vector<std::pair<void *, size_t>> freed; // last freed last
    std::vector<std::pair<void *, size_t>> live;
    int reused = 0;
    ~Pool()
    {
        for (auto &b : freed)
            std::free(b.first);
        for (auto &b : live)
            std::free(b.first);
    }
} pool;

void *pool_malloc(size_t sz)
{
    for (size_t i = pool.freed.size(); i-- > 0;)
        if (pool.freed[i].second == sz) {
            void *p = pool.freed[i].first;
            pool.freed.erase(pool.freed.begin() + static_cast<long>(i));
            pool.live.emplace_back(p, sz);
            ++pool.reused;
            return p;
        }
    void *p = std::malloc(sz);
    if (p)
        pool.live.emplace_back(p, sz);
    return p;
}

void pool_free(void *p)
{
    for (size_t i = 0; i < pool.live.size(); ++i)
        if (pool.live[i].first == p) {
            pool.freed.push_back(pool.live[i]);
            pool.live.erase(pool.live.begin() + static_cast<long>(i));
            return;
        }
}

void *pool_realloc(void *p, size_t sz)
{
    void *n = pool_malloc(sz);
    if (n && p) {
        for (auto &b : pool.live)
            if (b.first == p)
                std::memcpy(n, p, b.second < sz ? b.second : sz);
        pool_free(p);
    }
    return n;
}

const tarvex_memory_functions pool_set = {pool_malloc, pool_realloc, pool_free};

} // namespace

TEST(HeapHooks, NodeFromAPoolingAllocatorStartsEmpty)
{
    tarvex_set_memory_functions(&pool_set);
    static const auto vectors = testutil::vector_map(TARVEX_VECTORS_DIR "/rt_pdus.txt");
    testutil::expect_reused_tlv_node_is_empty(vectors.at("submit_sm"));
    // The failed decodes' nodes were the block freed before.
    EXPECT_GE(pool.reused, 2);
    EXPECT_TRUE(pool.live.empty());
}
