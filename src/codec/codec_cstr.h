/* C-Octet String copy shared by the encoder and the decoder. */
#ifndef TARVEX_CODEC_CSTR_H
#define TARVEX_CODEC_CSTR_H

#include <cstddef>
#include <cstdint>

namespace tarvex {

// Copies the string at `src` and its NUL to `dst`, looking at no more than
// `span` octets of either. Returns the octets copied, NUL included, or 0
// when no NUL stands within `span`. The fields are short (at most 65
// octets), where one pass beats a search followed by a copy.
[[gnu::always_inline]] inline size_t copy_cstr(uint8_t *dst, const uint8_t *src, size_t span)
{
    for (size_t i = 0; i < span; ++i) {
        uint8_t c = src[i];
        dst[i] = c;
        if (c == 0)
            return i + 1;
    }
    return 0;
}

} // namespace tarvex

#endif
