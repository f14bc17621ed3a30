/*
 * Finds a file's peak by decoding its frames in chunks and folding each channel's largest
 * magnitude into one running maximum. Long files are split into equal stretches, up to four and no
 * more than the usable cores. The calling thread decodes the first stretch with the opened file,
 * while async tasks decode the others, each through its own reader copy. Every task is joined
 * before an error leaves, and the first error found is rethrown.
 */
#include "AudioFilePeak.h"

#include "AudioFile.h"
#include "SamplePeak.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <future>
#include <thread>
#include <vector>

#include <sched.h>

namespace Audio {

namespace {

constexpr FrameCount kChunkFrames = 1 << 15;
constexpr FrameCount kStretchFrames = 1 << 21; // about 48 s at 44.1 kHz: shorter files take one pass
constexpr unsigned kMaxStretches = 4;

// The cores this process may run on (its CPU affinity).
unsigned availableCores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    // Counts the CPUs in the affinity mask and never returns less than 1; if that query fails, the
    // hardware thread count is used instead.
    if (sched_getaffinity(0, sizeof set, &set) == 0) return static_cast<unsigned>(std::max(1, CPU_COUNT(&set)));
    return std::max(1u, std::thread::hardware_concurrency());
}

float peakOfStretch(AudioFile& file, FramePosition from, FramePosition to)
{
    PCMBuffer chunk(file.processingFormat(), kChunkFrames);
    file.setFramePosition(from);
    float peak = 0;
    for (FramePosition at = from; at < to;) {
        file.read(chunk, std::min<FrameCount>(kChunkFrames, to - at));
        const FrameCount n = chunk.frameLength();
        // A read that yields no frames means the file ended before `to`, and stopping here avoids
        // looping forever.
        if (n == 0) break;
        for (int c = 0; c < chunk.channelCount(); ++c) peak = detail::largestMagnitude(chunk.channelData(c), static_cast<std::size_t>(n), peak);
        at += n;
    }
    return peak;
}

} // namespace

double measureFilePeak(const Foundation::URL& url)
{
    auto file = AudioFile::openForReading(url);
    const FrameCount length = file->length();
    const unsigned cores = availableCores();
    // Example: 5,000,000 frames need 3 stretches of 2^21 frames; with 8 cores the cap is 4, so 3
    // stretches run. An empty file rounds to 0 and is clamped to a single pass.
    const auto stretches = static_cast<unsigned>(
        std::clamp<FrameCount>((length + kStretchFrames - 1) / kStretchFrames, 1, std::min(cores, kMaxStretches)));
    if (stretches == 1) return peakOfStretch(*file, 0, length);

    const FrameCount each = (length + stretches - 1) / stretches;
    std::vector<std::future<float>> others;
    for (unsigned s = 1; s < stretches; ++s) {
        auto reader = file->openReaderCopy();
        const FramePosition from = each * s, to = std::min<FramePosition>(length, from + each);
        others.push_back(std::async(std::launch::async, [reader, from, to] { return peakOfStretch(*reader, from, to); }));
    }
    float peak = 0;
    std::exception_ptr failure;
    try {
        peak = peakOfStretch(*file, 0, each);
    } catch (...) {
        failure = std::current_exception();
    }
    for (auto& other : others) {
        try {
            peak = std::max(peak, other.get());
        } catch (...) {
            if (!failure) failure = std::current_exception();
        }
    }
    if (failure) std::rethrow_exception(failure);
    return peak;
}

} // namespace Audio
