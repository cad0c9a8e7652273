// A small random sequence with a seed (splitmix64), the same on every
// platform and library, so that a run with the same seed and the same
// requests repeats exactly.
#ifndef TARVEX_SMSC_SEEDED_RANDOM_HPP
#define TARVEX_SMSC_SEEDED_RANDOM_HPP

#include <cstdint>

#include "smpp_time.hpp"

namespace tarvex::smsc {

constexpr std::uint64_t mix64(std::uint64_t z)
{
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    return z ^ (z >> 31);
}

class seeded_random {
  public:
    explicit seeded_random(std::uint64_t seed) : state_(seed) {}

    std::uint64_t next() { return mix64(state_ += 0x9E3779B97F4A7C15u); }

    // Whether a draw falls within `percent` (0 to 100) of all draws.
    bool chance(double percent)
    {
        if (percent >= 100)
            return true;
        if (percent <= 0)
            return false;
        return static_cast<double>(next() >> 11) * 0x1.0p-53 * 100 < percent;
    }
    // A number in [0, 100).
    double percent() { return static_cast<double>(next() >> 11) * 0x1.0p-53 * 100; }

    // Uniform in [min, max].
    millis between(millis min, millis max)
    {
        if (max <= min)
            return min;
        auto span = static_cast<std::uint64_t>(max - min) + 1;
        return min + static_cast<millis>(next() % span);
    }

  private:
    std::uint64_t state_;
};

} // namespace tarvex::smsc

#endif
