#include "codec_nodes.h"

#ifdef TARVEX_NODE_POISON
#include <sanitizer/asan_interface.h>
#else
#define ASAN_POISON_MEMORY_REGION(p, n) ((void)(p), (void)(n))
#define ASAN_UNPOISON_MEMORY_REGION(p, n) ((void)(p), (void)(n))
#endif

namespace tarvex {

// Trivially destructible, so that it needs no per-thread initializer; the
// Closer below empties it when the thread ends. Under AddressSanitizer a
// shelved node is poisoned, so that a use after destroy is still seen.
constinit thread_local Shelves shelves{};

namespace {

size_t node_size(int kind)
{
    static const size_t sizes[node_kinds] = {sizeof(tlv_t), sizeof(dad_t), sizeof(udad_t)};
    return sizes[kind];
}

struct Closer {
    bool armed = false;
    ~Closer()
    {
        shelves.closed = true;
        for (int k = 0; k < node_kinds; ++k)
            while (shelves.count[k] > 0) {
                void *n = shelves.node[k][--shelves.count[k]];
                ASAN_UNPOISON_MEMORY_REGION(n, node_size(k));
                tarvex_free(n);
            }
    }
};
thread_local Closer closer;

} // namespace

void *take_node_slow(NodeKind kind, size_t size)
{
    int k = static_cast<int>(kind);
    if (shelves.count[k] > 0) {
        void *n = shelves.node[k][--shelves.count[k]];
        ASAN_UNPOISON_MEMORY_REGION(n, size);
        return n;
    }
    return tarvex_malloc(size);
}

void give_node_slow(NodeKind kind, void *node, size_t size)
{
    int k = static_cast<int>(kind);
    if (node && shelves.count[k] < shelf_size && !shelves.closed &&
        default_allocator_in_force()) {
        if (!shelves.closer_set) {
            closer.armed = true; // the first use registers its destructor
            shelves.closer_set = true;
        }
        ASAN_POISON_MEMORY_REGION(node, size);
        shelves.node[k][shelves.count[k]++] = node;
        return;
    }
    tarvex_free(node);
}

} // namespace tarvex
