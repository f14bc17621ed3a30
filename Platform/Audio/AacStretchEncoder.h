#pragma once
// AAC encoding of independent stretches of a song at once (private to the audio-file writer).
//
// One AAC encoder is a sequential process: each frame depends on the one before it (the
// overlapping transform, window switching, rate control). This encoder cuts the song into
// stretches of kStretchFrames frames and encodes several stretches at the same time, each with an
// AacHeadroomEncoder of its own, then joins their frames in order. So that a stretch's first frame
// joins its neighbour's last one seamlessly (the decoder overlaps them), each stretch's encoder
// starts kPrimingFrames frames early and runs kLookaheadFrames frames past its end; those frames
// are encoded and dropped. Window decisions and the rate control settle within a few dozen
// frames, but the psychoacoustic model's bit demand follows the range of perceptual entropy it
// has seen, which it forgets only over some hundreds of frames; with a short priming the frames
// just after a join get too few bits (10 ms windows 0.2-0.5 s after a join had 10-20 dB more
// error than one encoder's). Measured on generated music, a priming of half a stretch brings the
// error in the half second after a join within 1 dB of one encoder's and the whole song's SNR
// within 0.1 dB (32 frames: up to 0.4 dB lower; 128: up to 0.2 dB). Every frame is FFmpeg's
// encode of the samples it covers, but not bit for bit the frame a single encoder would have
// written, so this is chosen by the caller (AudioSettings::encodeInParallel) rather than always.
// Memory stays bounded: at most one stretch per worker is held.
#include "AacHeadroomEncoder.h"

#include <cstdint>
#include <deque>
#include <future>
#include <memory>
#include <vector>

namespace Audio::detail {

class AacStretchEncoder {
public:
    static constexpr int kStretchFrames = 512; // about 12 s at 44.1 kHz
    static constexpr int kPrimingFrames = 256; // for the psychoacoustic model's bit demand to settle (see above)
    static constexpr int kLookaheadFrames = 2;
    static constexpr int kMaxWorkers = 4; // stretches encoded at once (memory: about 6.3 MB each in stereo)

    using Packet = AacHeadroomEncoder::Packet;

    // The cores this process may run on (its CPU affinity); with one, stretches gain nothing and
    // the writer uses a single encoder.
    static int availableCores();

    // `workers`: stretches encoded at once (0: the available cores, at most kMaxWorkers).
    // Throws std::runtime_error when an encoder cannot be opened.
    AacStretchEncoder(int sampleRate, int channels, std::int64_t bitRate, int headroomSteps, int workers = 0);
    ~AacStretchEncoder();
    AacStretchEncoder(const AacStretchEncoder&) = delete;
    AacStretchEncoder& operator=(const AacStretchEncoder&) = delete;

    const std::vector<std::uint8_t>& audioSpecificConfig() const { return prototype_->audioSpecificConfig(); }
    int initialPadding() const { return prototype_->initialPadding(); }

    // As AacHeadroomEncoder's: encode any number of samples, finish at the end, take packets in order.
    void encode(const float* const* channels, std::int64_t samples);
    void finish();
    bool takePacket(Packet& packet);

private:
    // Starts the encoding of the next stretch from the held samples; `last` takes all that is left.
    void dispatch(bool last);
    // Moves the packets of finished stretches (in order) to ready_; `wait` waits for the oldest.
    void collect(bool wait);

    int sampleRate_;
    int channels_;
    std::int64_t bitRate_;
    int steps_;
    std::size_t workers_;
    std::unique_ptr<AacHeadroomEncoder> prototype_; // the configuration and delay every stretch shares
    std::vector<std::vector<float>> held_;          // samples from heldStart_ on, per channel
    std::int64_t heldStart_ = 0;
    std::int64_t received_ = 0;
    std::int64_t nextStretch_ = 0; // first frame of the next stretch to dispatch
    std::deque<std::future<std::vector<Packet>>> running_;
    std::deque<Packet> ready_;
};

} // namespace Audio::detail
