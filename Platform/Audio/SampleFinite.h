#pragma once
// Whether float samples are all finite, and making them so, for the render path's last guard
// against infinite or NaN samples: the check reads the exponent bits (no branch per sample, so
// the compiler vectorises it); the mend runs only where the check failed.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace Audio::detail {

inline bool allFinite(const float* samples, std::size_t count)
{
    std::uint32_t largest = 0;
    for (std::size_t i = 0; i < count; ++i) {
        std::uint32_t bits;
        std::memcpy(&bits, samples + i, sizeof bits);
        bits &= 0x7fffffffu;
        largest = bits > largest ? bits : largest;
    }
    return largest < 0x7f800000u; // the exponent of infinity and NaN
}

// Replaces every infinite or NaN sample with 0.
inline void zeroNonFinite(float* samples, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i)
        if (!std::isfinite(samples[i]))
            samples[i] = 0.0f;
}

} // namespace Audio::detail
