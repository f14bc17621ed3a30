#pragma once
// The small value types of the photo library: what kind of media an asset holds, and media times
// (a value over a timescale, as the video layer counts them).
#include <cmath>
#include <cstdint>

namespace Photos {

// The integer values are fixed: hosts store and compare them as numbers.
enum class AssetMediaType : int { Unknown = 0, Image = 1, Video = 2, Audio = 3 };

// A point or length of time: value / timescale seconds. An invalid time (timescale 0) reads as NaN.
struct MediaTime {
    std::int64_t value = 0;
    std::int32_t timescale = 0;

    static MediaTime zero() { return {0, 1}; }
    static MediaTime invalid() { return {0, 0}; }
    // `seconds` rounded to the nearest step of 1 / timescale (NaN or infinity: invalid).
    static MediaTime fromSeconds(double seconds, std::int32_t timescale)
    {
        if (!std::isfinite(seconds) || timescale <= 0) return invalid();
        return {static_cast<std::int64_t>(std::llround(seconds * timescale)), timescale};
    }
    bool isValid() const { return timescale > 0; }
    double seconds() const { return isValid() ? static_cast<double>(value) / timescale : std::nan(""); }
    // The difference in seconds, at the finer of the two timescales.
    friend MediaTime operator-(const MediaTime& a, const MediaTime& b)
    {
        if (!a.isValid() || !b.isValid()) return invalid();
        std::int32_t scale = a.timescale > b.timescale ? a.timescale : b.timescale;
        return fromSeconds(a.seconds() - b.seconds(), scale);
    }
};

} // namespace Photos
