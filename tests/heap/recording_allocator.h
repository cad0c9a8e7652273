// Allocation functions that record their calls, in two sets (A and B) so
// that a test can tell which set is in force. Each forwards to the system
// allocator unless told to return null.
#ifndef TARVEX_HEAP_RECORDING_ALLOCATOR_H
#define TARVEX_HEAP_RECORDING_ALLOCATOR_H

#include <cstddef>
#include <cstdlib>
#include <set>

#include "tarvex_heap.h"

namespace heaptest {

struct Calls {
    int mallocs = 0;
    int reallocs = 0;
    int frees = 0;
    size_t last_size = 0;
    void *last_ptr = nullptr;    // argument of the last realloc or free
    void *last_result = nullptr; // result of the last malloc or realloc
    int allow = -1;              // allocations left before null; -1: no limit
    std::set<void *> live;       // blocks handed out and not yet freed
};

inline Calls a_calls, b_calls;

template <Calls &c> void *rec_malloc(size_t sz)
{
    ++c.mallocs;
    c.last_size = sz;
    void *p = nullptr;
    if (c.allow != 0) {
        p = std::malloc(sz);
        if (c.allow > 0)
            --c.allow;
    }
    if (p)
        c.live.insert(p);
    c.last_result = p;
    return p;
}

template <Calls &c> void *rec_realloc(void *ptr, size_t sz)
{
    ++c.reallocs;
    c.last_ptr = ptr;
    c.last_size = sz;
    void *p = nullptr;
    if (c.allow != 0) {
        p = std::realloc(ptr, sz);
        if (c.allow > 0)
            --c.allow;
    }
    if (p) {
        c.live.erase(ptr);
        c.live.insert(p);
    }
    c.last_result = p;
    return p;
}

template <Calls &c> void rec_free(void *ptr)
{
    ++c.frees;
    c.last_ptr = ptr;
    c.live.erase(ptr);
    std::free(ptr);
}

inline const tarvex_memory_functions set_a = {rec_malloc<a_calls>, rec_realloc<a_calls>,
                                              rec_free<a_calls>};
inline const tarvex_memory_functions set_b = {rec_malloc<b_calls>, rec_realloc<b_calls>,
                                              rec_free<b_calls>};

inline const char refusal[] =
    "tarvex_set_memory_functions must be called before first use of tarvex_malloc\n";

} // namespace heaptest

#endif
