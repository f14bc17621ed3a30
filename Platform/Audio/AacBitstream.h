#pragma once
// Reading and adjusting AAC-LC frames (raw data blocks) as FFmpeg's encoder writes them (private
// to the audio-file writer).
//
// A frame holds channel elements (single-channel elements, channel pairs and low-frequency
// elements, as many as the channel configuration has), optionally fill or data-stream elements
// between and after them, and the end element. parseAacFrame walks every channel element: the
// window information, the section, scalefactor, pulse and TNS data and the Huffman-coded spectrum
// of every channel, because each later global gain only follows the complete spectrum before it.
// It then checks that the frame ends exactly where its bytes do, so a frame it does not understand
// is reported, never half read.
//
// raiseAacFrameLevel raises a frame's level by whole steps of 1.5 dB (a factor 2^(steps/4)) by
// adding the steps to every channel's global gain. Every scalefactor of a band is coded relative to
// the global gain, and so are perceptual-noise energies; intensity-stereo positions are relative to
// the first channel's (raised) level; mid/side coding stays exact because both channels move
// together. The frame's size does not change.
#include <array>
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
    static constexpr int kMaxChannels = 8;

    int channels = 0;                          // channels of all its channel elements
    int elements = 0;                          // channel elements (a channel pair counts one)
    // Per channel, in the order the elements come: where its 8-bit global gain starts, and its value.
    std::array<std::int64_t, kMaxChannels> globalGainBit{};
    std::array<int, kMaxChannels> globalGain{};
    int largestScalefactor = -1;               // of any band with coded lines (-1: none)
    int largestNoiseEnergy = INT_MIN;          // of any perceptual-noise band (INT_MIN: none)
    std::int64_t elementEndBit = 0;            // first bit after the last channel element
    std::int64_t endBit = 0;                   // first bit after the end element

    // What the frame uses, for checks and tests.
    int lowFrequencyElements = 0;
    bool commonWindow = false; // in any channel pair
    int msMask = 0;            // largest of any channel pair: 0 none, 1 per band, 2 all bands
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
