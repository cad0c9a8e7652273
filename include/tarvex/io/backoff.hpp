// The delays between a client's reconnect attempts (reconnect_options): a
// plain calculation, with the random draw passed in, so that it can be
// tested without a clock or a socket.
#ifndef TARVEX_IO_BACKOFF_HPP
#define TARVEX_IO_BACKOFF_HPP

#include <chrono>

#include "tarvex/io/options.hpp"
#include "tarvex/tarvex_export.h"

namespace tarvex::io {

class backoff {
  public:
    explicit backoff(const reconnect_options &options) : options_(options) {}

    // The delay before the next attempt; `draw` is uniform in [0, 1).
    // already_bound: the last session was refused because the account is
    // bound already.
    TARVEX_EXTERN std::chrono::milliseconds next(double draw, bool already_bound = false);
    // A link was in use: the next delay is the first one again.
    void reset() noexcept { attempts_ = 0; }
    // Attempts since the last reset; with max_attempts reached, give up.
    unsigned attempts() const noexcept { return attempts_; }
    bool exhausted() const noexcept
    {
        return options_.max_attempts != 0 && attempts_ >= options_.max_attempts;
    }

  private:
    reconnect_options options_;
    unsigned attempts_ = 0;
};

} // namespace tarvex::io

#endif
