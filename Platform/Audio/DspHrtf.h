#pragma once
// Head-related rendering: the measured impulse-response set (libmysofa), the block convolver that
// renders one mono source to two ears, and the geometry that feeds them.
#include "DspFFT.h"

#include <memory>
#include <mutex>
#include <string>

struct MYSOFA_EASY;

namespace Audio::Dsp {

// A set of head-related impulse responses resampled to one rate. The responses are interpolated
// between the measured neighbours of a direction.
class HrtfDatabase {
public:
    static constexpr const char* kDefaultPath = "/usr/share/libmysofa/default.sofa";

    // The process-wide set for `sampleRate`, loaded from kDefaultPath on first use (tens of ms).
    // Null when it cannot be loaded (the reason is logged once).
    static std::shared_ptr<HrtfDatabase> shared(double sampleRate);
    // Loads a set from `path`; throws std::runtime_error naming the file when it cannot.
    HrtfDatabase(const std::string& path, double sampleRate);
    ~HrtfDatabase();
    HrtfDatabase(const HrtfDatabase&) = delete;
    HrtfDatabase& operator=(const HrtfDatabase&) = delete;

    int filterLength() const { return filterLength_; }
    double sampleRate() const { return sampleRate_; }

    // Responses (filterLength floats each) for the direction (x, y, z) in the set's own frame:
    // +x front, +y left, +z up. Any non-zero length. Thread-safe; blocks while another thread reads.
    void impulseResponses(float x, float y, float z, float* left, float* right);
    // The same, except that it returns false at once instead of waiting for another reader.
    bool tryImpulseResponses(float x, float y, float z, float* left, float* right);

private:
    void lookUp(float x, float y, float z, float* left, float* right);
    MYSOFA_EASY* easy_ = nullptr;
    int filterLength_ = 0;
    double sampleRate_ = 0;
    std::mutex mutex_;
};

// Renders one mono signal to two ears through a pair of impulse responses with FFT overlap-add in
// blocks of kBlock frames (so the output lags the input by kBlock frames). A new pair of responses
// is crossfaded in over the next block, so moving a source does not click. Everything is allocated
// by the constructor; process() and setImpulseResponses() do not allocate.
class BinauralConvolver {
public:
    static constexpr int kBlock = 512;

    explicit BinauralConvolver(int filterLength);
    int latency() const { return kBlock; }
    int filterLength() const { return filterLength_; }
    bool hasFilter() const { return hasFilter_; }

    // Forgets the signal history (the filter stays).
    void reset();
    // Uses these responses (filterLength floats each) from the next block on. The first pair is
    // used at once; later pairs are crossfaded in over one block.
    void setImpulseResponses(const float* left, const float* right);
    // Convolves `frames` input samples and ADDS the ears' output to outLeft/outRight.
    void process(const float* input, float* outLeft, float* outRight, int frames);

private:
    void runBlock();

    int filterLength_;
    int fftSize_;
    int overlapLength_;
    RealFFT fft_;
    AlignedFloats inputBlock_, inputSpectrum_, time_, work_;
    AlignedFloats filterL_, filterR_, nextFilterL_, nextFilterR_;
    AlignedFloats overlapL_, overlapR_, readyL_, readyR_;
    AlignedFloats fadeIn_, fadeOut_;
    int fill_ = 0;
    bool hasFilter_ = false;
    bool pendingFilter_ = false;
};

// Distance gain of the inverse model: ref / (ref + rolloff * (clamp(d, ref, max) - ref)).
float inverseDistanceGain(float distance, float referenceDistance = 1.0f, float maximumDistance = 100000.0f,
                          float rolloffFactor = 1.0f);

struct Direction {
    float x = 1, y = 0, z = 0; // unit vector in the response set's frame (+x front, +y left, +z up)
    bool operator==(const Direction&) const = default;
};

// Where a source lies from the listener, given both positions in the scene's axes (+x right, +y up,
// the listener facing -z). A source at the listener's own position is straight ahead.
Direction directionFromListener(float sourceX, float sourceY, float sourceZ, float listenerX, float listenerY,
                                float listenerZ, float* distance);

} // namespace Audio::Dsp
