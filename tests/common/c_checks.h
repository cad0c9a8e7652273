/* The checks of the C tests and allocation functions that count the blocks
 * in use, to install with tarvex_set_memory_functions. One test program
 * includes it once. CHECK prints the failed condition with the library's
 * last error and counts it; the program ends with `return c_checks_end();`. */
#ifndef TARVEX_TEST_C_CHECKS_H
#define TARVEX_TEST_C_CHECKS_H

#include <stdio.h>
#include <stdlib.h>

#include "tarvex_structs.h"

static int failures;
static int live_blocks;

#define CHECK(cond)                                                           \
    do {                                                                      \
        if (!(cond)) {                                                        \
            printf("%s:%d: check failed: %s (%d: %s)\n", __FILE__, __LINE__,  \
                   #cond, tarvex_errno, tarvex_strerror);                     \
            ++failures;                                                       \
        }                                                                     \
    } while (0)

static void *count_malloc(size_t sz)
{
    void *p = malloc(sz);
    if (p)
        ++live_blocks;
    return p;
}

static void *count_realloc(void *p, size_t sz)
{
    void *q = realloc(p, sz);
    if (q && !p)
        ++live_blocks;
    return q;
}

static void count_free(void *p)
{
    if (p)
        --live_blocks;
    free(p);
}

static int c_checks_end(void)
{
    if (failures)
        printf("%d check(s) failed\n", failures);
    return failures ? 1 : 0;
}

#endif
