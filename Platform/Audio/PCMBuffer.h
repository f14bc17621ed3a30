/*
 * Holds audio as one float vector per channel, each sized to the frame capacity and zero-filled at
 * construction; the frame length counts how many leading frames are in use and cannot exceed the
 * capacity.
 */
#pragma once
// A buffer of deinterleaved float frames.
#include "AudioFormat.h"

#include <cstdint>
#include <vector>

namespace Audio {

using FrameCount = std::int64_t;   // a count of frames
using FramePosition = std::int64_t; // a frame index in a file

class PCMBuffer {
public:
    // Allocates channelCount times frameCapacity floats up front, so the length can later grow up
    // to the capacity without allocating; the length starts at 0.
    PCMBuffer(const AudioFormat& format, FrameCount frameCapacity)
        : format_(format), capacity_(frameCapacity),
          data_(static_cast<std::size_t>(format.channelCount()), std::vector<float>(static_cast<std::size_t>(frameCapacity), 0.0f)) {}

    const AudioFormat& format() const { return format_; }
    FrameCount frameCapacity() const { return capacity_; }
    FrameCount frameLength() const { return length_; }
    // Clamped to 0...frameCapacity.
    void setFrameLength(FrameCount n) { length_ = n < 0 ? 0 : (n > capacity_ ? capacity_ : n); }

    int channelCount() const { return format_.channelCount(); }
    // No bounds check: channel must lie in 0 to channelCount - 1.
    float* channelData(int channel) { return data_[static_cast<std::size_t>(channel)].data(); }
    const float* channelData(int channel) const { return data_[static_cast<std::size_t>(channel)].data(); }

private:
    AudioFormat format_;
    FrameCount capacity_;
    FrameCount length_ = 0;
    std::vector<std::vector<float>> data_;
};

} // namespace Audio
