// Argument checks and buffers that the C calls of the text helpers share.
#ifndef TARVEX_TEXT_TEXT_C_API_H
#define TARVEX_TEXT_TEXT_C_API_H

#include <cstddef>
#include <cstdint>

#include "codec_status.h"
#include "tarvex_heap.h"
#include "tarvex_text.h"

namespace tarvex::text::detail {

// A block from the library's allocator, freed when it goes.
class scratch {
  public:
    explicit scratch(std::size_t n) : p_(static_cast<std::uint8_t *>(tarvex_malloc(n ? n : 1))) {}
    ~scratch() { tarvex_free(p_); }
    scratch(const scratch &) = delete;
    scratch &operator=(const scratch &) = delete;
    std::uint8_t *get() const { return p_; }

  private:
    std::uint8_t *p_;
};

// The input and output of a C conversion: a null pointer with a length or
// size, or no output length, is the caller's fault (TARVEX_EARG). Inputs
// so long that a worst-case output size would overflow are refused too.
// Returns 0, or the error recorded.
inline int conversion_args_check(Status &st, const char *call, const void *in, std::size_t len,
                                  const void *out, std::size_t size, const std::size_t *out_len)
{
    if ((!in && len) || (!out && size) || !out_len)
        return fail_call(st, call, TARVEX_EARG, "null input, output or output length");
    if (len > SIZE_MAX / 4)
        return fail_call(st, call, TARVEX_EARG, "an input of %zu octets is too long", len);
    return 0;
}

} // namespace tarvex::text::detail

#endif
