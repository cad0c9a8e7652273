// A pooling allocator for the library, installed through
// tarvex_set_memory_functions: freed blocks wait on a free list for the next
// allocation of the same size instead of going back to malloc. It shows
// what the allocator hooks give a program that decodes many PDUs: the list
// nodes of a record (a tlv_t is 1040 octets) are otherwise a malloc and a
// free each.
#ifndef TARVEX_BENCH_NODE_POOL_H
#define TARVEX_BENCH_NODE_POOL_H

namespace bench {

// Installs the pool; call before the library first allocates.
void install_node_pool();

} // namespace bench

#endif
