// The two loops that every conversion of the charset module runs: UTF-8 to
// a character set, and a character set to UTF-8. Each set gives the step
// that reads or writes one character, and a fast step that converts a run
// at once where it can; the loops do the bounds, the faults and the
// replacement, once.
#ifndef TARVEX_CHARSET_LOOP_H
#define TARVEX_CHARSET_LOOP_H

#include <cstddef>
#include <cstdint>

#include "charset.h"
#include "charset_block.h"
#include "charset_utf8.h"

namespace tarvex::charset {

// What a fast step did: octets read and written, none when it could not.
struct run {
    std::size_t read = 0, written = 0;
};

// put(c, w) returns the octets of c's form written at output offset w, 0
// when they do not fit, or no_form when the set has none.
constexpr std::ptrdiff_t no_form = -1;

template <class Fast, class Put>
outcome from_utf8_loop(const std::uint8_t *in, std::size_t n, bool replace, char32_t replacement,
                       Fast fast, Put put)
{
    outcome o;
    std::size_t i = 0, w = 0;
    while (i < n) {
        run r = fast(i, w);
        if (r.read) {
            i += r.read;
            w += r.written;
            continue;
        }
        char32_t c;
        std::size_t len = utf8_next(in, n, i, c);
        if (len == 0) {
            o.f = fault::bad_utf8;
            break;
        }
        std::ptrdiff_t k = put(c, w);
        if (k == no_form) {
            if (!replace) {
                o.f = fault::unmapped;
                o.ch = c;
                break;
            }
            k = put(replacement, w);
        }
        if (k <= 0) {
            o.f = fault::no_room;
            break;
        }
        w += static_cast<std::size_t>(k);
        i += len;
    }
    o.read = i;
    o.written = w;
    return o;
}

// next(i, c) reads the code at input offset i into c and returns its
// octets; c is `bad` for a code the set does not define (replaced by
// U+FFFD with `replace`).
constexpr char32_t bad = 0xFFFFFFFF;

template <class Fast, class Next>
outcome to_utf8_loop(std::size_t n, char *out, std::size_t cap, bool replace, Fast fast, Next next)
{
    outcome o;
    std::size_t i = 0, w = 0;
    while (i < n) {
        run r = fast(i, w);
        if (r.read) {
            i += r.read;
            w += r.written;
            continue;
        }
        char32_t c;
        std::size_t used = next(i, c);
        if (c == bad) {
            if (!replace) {
                o.f = fault::bad_code;
                break;
            }
            c = utf8_replacement;
        }
        if (cap - w < utf8_length(c)) {
            o.f = fault::no_room;
            break;
        }
        w += utf8_put(c, out + w);
        i += used;
    }
    o.read = i;
    o.written = w;
    return o;
}

// A fast step for sets without one.
constexpr auto no_run = [](std::size_t, std::size_t) { return run{}; };

// The fast step to UTF-8 of a set whose octets that ASCII shares with
// GSM 03.38 are those characters (GSM 03.38, IA5, Latin-1): copied as they are.
inline auto shared_to_utf8(const std::uint8_t *in, std::size_t n, char *out, std::size_t cap)
{
    return [=](std::size_t i, std::size_t w) {
        std::size_t k = copy_shared_run(in + i, n - i, reinterpret_cast<std::uint8_t *>(out) + w,
                                        cap - w);
        return run{k, k};
    };
}

} // namespace tarvex::charset

#endif
