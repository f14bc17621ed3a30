// The AAC frame reader: FFmpeg's own stereo, mono and multichannel (3.0, 5.1, 7.1: single-channel,
// channel-pair and low-frequency elements) frames for several kinds of material are read to their
// end element, raised by a few 1.5 dB steps, and decoded by FFmpeg's decoder, which
// must hear exactly the original frames x 2^(steps/4). Broken frames are reported, never misread.
#include "AacQuality.h"

#include "Platform/Audio/AacBitstream.h"
#include "Platform/Audio/AacStandardTables.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
}

#include <cmath>
#include <cstring>
#include <numbers>
#include <random>

using namespace Audio::detail;

namespace {

// All material is made and coded at this one rate, so the frequency index handed to the reader
// must stay in step with it.
constexpr int kRate = 44100;
constexpr int kFrequencyIndex = 4; // 44100 Hz

// One coded stream: the raw frames as FFmpeg's encoder handed them out, in order, and the codec
// configuration it put in its extradata.
struct Encoded {
    std::vector<std::vector<std::uint8_t>> frames;
    std::vector<std::uint8_t> config;
};

// FFmpeg's native AAC-LC encode of `signal` (bit-exact: no identification fill element), in the
// channel layout `mask` (0: FFmpeg's default for the channel count).
Encoded encode(const AacQuality::Signal& signal, std::int64_t bitRate, std::uint64_t mask = 0)
{
    // Filled from the mask when one is given, otherwise from FFmpeg's default layout for the
    // number of channels in `signal`.
    AVChannelLayout layout;
    if (mask)
        av_channel_layout_from_mask(&layout, mask);
    else
        av_channel_layout_default(&layout, static_cast<int>(signal.size()));
    av_log_set_level(AV_LOG_ERROR);
    const AVCodec* codec = avcodec_find_encoder_by_name("aac");
    AVCodecContext* e = avcodec_alloc_context3(codec);
    e->sample_rate = kRate;
    av_channel_layout_copy(&e->ch_layout, &layout);
    e->sample_fmt = AV_SAMPLE_FMT_FLTP;
    e->bit_rate = bitRate;
    e->time_base = AVRational{1, kRate};
    // The global-header flag makes the encoder put its configuration in extradata, which is copied
    // into `config` and given back to the decoder below.
    e->flags |= AV_CODEC_FLAG_BITEXACT | AV_CODEC_FLAG_GLOBAL_HEADER;
    EXPECT_EQ(avcodec_open2(e, codec, nullptr), 0);
    Encoded out;
    out.config.assign(e->extradata, e->extradata + e->extradata_size);
    AVFrame* frame = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    // The encoder holds samples back, so packets are collected after every frame sent and once
    // more after the flush below; each packet becomes one entry of `frames`.
    auto drain = [&] {
        while (avcodec_receive_packet(e, packet) == 0) {
            out.frames.emplace_back(packet->data, packet->data + packet->size);
            av_packet_unref(packet);
        }
    };
    const std::size_t total = signal.front().size();
    for (std::size_t at = 0; at < total; at += 1024) {
        // Blocks are 1024 samples; the last may be shorter. For example, 3 s is 132300 samples,
        // which is 129 full blocks and a last block of 204.
        frame->nb_samples = static_cast<int>(std::min<std::size_t>(1024, total - at));
        frame->format = AV_SAMPLE_FMT_FLTP;
        frame->sample_rate = kRate;
        // Set again on every pass because av_frame_unref below clears the frame, layout included.
        av_channel_layout_copy(&frame->ch_layout, &layout);
        av_frame_get_buffer(frame, 0);
        for (std::size_t c = 0; c < signal.size(); ++c)
            std::memcpy(frame->extended_data[c], signal[c].data() + at, static_cast<std::size_t>(frame->nb_samples) * sizeof(float));
        frame->pts = static_cast<std::int64_t>(at);
        EXPECT_EQ(avcodec_send_frame(e, frame), 0);
        av_frame_unref(frame);
        drain();
    }
    // A null frame flushes the encoder so the held-back packets come out.
    avcodec_send_frame(e, nullptr);
    drain();
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&e);
    return out;
}

// FFmpeg's decode of the frames, all channels one after the other per frame.
std::vector<float> decode(const Encoded& encoded)
{
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_AAC);
    AVCodecContext* d = avcodec_alloc_context3(codec);
    // FFmpeg wants extradata zero-padded at its end and allocated with its own allocator, so
    // av_mallocz with the padding size is used.
    d->extradata = static_cast<std::uint8_t*>(av_mallocz(encoded.config.size() + AV_INPUT_BUFFER_PADDING_SIZE));
    std::memcpy(d->extradata, encoded.config.data(), encoded.config.size());
    d->extradata_size = static_cast<int>(encoded.config.size());
    EXPECT_EQ(avcodec_open2(d, codec, nullptr), 0);
    std::vector<float> out;
    AVFrame* frame = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    auto drain = [&] {
        while (avcodec_receive_frame(d, frame) == 0) {
            // Planar output is appended plane by plane, so each decoded frame contributes all of
            // channel 0, then all of channel 1, and so on.
            for (int c = 0; c < frame->ch_layout.nb_channels; ++c) {
                const auto* data = reinterpret_cast<const float*>(frame->extended_data[c]);
                out.insert(out.end(), data, data + frame->nb_samples);
            }
            av_frame_unref(frame);
        }
    };
    for (const auto& f : encoded.frames) {
        av_new_packet(packet, static_cast<int>(f.size()));
        std::memcpy(packet->data, f.data(), f.size());
        EXPECT_EQ(avcodec_send_packet(d, packet), 0);
        av_packet_unref(packet);
        drain();
    }
    avcodec_send_packet(d, nullptr);
    drain();
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&d);
    return out;
}

AacQuality::Signal generated(const std::string& kind, double seconds, int channels = 2)
{
    const auto frames = static_cast<std::size_t>(seconds * kRate);
    // Channel c starts 31·c samples late and is scaled by 1 − 0.08·c. Channel 5, for example, lags
    // 155 samples at 0.6. Before a channel's delay has passed, it repeats the base's first sample.
    if (kind == "surround") {
        // Music on every channel, each a little later and quieter than the one before (the pairs
        // differ), and a low tone on the fourth (the low-frequency channel of 5.1 and 7.1).
        const AacQuality::Signal base = AacQuality::music(2, 0.7, 0.9f, seconds);
        AacQuality::Signal s(static_cast<std::size_t>(channels), std::vector<float>(frames));
        for (std::size_t c = 0; c < s.size(); ++c)
            for (std::size_t i = 0; i < frames; ++i) {
                const std::size_t from = i >= 31 * c ? i - 31 * c : 0;
                // The fourth channel (index 3) carries only a 60 Hz tone at 0.8, whatever the
                // channel count.
                s[c][i] = c == 3 ? 0.8f * static_cast<float>(std::sin(2 * std::numbers::pi * 60 * static_cast<double>(i) / kRate))
                                 : (1.0f - 0.08f * static_cast<float>(c)) * base[c % 2][from];
            }
        return s;
    }
    if (kind == "centre") return AacQuality::music(2, 0.0, 0.9f, seconds);
    if (kind == "wide") return AacQuality::music(2, 1.0, 0.9f, seconds);
    if (kind == "mono") return AacQuality::music(1, 0.0, 0.9f, seconds);
    AacQuality::Signal s(2, std::vector<float>(frames));
    // A fixed seed makes the noise and clicks the same on every run, so the encoder's choices, and
    // the checks on them below, are repeatable.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
    for (std::size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / kRate;
        if (kind == "tone") {
            s[0][i] = static_cast<float>(0.95 * std::sin(2 * std::numbers::pi * 1000 * t));
            s[1][i] = static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * 550 * t));
        } else if (kind == "noise") {
            s[0][i] = 0.7f * uniform(random);
            s[1][i] = 0.7f * uniform(random);
        } else if (kind == "transients") {
            // Sharp clicks on a quiet bed: the encoder switches to short windows.
            const double beat = std::fmod(t, 0.25);
            // The click covers the first 3 ms of every 0.25 s; for the rest of each beat only the
            // 300 Hz bed is heard on the left and nothing on the right.
            const float click = beat < 0.003 ? 0.9f * uniform(random) : 0.0f;
            s[0][i] = click + 0.01f * static_cast<float>(std::sin(2 * std::numbers::pi * 300 * t));
            s[1][i] = click * 0.8f;
        }
        // "silence": zeros
    }
    return s;
}

struct Material {
    const char* kind;
    std::int64_t bitRate;
    int channels = 2;
    std::uint64_t layout = 0; // 0: FFmpeg's default for the channel count
    // The count the reader must report per frame. For 5.1 that is 4: centre, two pairs and the
    // low-frequency element.
    int elements = 1;         // channel elements a frame holds
    const char* name = "";    // the layout's, for the test's name
};

// gtest prints a failing parameter with this; without it the struct would be shown as raw bytes.
void PrintTo(const Material& m, std::ostream* os)
{
    *os << m.kind << m.name << "_" << m.bitRate;
}

const Material kMaterials[] = {
    {"silence", 256000}, {"tone", 256000},  {"noise", 256000}, {"noise", 64000},  {"transients", 256000},
    {"centre", 256000},  {"centre", 96000}, {"wide", 256000},  {"wide", 48000},   {"mono", 128000, 1},
    {"surround", 384000, 3, AV_CH_LAYOUT_SURROUND, 2, "3_0"},      // centre, pair
    {"surround", 768000, 6, AV_CH_LAYOUT_5POINT1_BACK, 4, "5_1"},  // centre, two pairs, low frequency
    {"surround", 240000, 6, AV_CH_LAYOUT_5POINT1_BACK, 4, "5_1"},
    {"surround", 1024000, 8, AV_CH_LAYOUT_7POINT1, 5, "7_1"},      // centre, three pairs, low frequency
};

class AacBitstreamMaterial : public testing::TestWithParam<Material> {};

TEST_P(AacBitstreamMaterial, everyFrameIsReadToItsEndAndRaisedExactly)
{
    const Material& m = GetParam();
    const AacQuality::Signal signal = generated(m.kind, 3, m.channels);
    ASSERT_EQ(static_cast<int>(signal.size()), m.channels);
    const Encoded original = encode(signal, m.bitRate, m.layout);
    // Three seconds give about 130 frames, so every material is checked over many frames,
    // including the encoder's first and last.
    ASSERT_GT(original.frames.size(), 100u);

    constexpr int kSteps = 6; // 9 dB
    Encoded raised = original;
    AacFrameInfo total;
    for (std::size_t i = 0; i < raised.frames.size(); ++i) {
        SCOPED_TRACE(i);
        std::vector<std::uint8_t>& frame = raised.frames[i];
        AacFrameInfo info;
        // The frame is raised in place; `info` describes the frame as it was before the raise.
        ASSERT_NO_THROW(info = raiseAacFrameLevel(frame, kFrequencyIndex, kSteps));
        EXPECT_EQ(info.channels, static_cast<int>(signal.size()));
        EXPECT_EQ(info.elements, m.elements);
        EXPECT_EQ(info.lowFrequencyElements, m.layout & AV_CH_LOW_FREQUENCY ? 1 : 0);
        // The last element must end within the last byte. An end at bit 8001, for example, needs
        // exactly 1001 bytes, so a frame with a spare byte would fail here.
        EXPECT_EQ((info.endBit + 7) / 8, static_cast<std::int64_t>(frame.size()));
        // Only the global gains changed, each by the steps.
        const AacFrameInfo after = parseAacFrame(frame, kFrequencyIndex);
        for (int c = 0; c < info.channels; ++c) {
            // Each gain rises by exactly the step count and stays at the same bit position, so
            // nothing after it in the frame has moved.
            EXPECT_EQ(after.globalGain[c], info.globalGain[c] + kSteps);
            EXPECT_EQ(after.globalGainBit[c], info.globalGainBit[c]);
        }
        EXPECT_EQ(after.endBit, info.endBit);
        std::size_t differing = 0;
        for (std::size_t b = 0; b < frame.size(); ++b) differing += frame[b] != original.frames[i][b];
        // A gain is 8 bits and may straddle a byte boundary, so each channel may touch at most two
        // bytes.
        EXPECT_LE(differing, 2u * static_cast<std::size_t>(info.channels)); // a gain spans at most two bytes

        // Flags are OR-ed, msMask keeps its largest value and band counts are summed, so the
        // checks below ask whether a tool appeared anywhere in the stream.
        total.shortWindows |= info.shortWindows;
        total.tns |= info.tns;
        total.msMask = std::max(total.msMask, info.msMask);
        total.intensityBands += info.intensityBands;
        total.noiseBands += info.noiseBands;
        total.escapes += info.escapes;
    }

    // What each material makes the encoder use.
    const std::string kind = m.kind;
    if (kind == "transients") {
        EXPECT_TRUE(total.shortWindows);
    }
    if (kind == "tone") {
        EXPECT_GT(total.escapes, 0);
    }
    if (kind == "noise" && m.bitRate < 128000) {
        EXPECT_GT(total.noiseBands, 0);
    }
    if (kind == "wide" && m.bitRate < 128000) {
        EXPECT_GT(total.intensityBands, 0);
    }
    if (kind == "centre") {
        EXPECT_GT(total.msMask, 0);
    }

    // FFmpeg's decoder hears the raised frames as the original ones x 2^(steps/4).
    const std::vector<float> before = decode(original), after = decode(raised);
    ASSERT_EQ(after.size(), before.size());
    // Each step is 2^(1/4), about 1.5 dB. Six steps give 2^1.5 ≈ 2.83.
    const float factor = static_cast<float>(std::exp2(kSteps / 4.0));
    float peak = 0, worst = 0;
    for (std::size_t i = 0; i < before.size(); ++i) {
        peak = std::max(peak, std::fabs(before[i] * factor));
        worst = std::max(worst, std::fabs(after[i] - before[i] * factor));
    }
    // The error allowed is relative to the loudest scaled sample. The 1e-3 floor keeps the bound
    // from reaching zero on silence, where it becomes 1e-8.
    EXPECT_LE(worst, 1e-5f * std::max(peak, 1e-3f)) << "peak " << peak;
}

INSTANTIATE_TEST_SUITE_P(Frames, AacBitstreamMaterial, testing::ValuesIn(kMaterials),
                         [](const testing::TestParamInfo<Material>& info) {
                             // Gives names such as "surround5_1_768k". The two 5.1 entries differ
                             // only in their rate, which keeps the names unique.
                             return std::string(info.param.kind) + info.param.name + "_" + std::to_string(info.param.bitRate / 1000) + "k";
                         });

TEST(AacStandardTables, everyCodebookIsPrefixFreeAndComplete)
{
    std::vector<const AacTables::Codebook*> books{&AacTables::kScalefactor};
    for (const auto& b : AacTables::kSpectrum) books.push_back(&b);
    for (std::size_t n = 0; n < books.size(); ++n) {
        // Codebook n here is listed in the same order as kSpectrum, after the scalefactor book.
        SCOPED_TRACE(n); // 0: scalefactors, then spectrum codebooks 1...11
        const AacTables::Codebook& book = *books[n];
        double kraft = 0;
        for (int i = 0; i < book.size; ++i) {
            ASSERT_GT(book.lengths[i], 0);
            // A code must fit in its length. A length of 4, for example, allows codes 0 to 15.
            ASSERT_LT(book.codes[i], 1u << book.lengths[i]);
            kraft += std::exp2(-book.lengths[i]);
            for (int j = 0; j < book.size; ++j) {
                // Only codes at least as long as code i can have it as a prefix; the check cuts
                // code j down to code i's length and compares.
                if (i == j || book.lengths[j] < book.lengths[i]) continue;
                EXPECT_NE(book.codes[j] >> (book.lengths[j] - book.lengths[i]), book.codes[i]) << i << " is a prefix of " << j;
            }
        }
        // A Kraft sum of exactly 1 means a prefix-free book leaves no bit pattern unused.
        EXPECT_DOUBLE_EQ(kraft, 1.0);
    }
    // Frequency indexes 0 to 12 each have band tables whose last offset closes the long window at
    // 1024 lines and the short window at 128. Index 13 is rejected below.
    for (int f = 0; f < 13; ++f) {
        EXPECT_EQ(AacTables::kLongBands[f].offsets[AacTables::kLongBands[f].bands], 1024);
        EXPECT_EQ(AacTables::kShortBands[f].offsets[AacTables::kShortBands[f].bands], 128);
    }
}

class AacBitstreamErrors : public testing::Test {
protected:
    // One second of stereo is encoded once for the whole suite, and every test here reads from it.
    static void SetUpTestSuite() { stereo_ = new Encoded(encode(generated("centre", 1), 128000)); }
    static void TearDownTestSuite() { delete stereo_; }
    // Frame 20 sits well past the encoder's start-up frames.
    static const std::vector<std::uint8_t>& sample() { return stereo_->frames[20]; }
    static Encoded* stereo_;
};

Encoded* AacBitstreamErrors::stereo_ = nullptr;

TEST_F(AacBitstreamErrors, aFrameCutShortOrWithBytesToSpareIsReported)
{
    std::vector<std::uint8_t> frame = sample();
    // One byte too few, then one byte too many, and each must throw. The second case depends on
    // the end-bit check matching the frame's length exactly.
    const auto cut = std::span<const std::uint8_t>(frame).first(frame.size() - 1);
    EXPECT_THROW(parseAacFrame(cut, kFrequencyIndex), AacBitstreamError);
    frame.push_back(0);
    EXPECT_THROW(parseAacFrame(frame, kFrequencyIndex), AacBitstreamError);
    EXPECT_THROW(parseAacFrame(std::span<const std::uint8_t>(), kFrequencyIndex), AacBitstreamError);
    EXPECT_THROW(parseAacFrame(sample(), 13), AacBitstreamError);
    // A coupling element (type 2), and a frame of nothing but the end element.
    const std::uint8_t coupling[] = {0x40, 0x00, 0x00, 0x00};
    EXPECT_THROW(parseAacFrame(coupling, kFrequencyIndex), AacBitstreamError);
    const std::uint8_t endOnly[] = {0xe0};
    EXPECT_THROW(parseAacFrame(endOnly, kFrequencyIndex), AacBitstreamError);
}

TEST_F(AacBitstreamErrors, aGainThatWouldPassItsRangeIsReportedAndTheFrameLeftAsItWas)
{
    std::vector<std::uint8_t> frame = sample();
    const AacFrameInfo info = parseAacFrame(frame, kFrequencyIndex);
    // Chosen so that the lower of the two gains would land on 256, one past the largest value the
    // raise accepts below.
    const int tooMany = 256 - std::min(info.globalGain[0], info.globalGain[1]);
    try {
        raiseAacFrameLevel(frame, kFrequencyIndex, tooMany);
        ADD_FAILURE() << "no error";
    } catch (const AacBitstreamError& e) {
        EXPECT_NE(std::string(e.what()).find("cannot be raised"), std::string::npos) << e.what();
    }
    // A raise that fails must leave every byte of the frame unchanged.
    EXPECT_EQ(frame, sample());
    // The largest raise that keeps both gains and the largest scalefactor at or under 255 must
    // still go through.
    const int largest = 255 - std::max({info.globalGain[0], info.globalGain[1], info.largestScalefactor});
    EXPECT_NO_THROW(raiseAacFrameLevel(frame, kFrequencyIndex, largest));
}

TEST_F(AacBitstreamErrors, damagedFramesAreReportedOrReadWithoutHarm)
{
    // A changed bit may still leave a readable frame; it must never be read past its end.
    std::mt19937 random(3);
    int reported = 0;
    for (int trial = 0; trial < 2000; ++trial) {
        std::vector<std::uint8_t> frame = stereo_->frames[static_cast<std::size_t>(trial) % stereo_->frames.size()];
        // Bits are counted from the most significant bit of each byte, which is why the mask is
        // 0x80 shifted by the bit's place.
        const std::size_t bit = random() % (frame.size() * 8);
        frame[bit / 8] = static_cast<std::uint8_t>(frame[bit / 8] ^ (0x80u >> (bit % 8)));
        try {
            const AacFrameInfo info = parseAacFrame(frame, kFrequencyIndex);
            // A frame that is still read without error may decode differently, but its end must
            // lie inside the buffer.
            EXPECT_LE(info.endBit, static_cast<std::int64_t>(frame.size()) * 8);
        } catch (const AacBitstreamError&) {
            ++reported;
        }
    }
    // At least one flipped bit in five must be caught out of the 2000.
    EXPECT_GT(reported, 400); // sign bits and many values may change unnoticed; structure may not
}

} // namespace
