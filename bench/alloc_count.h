// Counts the allocations of the calling thread: every malloc, calloc and
// realloc of the benchmark and of the library linked into it (the link
// wraps them, see CMakeLists.txt) and every operator new.
#ifndef TARVEX_BENCH_ALLOC_COUNT_H
#define TARVEX_BENCH_ALLOC_COUNT_H

#include <cstdint>

namespace bench {

// Allocations made by this thread so far.
std::uint64_t allocations();

} // namespace bench

#endif
