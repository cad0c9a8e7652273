/* The refusal path of tarvex::encode, apart for its test: the record that
 * the quiet pass refused, encoded again by the full pass for its error. */
#ifndef TARVEX_CPP_RECORD_CODEC_H
#define TARVEX_CPP_RECORD_CODEC_H

#include <cstdint>

#include "tarvex/result.hpp"

namespace tarvex::detail {
error encode_refused(std::uint32_t id, void *rec, std::uint8_t *buf, int size);
}

#endif
