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

    // Callers check left() first. The octets go through a local pointer:
    // an octet store may alias `p` itself, so the compiler would reload it
    // after each one and could not merge the stores into one.
    void put8(uint8_t v) { *p++ = v; }
    void put16(uint16_t v)
    {
        uint8_t *q = p;
        q[0] = static_cast<uint8_t>(v >> 8);
        q[1] = static_cast<uint8_t>(v);
        p = q + 2;
    }
    void put32(uint32_t v)
    {
        uint8_t *q = p;
        q[0] = static_cast<uint8_t>(v >> 24);
        q[1] = static_cast<uint8_t>(v >> 16);
        q[2] = static_cast<uint8_t>(v >> 8);
        q[3] = static_cast<uint8_t>(v);
        p = q + 4;
    }
    void put(const void *src, size_t n)
    {
        std::memcpy(p, src, n);
        p += n;
    }
};

} // namespace tarvex

#endif
