// The engine's memory: everything it holds comes from the allocator of its
// options, through these few containers of trivially copyable elements. A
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

#include "tarvex/session.hpp"

namespace tarvex::session::detail {

// The allocator of the options, or the library's when left empty.
struct memory {
    allocator a;
    void *allocate(std::size_t n) const noexcept;
    void release(void *p, std::size_t n) const noexcept;
};

// A growable array of trivially copyable elements.
template <class T> class flat_array {
    static_assert(std::is_trivially_copyable_v<T>);

  public:
    flat_array() = default;
    flat_array(const flat_array &) = delete;
    flat_array &operator=(const flat_array &) = delete;

    void free(const memory &m) noexcept
    {
        if (data_)
            m.release(data_, cap_ * sizeof(T));
        data_ = nullptr;
        cap_ = 0;
    }
    // Room for at least `n` elements, the first `keep` kept; false, and
    // nothing changed, when no memory comes.
    bool reserve(const memory &m, std::size_t n, std::size_t keep) noexcept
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
    void swap(flat_array &other) noexcept
    {
        std::swap(data_, other.data_);
        std::swap(cap_, other.cap_);
    }
    T *data() const noexcept { return data_; }
    std::size_t capacity() const noexcept { return cap_; }
    T &operator[](std::size_t i) const noexcept { return data_[i]; }

  private:
    T *data_ = nullptr;
    std::size_t cap_ = 0;
};

// Octets written at the end and taken from the front: the output.
class byte_queue {
  public:
    void free(const memory &m) noexcept { buf_.free(m); }
    std::span<const std::uint8_t> pending() const noexcept
    {
        return {buf_.data() + rd_, wr_ - rd_};
    }
    bool empty() const noexcept { return rd_ == wr_; }
    void take(std::size_t n) noexcept
    {
        if (n < wr_ - rd_)
            rd_ += n;
        else
            rd_ = wr_ = 0;
    }
    void clear() noexcept { rd_ = wr_ = 0; }
    // At least `n` free octets at the end (moving what is pending to the
    // front first when that makes the room); null when no memory comes.
    std::uint8_t *room(const memory &m, std::size_t n) noexcept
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
    std::size_t free_room() const noexcept { return buf_.capacity() - wr_; }
    std::uint8_t *end() const noexcept { return buf_.data() + wr_; }
    // Counts `n` octets written at end().
    void commit(std::size_t n) noexcept { wr_ += n; }

  private:
    flat_array<std::uint8_t> buf_;
    std::size_t rd_ = 0;
    std::size_t wr_ = 0;
};

inline std::uint32_t load32(const std::uint8_t *p) noexcept
{
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 |
           p[3];
}
inline void store32(std::uint8_t *p, std::uint32_t v) noexcept
{
    p[0] = static_cast<std::uint8_t>(v >> 24);
    p[1] = static_cast<std::uint8_t>(v >> 16);
    p[2] = static_cast<std::uint8_t>(v >> 8);
    p[3] = static_cast<std::uint8_t>(v);
}

} // namespace tarvex::session::detail

#endif
