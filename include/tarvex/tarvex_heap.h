/* libtarvex: the replaceable allocator behind every allocation of the
 * library. Install a set before the library first allocates; after that the
 * set in force stays for the life of the process. */
#ifndef TARVEX_HEAP_H
#define TARVEX_HEAP_H

#include <stddef.h>

#include "tarvex_export.h"

TARVEX_BEGIN_DECLS

struct tarvex_memory_functions {
    void *(*malloc_fun)(size_t);
    void *(*realloc_fun)(void *, size_t);
    void (*free_fun)(void *);
};

/* Installs a copy of `*mf`. Refused, with a message on standard error and
 * the set in force kept, after the library's first allocation, and for a
 * null `mf` or a set with a null function. The set and its in-use mark are
 * process-wide: install before any thread calls the library. Installing
 * while another thread allocates is undefined. */
TARVEX_EXTERN void tarvex_set_memory_functions(
    const struct tarvex_memory_functions *mf);
/* Forward to the installed set, from any thread; the first call of
 * tarvex_malloc or tarvex_realloc marks the set as in use for good. */
TARVEX_EXTERN void *tarvex_malloc(size_t sz);
TARVEX_EXTERN void *tarvex_realloc(void *ptr, size_t sz);
TARVEX_EXTERN void tarvex_free(void *ptr);

TARVEX_END_DECLS

#endif
