#pragma once
// Head-related rendering: the block convolver that renders one mono source to two ears, and the
// geometry that feeds it (the response set itself is in DspHrtfDatabase.h).
#include "DspFFT.h"
#include "DspHrtfDatabase.h"

#include <memory>
#include <string>
#include <vector>

namespace Audio::Dsp {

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
    // used at once; later pairs are crossfaded in over one block. A pair holding a value that is
    // not a number (or too large to transform) is ignored.
    void setImpulseResponses(const float* left, const float* right);
    // Convolves `frames` input samples and ADDS the ears' output to outLeft/outRight. What it adds
    // is always finite: a block that would not be (input that is not a number, or too large) is
    // silent, and the signal history it left is forgotten.
    void process(const float* input, float* outLeft, float* outRight, int frames);

private:
    void runBlock();
    void convolveBlock();

    int filterLength_;
    int fftSize_;
    int overlapLength_;
    RealFFT fft_;
    ComplexFFT inverse_;
    AlignedFloats inputBlock_, inputSpectrum_, time_, work_;
    AlignedFloats filter_, nextFilter_, products_; // both ears' spectra (see setImpulseResponses)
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
