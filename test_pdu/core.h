// The round-trip driver shared by the 27 <pdu>_rt programs; rt_fill.h has
// the helpers with which their mains clear and fill the source record.
#ifndef TARVEX_TEST_PDU_CORE_H
#define TARVEX_TEST_PDU_CORE_H

#include <cstdint>

#include "rt_fill.h"

// Encodes `src` (a record of type `id`), prints it, prints the encoded bytes
// as a hex dump, decodes them into `dst` and prints that. Returns 0 when all
// five library calls succeed, -1 after the first failure, whose "Error in"
// lines are then the last output.
int doTest(uint32_t id, void *dst, void *src);

#endif
