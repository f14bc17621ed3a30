#pragma once
// Reading and adjusting AAC-LC frames (raw data blocks) as FFmpeg's encoder writes them (private
// to the audio-file writer).
//
// A frame holds one channel element (a single-channel element or a channel pair), optionally fill
// or data-stream elements, and the end element. parseAacFrame walks the whole channel element: the
// window information, the section, scalefactor, pulse and TNS data and the Huffman-coded spectrum
// of every channel, because in a channel pair the second channel's global gain only follows the
// first channel's complete spectrum. It then checks that the frame ends exactly where its bytes
// do, so a frame it does not understand is reported, never half read.
//
// raiseAacFrameLevel raises a frame's level by whole steps of 1.5 dB (a factor 2^(steps/4)) by
// adding the steps to every channel's global gain. Every scalefactor of a band is coded relative to
// the global gain, and so are perceptual-noise energies; intensity-stereo positions are relative to
// the first channel's (raised) level; mid/side coding stays exact because both channels move
// together. The frame's size does not change.
#include <climits>
#include <cstdint>
#include <span>
#include <stdexcept>

namespace Audio::detail {

class AacBitstreamError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct AacFrameInfo {
    int channels = 0;                          // 1: a single-channel element, 2: a channel pair
    std::int64_t globalGainBit[2] = {-1, -1};  // where each channel's 8-bit global gain starts
    int globalGain[2] = {0, 0};
    int largestScalefactor = -1;               // of any band with coded lines (-1: none)
    int largestNoiseEnergy = INT_MIN;          // of any perceptual-noise band (INT_MIN: none)
    std::int64_t elementEndBit = 0;            // first bit after the channel element
    std::int64_t endBit = 0;                   // first bit after the end element

    // What the frame uses, for checks and tests.
    bool commonWindow = false;
    int msMask = 0;            // 0 none, 1 per band, 2 all bands
    bool shortWindows = false; // eight short windows in either channel
    bool tns = false;
    bool pulses = false;
    int intensityBands = 0;
    int noiseBands = 0;
    int escapes = 0;           // escape-coded values of codebook 11
};

// Parses one AAC-LC frame; `frequencyIndex` is the stream's sampling frequency index (0...12).
// Throws AacBitstreamError saying what is wrong and where.
AacFrameInfo parseAacFrame(std::span<const std::uint8_t> frame, int frequencyIndex);

// Raises the frame's level by `steps` x 1.5 dB in place. Throws AacBitstreamError (leaving the frame
// as it was) when the frame cannot be parsed or a raised gain would leave the range the format allows.
AacFrameInfo raiseAacFrameLevel(std::span<std::uint8_t> frame, int frequencyIndex, int steps);

} // namespace Audio::detail
