#include "node_pool.h"

#include <cstdlib>
#include <cstring>

#include "tarvex_heap.h"

namespace bench {
namespace {

// Each block carries its size in a header, so that a free knows its list.
struct alignas(16) Header {
    size_t size;
    Header *next_free;
};

constexpr int classes = 4;
struct SizeClass {
    size_t size = 0;
    Header *free = nullptr;
};
SizeClass pool[classes];

SizeClass *class_of(size_t size)
{
    for (SizeClass &c : pool)
        if (c.size == size || c.size == 0) {
            c.size = size;
            return &c;
        }
    return nullptr;
}

void *pool_malloc(size_t size)
{
    SizeClass *c = class_of(size);
    Header *h = c ? c->free : nullptr;
    if (h)
        c->free = h->next_free;
    else if (!(h = static_cast<Header *>(std::malloc(sizeof(Header) + size))))
        return nullptr;
    h->size = size;
    return h + 1;
}

void pool_free(void *p)
{
    if (!p)
        return;
    Header *h = static_cast<Header *>(p) - 1;
    SizeClass *c = class_of(h->size);
    if (!c) {
        std::free(h);
        return;
    }
    h->next_free = c->free;
    c->free = h;
}

void *pool_realloc(void *p, size_t size)
{
    void *q = pool_malloc(size);
    if (q && p) {
        size_t old = (static_cast<Header *>(p) - 1)->size;
        std::memcpy(q, p, old < size ? old : size);
        pool_free(p);
    }
    return q;
}

} // namespace

void install_node_pool()
{
    const tarvex_memory_functions mf = {pool_malloc, pool_realloc, pool_free};
    tarvex_set_memory_functions(&mf);
}

} // namespace bench
