#include "alloc_count.h"

#include <cstdlib>
#include <new>

namespace {
thread_local std::uint64_t count = 0;
}

extern "C" {
void *__real_malloc(size_t);
void *__real_calloc(size_t, size_t);
void *__real_realloc(void *, size_t);
void *__wrap_malloc(size_t n)
{
    ++count;
    return __real_malloc(n);
}
void *__wrap_calloc(size_t n, size_t size)
{
    ++count;
    return __real_calloc(n, size);
}
void *__wrap_realloc(void *p, size_t n)
{
    ++count;
    return __real_realloc(p, n);
}
}

void *operator new(size_t n)
{
    ++count;
    if (void *p = __real_malloc(n ? n : 1))
        return p;
    std::abort();
}
void *operator new[](size_t n) { return operator new(n); }
void operator delete(void *p) noexcept { std::free(p); }
void operator delete[](void *p) noexcept { std::free(p); }
void operator delete(void *p, size_t) noexcept { std::free(p); }
void operator delete[](void *p, size_t) noexcept { std::free(p); }

namespace bench {
std::uint64_t allocations() { return count; }
} // namespace bench
