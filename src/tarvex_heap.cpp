/* The replaceable allocator: three forwarding calls and the set they
 * forward to, which can be replaced until the first allocation. */
#include "tarvex_heap.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "codec_nodes.h"

namespace {

void *tarvex_libc_malloc(size_t sz) { return std::malloc(sz); }
void *tarvex_libc_realloc(void *ptr, size_t sz) { return std::realloc(ptr, sz); }
void tarvex_libc_free(void *ptr) { std::free(ptr); }

tarvex_memory_functions tarvex_allocator = {tarvex_libc_malloc, tarvex_libc_realloc,
                                            tarvex_libc_free};
// Set at the first allocation, from any thread, and never cleared. Each
// allocation only reads it once it is set, so that threads that allocate
// at once do not fight over its cache line.
std::atomic<bool> allocator_used{false};

void mark_used()
{
    if (!allocator_used.load(std::memory_order_relaxed))
        allocator_used.store(true, std::memory_order_relaxed);
}

} // namespace

bool tarvex::default_allocator_in_force()
{
    return tarvex_allocator.malloc_fun == tarvex_libc_malloc &&
           tarvex_allocator.free_fun == tarvex_libc_free;
}

extern "C" {

void tarvex_set_memory_functions(const struct tarvex_memory_functions *mf)
{
    if (allocator_used.load(std::memory_order_relaxed)) {
        std::fprintf(stderr, "%s must be called before first use of tarvex_malloc\n",
                     "tarvex_set_memory_functions");
        return;
    }
    if (!mf || !mf->malloc_fun || !mf->realloc_fun || !mf->free_fun) {
        std::fprintf(stderr, "%s needs all three functions: the set in force stays\n",
                     "tarvex_set_memory_functions");
        return;
    }
    tarvex_allocator = *mf;
}

void *tarvex_malloc(size_t sz)
{
    mark_used();
    return tarvex_allocator.malloc_fun(sz);
}

void *tarvex_realloc(void *ptr, size_t sz)
{
    mark_used();
    return tarvex_allocator.realloc_fun(ptr, sz);
}

void tarvex_free(void *ptr) { tarvex_allocator.free_fun(ptr); }

} // extern "C"
