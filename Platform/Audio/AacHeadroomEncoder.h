#pragma once
// AAC-LC encoding that keeps samples beyond full scale (private to the audio-file writer).
//
// FFmpeg's AAC encoder scales down every window whose input peaks above 0.95 ("clip avoidance"),
// so a boosted song would come out no louder than full scale. This encoder feeds FFmpeg's encoder
// the signal 24 dB lower (an exact power of two) and raises each channel's global gain in the
// bitstream by the same 24 dB (16 steps of 1.5 dB), so a decoder reproduces the original level,
// samples above 1.0 included (up to about 15 before the encoder's own limit applies again).
// The global gain sits at a fixed place only in a single-channel element, so every channel is
// encoded as its own single-channel element; for more than one channel the audio configuration
// carries a program configuration that lists them as front channels (left, right, ...).
// The channels' encoders are independent, so they run in parallel, one thread per channel.
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

struct AVCodecContext;
struct AVFrame;
struct AVPacket;

namespace Audio::detail {

class AacHeadroomEncoder {
public:
    static constexpr int kFrameSize = 1024;
    static constexpr int kGainSteps = 16;           // 16 x 1.5 dB = 24 dB
    static constexpr float kInputScale = 1.0f / 16; // 2^(-16/4)

    struct Packet {
        std::vector<std::uint8_t> data;
        std::int64_t pts = 0;
        std::int64_t duration = 0;
    };

    // Throws std::runtime_error with FFmpeg's reason when an encoder cannot be opened.
    AacHeadroomEncoder(int sampleRate, int channels, std::int64_t bitRate);
    ~AacHeadroomEncoder();
    AacHeadroomEncoder(const AacHeadroomEncoder&) = delete;
    AacHeadroomEncoder& operator=(const AacHeadroomEncoder&) = delete;

    // The AudioSpecificConfig for the container.
    const std::vector<std::uint8_t>& audioSpecificConfig() const { return config_; }
    // Encoder delay in samples (the container's edit list removes it).
    int initialPadding() const { return padding_; }

    // Encodes `samples` samples per channel (any number), at the signal's own level; a partial
    // last frame waits for more. Throws std::runtime_error on an encoder failure.
    void encode(const float* const* channels, std::int64_t samples);
    // Encodes what is left and drains the encoders at the end.
    void finish();
    // Takes the next finished packet; false when none is ready.
    bool takePacket(Packet& packet);

private:
    // One channel's encoder and the frame it is filling.
    struct Channel {
        AVCodecContext* encoder = nullptr;
        AVFrame* frame = nullptr;
        AVPacket* packet = nullptr;
        std::vector<float> staging;
        int fill = 0;
        std::int64_t samplesIn = 0;
        std::deque<Packet> packets;
    };

    void setUp(std::int64_t bitRate);
    void release();
    void encodeChannel(Channel& channel, const float* samples, std::int64_t count);
    void sendStaged(Channel& channel);
    void finishChannel(Channel& channel);
    void receive(Channel& channel);
    // Runs `work` for every channel, in parallel; rethrows the first failure.
    void forEachChannel(const std::function<void(Channel&, int)>& work);
    void combine();

    int sampleRate_;
    int channels_;
    std::vector<Channel> perChannel_;
    std::vector<std::uint8_t> config_;
    int padding_ = 0;
    std::deque<Packet> ready_;
};

} // namespace Audio::detail
