/* Allocation of list nodes, for the list operations and the decoder: every
 * node comes from new_node and goes back through free_node.
 *
 * While the default allocator is in force, each thread keeps a few freed
 * nodes of each type for its next ones: a tlv_t (1040 octets) is just above
 * what glibc serves from its own per-thread cache, and a decode that frees
 * and makes two of them would otherwise spend most of its time in malloc and
 * free. With an installed allocator every node goes to it and back at once. */
#ifndef TARVEX_CODEC_NODES_H
#define TARVEX_CODEC_NODES_H

#include <cstddef>

#include "tarvex_heap.h"
#include "tarvex_structs.h"

namespace tarvex {

// True while the allocator is the library's default (no set installed).
bool default_allocator_in_force();

enum class NodeKind { tlv, dad, udad };
inline constexpr NodeKind kind_of(const tlv_t *) { return NodeKind::tlv; }
inline constexpr NodeKind kind_of(const dad_t *) { return NodeKind::dad; }
inline constexpr NodeKind kind_of(const udad_t *) { return NodeKind::udad; }

// Nodes kept per type and thread: enough for the lists of a PDU or two
// (8 tlv_t are 8 kB), little enough to leave the rest to malloc.
constexpr int shelf_size = 8;
constexpr int node_kinds = 3;

// The freed nodes of this thread. Only nodes of the default allocator are
// ever shelved, and once the library has allocated no other set can be
// installed, so a shelved node is always one that malloc gave.
struct Shelves {
    void *node[node_kinds][shelf_size];
    int count[node_kinds];
    bool closer_set; // the clean-up at the end of this thread is registered
    bool closed;     // the thread is ending: no more shelving
};
extern constinit thread_local Shelves shelves;

// The slow paths: shelving for the first time or into a full shelf, and
// AddressSanitizer's poisoning of shelved nodes.
void *take_node_slow(NodeKind kind, size_t size);
void give_node_slow(NodeKind kind, void *node, size_t size);

#if defined(__SANITIZE_ADDRESS__)
#define TARVEX_NODE_POISON 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TARVEX_NODE_POISON 1
#endif
#endif

[[gnu::always_inline]] inline void *take_node(NodeKind kind, size_t size)
{
#ifndef TARVEX_NODE_POISON
    int k = static_cast<int>(kind);
    if (shelves.count[k] > 0) [[likely]]
        return shelves.node[k][--shelves.count[k]];
#endif
    return take_node_slow(kind, size);
}

[[gnu::always_inline]] inline void give_node(NodeKind kind, void *node, size_t size)
{
#ifndef TARVEX_NODE_POISON
    int k = static_cast<int>(kind);
    if (node && shelves.closer_set && shelves.count[k] < shelf_size && !shelves.closed)
        [[likely]] {
        shelves.node[k][shelves.count[k]++] = node;
        return;
    }
#endif
    give_node_slow(kind, node, size);
}

// An uninitialized node, or null when the allocator has no memory.
template <class Node> Node *new_node()
{
    return static_cast<Node *>(take_node(kind_of(static_cast<Node *>(nullptr)), sizeof(Node)));
}

template <class Node> void free_node(Node *n) { give_node(kind_of(n), n, sizeof(Node)); }

// Frees a whole list; null is an empty one.
template <class Node> void destroy_list(Node *head)
{
    while (head) {
        Node *next = head->next;
        free_node(head);
        head = next;
    }
}

} // namespace tarvex

#endif
