/* Bounded big-endian reader over untrusted bytes: callers ask left() before
 * every fetch, written as `n > left()` so that no bound can overflow. */
#ifndef TARVEX_CODEC_READER_H
#define TARVEX_CODEC_READER_H

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace tarvex {

inline uint32_t load32(const uint8_t *p)
{
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
           static_cast<uint32_t>(p[2]) << 8 | p[3];
}

struct Reader {
    const uint8_t *start;
    const uint8_t *p;
    const uint8_t *end;

    size_t left() const { return static_cast<size_t>(end - p); }
    long offset() const { return static_cast<long>(p - start); }

    uint8_t get8() { return *p++; }
    uint16_t get16()
    {
        uint16_t v = static_cast<uint16_t>(p[0] << 8 | p[1]);
        p += 2;
        return v;
    }
    uint32_t get32()
    {
        uint32_t v = load32(p);
        p += 4;
        return v;
    }
    void get(void *dst, size_t n)
    {
        std::memcpy(dst, p, n);
        p += n;
    }
};

} // namespace tarvex

#endif
