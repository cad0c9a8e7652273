/* Bounded big-endian writer over the caller's buffer. Every store checks the
 * room left itself and, when it is not there, fails without moving and
 * writes nothing past the room, so that no caller can forget a check. */
#ifndef TARVEX_CODEC_WRITER_H
#define TARVEX_CODEC_WRITER_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "codec_cstr.h"

namespace tarvex {

struct Writer {
    uint8_t *start;
    uint8_t *p;
    uint8_t *end;

    size_t left() const { return static_cast<size_t>(end - p); }
    long offset() const { return static_cast<long>(p - start); }
    long size() const { return static_cast<long>(end - start); }

    // Stores an integer where the caller has checked the room. The octets
    // go through a local pointer: an octet store may alias `p` itself, so
    // the compiler would reload it after each one and could not merge the
    // stores into one.
    [[gnu::always_inline]] void place(uint8_t v) { *p++ = v; }
    [[gnu::always_inline]] void place(uint16_t v)
    {
        uint8_t *q = p;
        q[0] = static_cast<uint8_t>(v >> 8);
        q[1] = static_cast<uint8_t>(v);
        p = q + 2;
    }
    [[gnu::always_inline]] void place(uint32_t v)
    {
        uint8_t *q = p;
        q[0] = static_cast<uint8_t>(v >> 24);
        q[1] = static_cast<uint8_t>(v >> 16);
        q[2] = static_cast<uint8_t>(v >> 8);
        q[3] = static_cast<uint8_t>(v);
        p = q + 4;
    }
    // The big-endian integer of the type of `v`, when there is room.
    template <class T> [[gnu::always_inline]] bool put_be(T v)
    {
        if (sizeof v > left()) [[unlikely]]
            return false;
        place(v);
        return true;
    }
    [[gnu::always_inline]] bool put8(uint8_t v) { return put_be(v); }
    [[gnu::always_inline]] bool put16(uint16_t v) { return put_be(v); }
    [[gnu::always_inline]] bool put32(uint32_t v) { return put_be(v); }
    [[gnu::always_inline]] bool put(const void *src, size_t n)
    {
        if (n > left()) [[unlikely]]
            return false;
        copy_octets(p, static_cast<const uint8_t *>(src), n);
        p += n;
        return true;
    }
    // Copies the C-Octet String at `src` (a field of `width` octets) and its
    // NUL. Returns the octets written, or 0, having written nothing past the
    // room left, when no NUL stands within the width or the room.
    [[gnu::always_inline]] size_t cstr(const uint8_t *src, size_t width)
    {
        size_t n = copy_cstr(p, src, width < left() ? width : left());
        p += n;
        return n;
    }
};

} // namespace tarvex

#endif
