/* The replaceable allocator: three forwarding calls and the set they
 * forward to, which can be replaced until the first allocation. */
#include "tarvex_heap.h"

#include <cstdio>
#include <cstdlib>

namespace {

void *tarvex_libc_malloc(size_t sz) { return std::malloc(sz); }
void *tarvex_libc_realloc(void *ptr, size_t sz) { return std::realloc(ptr, sz); }
void tarvex_libc_free(void *ptr) { std::free(ptr); }

tarvex_memory_functions tarvex_allocator = {tarvex_libc_malloc, tarvex_libc_realloc,
                                            tarvex_libc_free};
bool allocator_used = false;

} // namespace

extern "C" {

void tarvex_set_memory_functions(const struct tarvex_memory_functions *mf)
{
    if (allocator_used) {
        std::fprintf(stderr, "%s must be called before first use of tarvex_malloc\n",
                     "tarvex_set_memory_functions");
        return;
    }
    tarvex_allocator = *mf;
}

void *tarvex_malloc(size_t sz)
{
    allocator_used = true;
    return tarvex_allocator.malloc_fun(sz);
}

void *tarvex_realloc(void *ptr, size_t sz)
{
    allocator_used = true;
    return tarvex_allocator.realloc_fun(ptr, sz);
}

void tarvex_free(void *ptr) { tarvex_allocator.free_fun(ptr); }

} // extern "C"
