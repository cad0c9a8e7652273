// A connection's octets waiting to be written, bounded by a limit. It
// grows as it fills, up to the limit, so that an idle connection holds
// little memory.
#ifndef TARVEX_IO_OUTPUT_BUFFER_H
#define TARVEX_IO_OUTPUT_BUFFER_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

namespace tarvex::io {

class output_buffer {
  public:
    explicit output_buffer(std::size_t limit) : limit_(std::max<std::size_t>(limit, 1)) {}

    std::size_t size() const noexcept { return tail_ - head_; }
    bool empty() const noexcept { return head_ == tail_; }
    bool full() const noexcept { return size() >= limit_; }

    // Where the next octets go: what is free up to the limit. The buffer
    // starts at 4 KiB and grows only when nothing is free at its end, that
    // is when a writer filled what it was given.
    std::span<std::uint8_t> room()
    {
        std::size_t want = limit_ - size();
        if (want == 0)
            return {};
        if (buf_.size() == tail_ && head_ > 0) {
            std::memmove(buf_.data(), buf_.data() + head_, size());
            tail_ -= head_;
            head_ = 0;
        }
        if (buf_.size() == tail_) {
            // Exactly this size: a vector's own growth would pass the limit.
            std::vector<std::uint8_t> bigger(
                std::min(std::max(buf_.size() * 2, initial), limit_));
            if (tail_ > 0)
                std::memcpy(bigger.data(), buf_.data(), tail_);
            buf_.swap(bigger);
        }
        return {buf_.data() + tail_, std::min(want, buf_.size() - tail_)};
    }
    void commit(std::size_t n) noexcept { tail_ += n; }

    std::span<const std::uint8_t> data() const noexcept
    {
        return {buf_.data() + head_, size()};
    }
    void consume(std::size_t n) noexcept
    {
        head_ += n;
        if (head_ == tail_)
            head_ = tail_ = 0;
    }
    // What it holds now (its memory, for the figures).
    std::size_t capacity() const noexcept { return buf_.capacity(); }

  private:
    static constexpr std::size_t initial = 4096;
    std::vector<std::uint8_t> buf_;
    std::size_t head_ = 0, tail_ = 0;
    std::size_t limit_;
};

} // namespace tarvex::io

#endif
