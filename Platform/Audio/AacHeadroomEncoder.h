#pragma once
// AAC-LC encoding that keeps samples beyond full scale (private to the audio-file writer).
//
// FFmpeg's AAC encoder scales down every window whose input peaks above 0.95 ("clip avoidance"),
// so a boosted song would come out no louder than full scale. This encoder feeds FFmpeg's encoder
// the signal lowered by a headroom of N steps of 1.5 dB (a factor 2^(-N/4)) and raises each
// channel's global gain in the bitstream by the same N steps, so a decoder reproduces the original
// level, samples above 1.0 included.
//
// The headroom is the smallest that brings the largest sample the caller announces (its peak
// bound) under the encoder's limit, and none when the peak is already under it; with no bound it
// is 16 steps (24 dB: samples up to about 15). The headroom may cost a little quality (the encoder
// sees a quieter signal), so a file that needs none is left exactly as FFmpeg encodes those samples.
//
// Layouts. The input channels are in FFmpeg's order for the layout FFmpeg gives a count of
// channels (its decoders hand them over so), except that three channels are taken as left, right,
// centre (3.0), the layout of every common three-channel source. The file's configuration names
// the layout, and a decoder returns the channels in the order they were given:
//  - 1 (mono): one single-channel element, channel configuration 1;
//  - 2 (stereo): one channel-pair element, channel configuration 2, with mid/side and intensity
//    stereo as FFmpeg's stereo encoder chooses them;
//  - 3 (3.0: L R C), 4 (4.0: L R C, back C), 5 (5.0: L R C, back L R), 6 (5.1: L R C LFE, back
//    L R) and 8 (7.1: L R C LFE, back L R, side L R): the standard channel configurations 3, 4, 5,
//    6 and 7, coded by one FFmpeg encoder opened with that layout (it places the channels into the
//    configuration's elements: centre, channel pairs, low-frequency element);
//  - 7: no standard configuration holds seven channels. One single-channel element per channel
//    (each with its own encoder, run in parallel) and a program configuration (channel
//    configuration 0) that lists them as front C, L, R (input channels 2, 0, 1, counting from 0),
//    side L, R (5, 6) and back L, R (3, 4). Decoders return them in input order, named 7.0 (L R C,
//    back L R, side L R); a 6.1 source's low-frequency and back centre channels come out in their
//    places, named back left and back right.
// With headroom every channel's global gain is raised (see AacBitstream.h: each gain is found by
// reading the elements before it to their end, and every frame is checked to end where its bytes
// do).
// A frame that cannot be raised (a gain would pass the format's range, or the frame is not what
// the reader expects) fails the encode with the reason; a wrong file is never written.
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

struct AVCodecContext;
struct AVFrame;
struct AVPacket;

namespace Audio::detail {

class AacHeadroomEncoder {
public:
    static constexpr int kFrameSize = 1024;
    static constexpr int kDefaultHeadroomSteps = 16; // 16 x 1.5 dB = 24 dB, when the peak is unknown
    static constexpr int kMaxHeadroomSteps = 64;     // 96 dB
    static constexpr double kClipLimit = 0.95;       // the encoder lowers windows that peak above this

    static constexpr int kMaxChannels = 8;

    // The headroom (in 1.5 dB steps) for a signal whose samples stay within +-peakBound.
    static int headroomStepsFor(std::optional<double> peakBound);

    struct Packet {
        std::vector<std::uint8_t> data;
        std::int64_t pts = 0;
        std::int64_t duration = 0;
    };

    // Throws std::runtime_error with FFmpeg's reason when an encoder cannot be opened, or for a
    // channel count outside 1...kMaxChannels.
    // `firstSample` numbers the first sample given (packet times count from it); `parallel` runs
    // the elements' encoders on threads of their own (otherwise one after the other).
    AacHeadroomEncoder(int sampleRate, int channels, std::int64_t bitRate, int headroomSteps = kDefaultHeadroomSteps,
                       std::int64_t firstSample = 0, bool parallel = true);
    ~AacHeadroomEncoder();
    AacHeadroomEncoder(const AacHeadroomEncoder&) = delete;
    AacHeadroomEncoder& operator=(const AacHeadroomEncoder&) = delete;

    // The AudioSpecificConfig for the container.
    const std::vector<std::uint8_t>& audioSpecificConfig() const { return config_; }
    // Encoder delay in samples (the container's edit list removes it).
    int initialPadding() const { return padding_; }
    int headroomSteps() const { return steps_; }
    // The channel configuration the AudioSpecificConfig declares (0: a program configuration).
    int channelConfiguration() const { return configuration_; }

    // Encodes `samples` samples per channel (any number), at the signal's own level; a partial
    // last frame waits for more. Throws std::runtime_error on an encoder failure.
    void encode(const float* const* channels, std::int64_t samples);
    // Encodes what is left and drains the encoders at the end.
    void finish();
    // Takes the next finished packet; false when none is ready.
    bool takePacket(Packet& packet);

private:
    // One encoder (of all channels, or of one channel of a program configuration) and the frame
    // it is filling.
    struct Element {
        AVCodecContext* encoder = nullptr;
        AVFrame* frame = nullptr;
        AVPacket* packet = nullptr;
        int first = 0;                           // its first input channel
        std::uint64_t mask = 0;                  // the layout of its channels
        std::vector<std::vector<float>> staging; // per channel of the encoder
        int fill = 0;
        std::int64_t samplesIn = 0;
        std::deque<Packet> packets;
    };

    void setUp(std::int64_t bitRate);
    void release();
    void encodeElement(Element& element, const float* const* channels, std::int64_t count);
    void sendStaged(Element& element);
    void finishElement(Element& element);
    void receive(Element& element);
    // Runs `work` for every element, in parallel; rethrows the first failure.
    void forEachElement(const std::function<void(Element&, int)>& work);
    void combine();
    void writeAudioSpecificConfig();

    int sampleRate_;
    int frequencyIndex_;
    int channels_;
    int steps_;
    int configuration_;
    std::vector<int> programOrder_; // with a program configuration: the input channel of each element, in order
    std::int64_t firstSample_;
    std::int64_t framesOut_ = 0; // frames handed on, to name a failing one
    bool parallel_;
    float inputScale_;
    std::vector<Element> elements_;
    std::vector<std::uint8_t> config_;
    int padding_ = 0;
    std::deque<Packet> ready_;
};

} // namespace Audio::detail
