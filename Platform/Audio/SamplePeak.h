#pragma once
// The largest magnitude among float samples, written so that the compiler vectorises it (the
// peak pass before an export and the writer's check of its peak bound read every sample).
// NaN samples are passed over.
#include <cstddef>

namespace Audio::detail {

inline float largestMagnitude(const float* samples, std::size_t count, float peak = 0.0f)
{
    constexpr std::size_t kLanes = 16;
    float lanes[kLanes];
    for (float& lane : lanes) lane = peak;
    std::size_t i = 0;
    for (; i + kLanes <= count; i += kLanes)
        for (std::size_t l = 0; l < kLanes; ++l) {
            const float v = __builtin_fabsf(samples[i + l]);
            lanes[l] = v > lanes[l] ? v : lanes[l];
        }
    for (; i < count; ++i) {
        const float v = __builtin_fabsf(samples[i]);
        peak = v > peak ? v : peak;
    }
    for (float lane : lanes) peak = lane > peak ? lane : peak;
    return peak;
}

} // namespace Audio::detail
