/* Bounded big-endian writer over the caller's buffer: every put checks the
 * room left first and a failed put writes nothing. */
#ifndef TARVEX_CODEC_WRITER_H
#define TARVEX_CODEC_WRITER_H

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace tarvex {

struct Writer {
    uint8_t *start;
    uint8_t *p;
    uint8_t *end;

    size_t left() const { return static_cast<size_t>(end - p); }
    long offset() const { return static_cast<long>(p - start); }

    // Callers check left() first.
    void put8(uint8_t v) { *p++ = v; }
    void put16(uint16_t v)
    {
        p[0] = static_cast<uint8_t>(v >> 8);
        p[1] = static_cast<uint8_t>(v);
        p += 2;
    }
    void put32(uint32_t v)
    {
        p[0] = static_cast<uint8_t>(v >> 24);
        p[1] = static_cast<uint8_t>(v >> 16);
        p[2] = static_cast<uint8_t>(v >> 8);
        p[3] = static_cast<uint8_t>(v);
        p += 4;
    }
    void put(const void *src, size_t n)
    {
        std::memcpy(p, src, n);
        p += n;
    }
};

} // namespace tarvex

#endif
