#include "tarvex/io/backoff.hpp"

#include <algorithm>
#include <cmath>

namespace tarvex::io {

std::chrono::milliseconds backoff::next(double draw, bool already_bound)
{
    double first = static_cast<double>(std::max<std::int64_t>(options_.first.count(), 0));
    double cap = static_cast<double>(std::max<std::int64_t>(options_.cap.count(), 0));
    double factor = std::max(options_.factor, 1.0);
    // The power stops growing once it passed the cap, so that it never
    // overflows however many attempts there were.
    double delay = first;
    for (unsigned i = 0; i < attempts_ && delay < cap; ++i)
        delay *= factor;
    delay = std::min(delay, cap);
    double jitter = std::clamp(options_.jitter, 0.0, 1.0);
    delay -= delay * jitter * std::clamp(draw, 0.0, 1.0);
    if (already_bound)
        delay = std::max(delay, static_cast<double>(options_.already_bound.count()));
    ++attempts_;
    return std::chrono::milliseconds(static_cast<std::int64_t>(std::llround(delay)));
}

} // namespace tarvex::io
