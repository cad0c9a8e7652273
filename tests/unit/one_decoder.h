// The view decoder and the record decoder are one decoder: a check that any
// bytes decode both ways to the same outcome.
#ifndef TARVEX_UNIT_ONE_DECODER_H
#define TARVEX_UNIT_ONE_DECODER_H

#include <cstdint>

#include "record_util.h"

namespace unit {

// Decodes `b` into a record (tarvex_unpack with `want`, or tarvex_unpack2
// when `want` is 0) and into a view (tarvex::decode, of type `want` when it
// is not 0), and expects the same outcome (as gtest failures):
//  - both fail with the same error number and text, each naming its call;
//    except where the record's limit of 1024 octets a TLV value refuses the
//    PDU: the view decodes on, and its record is refused with that error;
//  - or both succeed, the view's dump is the record's dump, and the record
//    converted from the view has the fields of the decoded record; a PDU
//    whose record has no parameter list keeps its parameters in the view,
//    whose dump shows them after the fields and whose record is refused.
void expect_one_decoder(const Bytes &b, uint32_t want = 0);

} // namespace unit

#endif
