#include "codec_cstr.h"

namespace tarvex {

void copy_long(uint8_t *dst, const uint8_t *src, size_t n) { std::memcpy(dst, src, n); }

} // namespace tarvex
