// The engine's memory: everything it holds comes from the allocator of its
// options, through the few containers of trivially copyable elements that
// session.hpp declares. A
// growth that gets no memory fails and leaves the container as it was, so
// that the call that needed it can refuse cleanly.
#ifndef TARVEX_SESSION_MEMORY_H
#define TARVEX_SESSION_MEMORY_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <span>
#include <type_traits>
#include <utility>

#include "codec_reader.h"
#include "tarvex/session.hpp"

namespace tarvex::session::detail {

// The allocator of the options, or the library's when left empty.
struct memory {
    allocator a;
    void *allocate(std::size_t n) const noexcept;
    void release(void *p, std::size_t n) const noexcept;
};

// The containers of session.hpp: what they take from the allocator.
template <class T> void flat_array<T>::free(const memory &m) noexcept
{
    if (data_)
        m.release(data_, cap_ * sizeof(T));
    data_ = nullptr;
    cap_ = 0;
}

template <class T>
bool flat_array<T>::reserve(const memory &m, std::size_t n, std::size_t keep) noexcept
{
    if (n <= cap_)
        return true;
    std::size_t cap = cap_ ? cap_ : 16;
    while (cap < n)
        cap *= 2;
    T *p = static_cast<T *>(m.allocate(cap * sizeof(T)));
    if (!p)
        return false;
    if (keep)
        std::memcpy(static_cast<void *>(p), data_, keep * sizeof(T));
    if (data_)
        m.release(data_, cap_ * sizeof(T));
    data_ = p;
    cap_ = cap;
    return true;
}

inline void byte_queue::free(const memory &m) noexcept { buf_.free(m); }

inline std::uint8_t *byte_queue::room(const memory &m, std::size_t n) noexcept
{
    if (buf_.capacity() - wr_ < n && rd_ > 0) {
        std::memmove(buf_.data(), buf_.data() + rd_, wr_ - rd_);
        wr_ -= rd_;
        rd_ = 0;
    }
    if (!buf_.reserve(m, wr_ + n, wr_))
        return nullptr;
    return buf_.data() + wr_;
}

// The header's 32-bit fields are read as the codec reads them.
using tarvex::load32;
inline void store32(std::uint8_t *p, std::uint32_t v) noexcept
{
    p[0] = static_cast<std::uint8_t>(v >> 24);
    p[1] = static_cast<std::uint8_t>(v >> 16);
    p[2] = static_cast<std::uint8_t>(v >> 8);
    p[3] = static_cast<std::uint8_t>(v);
}

} // namespace tarvex::session::detail

#endif
