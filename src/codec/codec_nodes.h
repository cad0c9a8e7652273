/* Allocation of list nodes, for the list operations and the decoder: every
 * node comes from new_node and goes back through free_node. */
#ifndef TARVEX_CODEC_NODES_H
#define TARVEX_CODEC_NODES_H

#include "tarvex_heap.h"
#include "tarvex_structs.h"

namespace tarvex {

// An uninitialized node, or null when the allocator has no memory.
template <class Node> Node *new_node() { return static_cast<Node *>(tarvex_malloc(sizeof(Node))); }

template <class Node> void free_node(Node *n) { tarvex_free(n); }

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
