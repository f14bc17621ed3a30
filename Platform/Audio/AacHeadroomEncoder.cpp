/*
 * Wraps FFmpeg's AAC encoder so that samples above full scale survive encoding. The constructor
 * picks a channel configuration and opens either one encoder for all channels or one mono encoder
 * per channel, then builds the AudioSpecificConfig. encode lowers the input by 2^(-steps/4) into
 * per-element staging buffers, sends each full 1024-sample frame and collects the packets. combine
 * then raises every global gain with raiseAacFrameLevel and, for seven channels, splices one
 * packet from each encoder into a single frame. Call encode any number of times, then finish once,
 * and call takePacket after each to drain ready_.
 */
#include "AacHeadroomEncoder.h"

#include "AacBitstream.h"
#include "ChannelLayouts.h"
#include "FFmpegIO.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
}

#include <algorithm>
#include <cmath>
#include <cstring>
#include <future>
#include <stdexcept>

namespace Audio::detail {

namespace {

// Element type ids as coded in the 3 bits that open every element.
constexpr int kElementSingleChannel = 0;
constexpr int kElementEnd = 7;

// The standard channel configuration of a count of channels (0: none).
int standardConfiguration(int channels)
{
    // Indexed by channel count: seven maps to 0 because no standard configuration holds it, and
    // eight maps to configuration 7. For example, 6 channels give configuration 6.
    static constexpr int kConfigurations[] = {0, 1, 2, 3, 4, 5, 6, 0, 7};
    return channels >= 0 && channels <= AacHeadroomEncoder::kMaxChannels ? kConfigurations[channels] : 0;
}

// Seven channels in a program configuration: the input channel of each element, in the order the
// configuration lists them (front C, L, R; side L, R; back L, R). FFmpeg's decoder (and others)
// sort the positions so, and return the channels in input order.
constexpr int kSevenFront = 3, kSevenSide = 2, kSevenBack = 2;
// Element i carries input channel kSevenElements[i]. The first front element is input 2 (centre),
// and the last back element is input 4.
const std::vector<int> kSevenElements = {2, 0, 1, 5, 6, 3, 4};

// Writes bits most significant first into accumulator_ and pushes a byte every 8 bits. Bits short
// of a byte wait in the accumulator until alignToByte pads them with zeros.
class BitWriter {
public:
    void put(std::uint32_t value, int bits)
    {
        // Writes the low `bits` bits of value. For example, put(2, 5) writes 00010.
        for (int i = bits - 1; i >= 0; --i) {
            accumulator_ = (accumulator_ << 1) | ((value >> i) & 1u);
            if (++pending_ == 8) flushByte();
        }
    }
    // Appends bits [from, to) of `data`.
    void append(const std::uint8_t* data, std::int64_t from, std::int64_t to)
    {
        std::int64_t bit = from;
        while (bit < to && (bit & 7)) put((data[bit >> 3] >> (7 - (bit & 7))) & 1u, 1), ++bit;
        // The loop above has brought the source to a byte boundary. If the writer is also aligned,
        // whole bytes are copied at once; otherwise each source byte is fed through put.
        if (pending_ == 0) {
            // Byte-aligned on both sides: copy whole bytes.
            const std::int64_t whole = (to - bit) >> 3;
            bytes_.insert(bytes_.end(), data + (bit >> 3), data + (bit >> 3) + whole);
            bit += whole * 8;
        } else {
            for (; bit + 8 <= to; bit += 8) put(data[bit >> 3], 8);
        }
        // Trailing bits of a `to` that does not end on a byte boundary.
        for (; bit < to; ++bit) put((data[bit >> 3] >> (7 - (bit & 7))) & 1u, 1);
    }
    void alignToByte()
    {
        while (pending_) put(0, 1);
    }
    std::vector<std::uint8_t>& bytes() { return bytes_; }

private:
    void flushByte()
    {
        bytes_.push_back(static_cast<std::uint8_t>(accumulator_));
        accumulator_ = 0;
        pending_ = 0;
    }

    std::vector<std::uint8_t> bytes_;
    std::uint32_t accumulator_ = 0;
    int pending_ = 0;
};

// The position in kRates is the sampling frequency index. An unlisted rate gives -1, which setUp
// rejects.
int frequencyIndex(int rate)
{
    static constexpr int kRates[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000, 22050, 16000, 12000, 11025, 8000, 7350};
    for (int i = 0; i < static_cast<int>(std::size(kRates)); ++i)
        if (kRates[i] == rate) return i;
    return -1;
}

} // namespace

// Finds the smallest step count with peak x 2^(-steps/4) at or under the limit, capped at
// kMaxHeadroomSteps. For peak 2.0, 4 steps give 1.0 (too high) and 5 steps give about 0.84, so the
// result is 5. A peak of 0.9 gives 0.
int AacHeadroomEncoder::headroomStepsFor(std::optional<double> peakBound)
{
    // A missing bound, NaN or infinity falls back to the default headroom.
    if (!peakBound || !std::isfinite(*peakBound)) return kDefaultHeadroomSteps;
    // A hair under the limit, so a sample rounded up on its way here still passes.
    const double limit = kClipLimit * (1 - 1e-6);
    const double peak = std::fabs(*peakBound);
    int steps = 0;
    while (steps < kMaxHeadroomSteps && peak * std::exp2(-steps / 4.0) > limit) ++steps;
    return steps;
}

// The initialisers depend on the header's declaration order. steps_ is clamped before inputScale_
// uses it, and configuration_ and programOrder_ are set before elements_ is sized (one element for
// a standard configuration, seven otherwise).
AacHeadroomEncoder::AacHeadroomEncoder(int sampleRate, int channels, std::int64_t bitRate, int headroomSteps, std::int64_t firstSample,
                                       bool parallel)
    : sampleRate_(sampleRate),
      frequencyIndex_(frequencyIndex(sampleRate)),
      channels_(channels),
      steps_(std::clamp(headroomSteps, 0, kMaxHeadroomSteps)),
      configuration_(standardConfiguration(channels)),
      programOrder_(configuration_ == 0 && channels == 7 ? kSevenElements : std::vector<int>{}),
      firstSample_(firstSample),
      parallel_(parallel),
      inputScale_(static_cast<float>(std::exp2(-steps_ / 4.0))),
      elements_(configuration_ ? 1 : programOrder_.size())
{
    // Reached for a count of 0, a negative count or more than eight channels, since only seven
    // channels get a program order.
    if (configuration_ == 0 && programOrder_.empty())
        throw std::runtime_error("an AAC file cannot hold " + std::to_string(channels) + " channels here (1 to " + std::to_string(kMaxChannels) + ")");
    // A throwing constructor never runs the destructor, so contexts already allocated by setUp are
    // freed here before rethrowing.
    try {
        setUp(bitRate);
    } catch (...) {
        release();
        throw;
    }
}

void AacHeadroomEncoder::setUp(std::int64_t bitRate)
{
    const int sampleRate = sampleRate_;
    const int channels = channels_;
    const int index = frequencyIndex_;
    const AVCodec* codec = avcodec_find_encoder_by_name("aac");
    // The index is checked here, before any of its uses in the AudioSpecificConfig.
    if (index < 0 || !codec) throw std::runtime_error("AAC does not support a sample rate of " + std::to_string(sampleRate) + " Hz");
    // One encoder of every channel in the standard layout, or one of each channel.
    const bool single = configuration_ != 0;
    for (std::size_t i = 0; i < elements_.size(); ++i) {
        Element& element = elements_[i];
        // With a standard configuration the single encoder takes every channel; otherwise each
        // encoder is mono.
        const int elementChannels = single ? channels : 1;
        element.first = static_cast<int>(i);
        element.mask = single ? standardChannelMask(channels) : AV_CH_LAYOUT_MONO;
        element.encoder = avcodec_alloc_context3(codec);
        element.frame = av_frame_alloc();
        element.packet = av_packet_alloc();
        element.staging.assign(static_cast<std::size_t>(elementChannels), std::vector<float>(kFrameSize));
        AVCodecContext* e = element.encoder;
        if (!e || !element.frame || !element.packet) throw std::runtime_error("out of memory");
        e->sample_rate = sampleRate;
        av_channel_layout_from_mask(&e->ch_layout, element.mask);
        e->sample_fmt = AV_SAMPLE_FMT_FLTP;
        // The bit rate is split in proportion to channels. For example, 448000 over seven mono
        // encoders gives 64000 each.
        e->bit_rate = bitRate * elementChannels / channels;
        e->profile = FF_PROFILE_AAC_LOW;
        e->time_base = AVRational{1, sampleRate};
        e->thread_count = 1;
        // Bit-exact: no encoder-identification fill elements.
        e->flags |= AV_CODEC_FLAG_BITEXACT | AV_CODEC_FLAG_GLOBAL_HEADER;
        if (int r = avcodec_open2(e, codec, nullptr); r < 0)
            throw std::runtime_error("the AAC encoder refused these settings (" + errorText(r) + ")");
    }
    // The delay is read from the first element's encoder.
    padding_ = elements_.front().encoder->initial_padding;
    writeAudioSpecificConfig();
}

void AacHeadroomEncoder::writeAudioSpecificConfig()
{
    // AAC-LC, the rate, and either the standard configuration (FFmpeg's encoder wrote its
    // elements) or a program configuration listing the single-channel elements.
    const auto index = static_cast<std::uint32_t>(frequencyIndex_);
    BitWriter asc;
    // Object type 2 (AAC-LC) in 5 bits, then the 4-bit frequency index and the 4-bit channel
    // configuration.
    asc.put(2, 5); // AAC-LC
    asc.put(index, 4);
    asc.put(static_cast<std::uint32_t>(configuration_), 4);
    asc.put(0, 3); // 1024-sample frames, no core coder, no extension
    // Configuration 0 needs a program config element, listing the seven single-channel elements as
    // 3 front, 2 side and 2 back.
    if (configuration_ == 0) {
        auto list = [&](int from, int count) {
            for (int i = from; i < from + count; ++i) {
                asc.put(0, 1); // a single-channel element
                // The tag written here is the same one combine gives each spliced element, so the
                // decoder matches elements to positions.
                asc.put(static_cast<std::uint32_t>(programOrder_[static_cast<std::size_t>(i)]), 4); // its tag: its input channel
            }
        };
        asc.put(0, 4);                  // element instance tag
        asc.put(1, 2);                  // object type: LC
        asc.put(index, 4);
        asc.put(kSevenFront, 4);
        asc.put(kSevenSide, 4);
        asc.put(kSevenBack, 4);
        asc.put(0, 2);                  // LFE
        asc.put(0, 3);                  // associated data
        asc.put(0, 4);                  // coupling
        asc.put(0, 3);                  // no mono/stereo/matrix mixdown
        list(0, kSevenFront);
        list(kSevenFront, kSevenSide);
        list(kSevenFront + kSevenSide, kSevenBack);
        // The comment-length byte must start on a byte boundary.
        asc.alignToByte();
        asc.put(0, 8);                  // no comment
    }
    asc.alignToByte();
    config_ = asc.bytes();
}

AacHeadroomEncoder::~AacHeadroomEncoder()
{
    release();
}

// The FFmpeg free functions take each pointer's address and null it, so element pointers are left
// null.
void AacHeadroomEncoder::release()
{
    for (Element& element : elements_) {
        avcodec_free_context(&element.encoder);
        av_frame_free(&element.frame);
        av_packet_free(&element.packet);
    }
}

// Elements 1 onward run on async threads and element 0 runs on the caller's thread. Every future
// is waited for before any rethrow, so no task still uses `work` or elements_ once this returns.
void AacHeadroomEncoder::forEachElement(const std::function<void(Element&, int)>& work)
{
    if (!parallel_) {
        for (std::size_t c = 0; c < elements_.size(); ++c) work(elements_[c], static_cast<int>(c));
        return;
    }
    std::vector<std::future<void>> others;
    for (int c = 1; c < static_cast<int>(elements_.size()); ++c)
        others.push_back(std::async(std::launch::async, [&, c] { work(elements_[static_cast<std::size_t>(c)], c); }));
    std::exception_ptr failure;
    try {
        work(elements_.front(), 0);
    } catch (...) {
        failure = std::current_exception();
    }
    for (auto& other : others) {
        try {
            other.get();
        } catch (...) {
            // Only the first failure is kept: the caller's own element comes first, then the
            // lowest index.
            if (!failure) failure = std::current_exception();
        }
    }
    if (failure) std::rethrow_exception(failure);
}

void AacHeadroomEncoder::encode(const float* const* channels, std::int64_t samples)
{
    // Offsetting by element.first gives each mono encoder its own input channel; the single
    // encoder has first 0 and reads every channel.
    forEachElement([&](Element& element, int) { encodeElement(element, channels + element.first, samples); });
    combine();
}

void AacHeadroomEncoder::finish()
{
    forEachElement([&](Element& element, int) { finishElement(element); });
    combine();
}

// Fills staging from element.fill and sends each frame as it completes; a remainder stays staged
// for the next call. For example, with fill at 1000 and 100 new samples, 24 complete and send a
// frame, and 76 are staged.
void AacHeadroomEncoder::encodeElement(Element& element, const float* const* channels, std::int64_t count)
{
    std::int64_t done = 0;
    while (done < count) {
        const int take = static_cast<int>(std::min<std::int64_t>(count - done, kFrameSize - element.fill));
        for (std::size_t c = 0; c < element.staging.size(); ++c) {
            float* out = element.staging[c].data() + element.fill;
            const float* in = channels[c] + done;
            if (steps_ == 0)
                std::copy(in, in + take, out);
            else
                for (int i = 0; i < take; ++i) out[i] = in[i] * inputScale_;
        }
        element.fill += take;
        done += take;
        if (element.fill == kFrameSize) sendStaged(element);
    }
}

void AacHeadroomEncoder::sendStaged(Element& element)
{
    AVFrame* frame = element.frame;
    // The sample count is below kFrameSize only for the partial last frame sent by finishElement.
    frame->nb_samples = element.fill;
    frame->format = AV_SAMPLE_FMT_FLTP;
    frame->sample_rate = sampleRate_;
    av_channel_layout_from_mask(&frame->ch_layout, element.mask);
    if (av_frame_get_buffer(frame, 0) < 0) throw std::runtime_error("out of memory");
    for (std::size_t c = 0; c < element.staging.size(); ++c)
        std::memcpy(frame->extended_data[c], element.staging[c].data(), static_cast<std::size_t>(element.fill) * sizeof(float));
    // Packet times count samples from firstSample_.
    frame->pts = firstSample_ + element.samplesIn;
    const int r = avcodec_send_frame(element.encoder, frame);
    // Unreferencing frees the buffer and resets the frame's fields, which is why format, rate and
    // layout are set again on every call.
    av_frame_unref(frame);
    if (r < 0) throw std::runtime_error("the AAC encoder failed (" + errorText(r) + ")");
    element.samplesIn += element.fill;
    element.fill = 0;
    receive(element);
}

void AacHeadroomEncoder::finishElement(Element& element)
{
    if (element.fill > 0) sendStaged(element);
    // A null frame puts the encoder into draining; receive then collects packets until
    // AVERROR_EOF.
    avcodec_send_frame(element.encoder, nullptr);
    receive(element);
}

void AacHeadroomEncoder::receive(Element& element)
{
    for (;;) {
        const int r = avcodec_receive_packet(element.encoder, element.packet);
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return;
        if (r < 0) throw std::runtime_error("the AAC encoder failed (" + errorText(r) + ")");
        Packet p;
        // The data is copied out because the same AVPacket is reused and unreferenced on each
        // pass.
        p.data.assign(element.packet->data, element.packet->data + element.packet->size);
        p.pts = element.packet->pts;
        p.duration = element.packet->duration;
        element.packets.push_back(std::move(p));
        av_packet_unref(element.packet);
    }
}

void AacHeadroomEncoder::combine()
{
    // Raises a frame by the headroom; a frame that cannot be raised fails the encode.
    auto raise = [this](std::vector<std::uint8_t>& data) {
        try {
            return raiseAacFrameLevel(data, frequencyIndex_, steps_);
        } catch (const AacBitstreamError& e) {
            throw std::runtime_error("the boosted AAC frame " + std::to_string(framesOut_) + " could not be written: " + e.what());
        }
    };
    if (configuration_ != 0) {
        // FFmpeg's own frame (all the configuration's elements), every gain raised.
        Element& element = elements_.front();
        while (!element.packets.empty()) {
            Packet& p = element.packets.front();
            // With no headroom, packets pass unchanged. Otherwise every gain is raised in place
            // and the parsed channel count is checked against the input.
            if (steps_ > 0 && raise(p.data).channels != channels_)
                throw std::runtime_error("the AAC encoder produced a frame of another channel count");
            ready_.push_back(std::move(p));
            element.packets.pop_front();
            ++framesOut_;
        }
        return;
    }
    // The encoders run in step: one packet of each channel makes one frame, its elements in the
    // program configuration's order.
    for (;;) {
        // A frame is built only once every encoder has a packet; otherwise the packets wait for a
        // later call.
        for (const Element& element : elements_)
            if (element.packets.empty()) return;
        BitWriter frame;
        for (int c : programOrder_) {
            Packet& p = elements_[static_cast<std::size_t>(c)].packets.front();
            // Each packet is one single-channel element and the end element; its element goes
            // on with the channel's own tag (the 4 bits after the element type).
            const AacFrameInfo info = raise(p.data);
            if (info.channels != 1 || info.elements != 1) throw std::runtime_error("the AAC encoder produced an unexpected frame");
            frame.put(kElementSingleChannel, 3);
            frame.put(static_cast<std::uint32_t>(c), 4);
            // Copying starts at bit 7, past the packet's own 3-bit type and 4-bit tag, and stops
            // at elementEndBit, which drops the packet's end element. A single end element is
            // written for the whole frame below.
            frame.append(p.data.data(), 7, info.elementEndBit);
        }
        frame.put(kElementEnd, 3);
        frame.alignToByte();
        Packet combined;
        combined.data = std::move(frame.bytes());
        // Time and duration are taken from element 0's packet.
        combined.pts = elements_.front().packets.front().pts;
        combined.duration = elements_.front().packets.front().duration;
        for (Element& element : elements_) element.packets.pop_front();
        ready_.push_back(std::move(combined));
        ++framesOut_;
    }
}

// Hands out finished packets in the order combine queued them.
bool AacHeadroomEncoder::takePacket(Packet& packet)
{
    if (ready_.empty()) return false;
    packet = std::move(ready_.front());
    ready_.pop_front();
    return true;
}

} // namespace Audio::detail
