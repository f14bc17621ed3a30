// Sound quality and compatibility of written .m4a files, measured as a listener's player hears
// them (the ffmpeg tool's decode, aligned by cross-correlation, no level matching): level and
// peaks kept at any gain, the standard channel configuration at any gain, every channel of a
// song of three to eight channels in its place with its layout,
// FFmpeg's own encode exactly when no headroom is needed, and the peak pass the export runs first.
#include "AacQuality.h"
#include "AudioFileFixtures.h"

#include "Platform/Audio/AudioFile.h"
#include "Platform/Audio/AacStretchEncoder.h"
#include "Platform/Audio/AudioFilePeak.h"
#include "Platform/Foundation/PlatformLog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numbers>
#include <sched.h>

using namespace Audio;
using namespace AudioFileFixtures;

namespace {

constexpr double kSeconds = 3;

struct QualityCase {
    const char* label;
    int channels;
    double width; // 0 centre-heavy, 1 wide
    float gain;
};

void PrintTo(const QualityCase& c, std::ostream* os)
{
    *os << c.label;
}

const QualityCase kQualityCases[] = {
    {"stereo_gain1", 2, 0.0, 1.0f},  {"stereo_gain2_5", 2, 0.0, 2.5f},  {"stereo_gain10", 2, 0.0, 10.0f},
    {"wide_gain1", 2, 1.0, 1.0f},    {"wide_gain2_5", 2, 1.0, 2.5f},
    {"mono_gain1", 1, 0.0, 1.0f},    {"mono_gain2_5", 1, 0.0, 2.5f},    {"mono_gain10", 1, 0.0, 10.0f},
};

// Writes `signal` x gain with the writer, telling it the peak as the export does.
std::string writeBoosted(const std::string& name, const AacQuality::Signal& signal, float gain, bool inParallel = false)
{
    const std::string path = fixturePath(name);
    AudioSettings settings = AudioFormat(44100, static_cast<int>(signal.size())).settings();
    settings.peakBound = gain * AacQuality::peakOf(signal);
    settings.encodeInParallel = inParallel;
    AudioFile file(url(path), settings);
    const AacQuality::Signal boosted = AacQuality::scaled(signal, gain);
    std::vector<const float*> data;
    for (const auto& c : boosted) data.push_back(c.data());
    file.writeFrames(data.data(), static_cast<FrameCount>(boosted.front().size()));
    file.close();
    return path;
}

class AacQualityTest : public testing::TestWithParam<QualityCase> {};

TEST_P(AacQualityTest, keepsLevelAndPeaksWithStandardLayoutAndFFmpegQuality)
{
    const QualityCase& c = GetParam();
    const AacQuality::Signal source = AacQuality::music(c.channels, c.width, 0.9f, kSeconds);
    const AacQuality::Signal reference = AacQuality::scaled(source, c.gain);
    const std::string ours = writeBoosted(std::string(c.label) + ".m4a", source, c.gain);

    const AacQuality::Measure m = AacQuality::measure(reference, AacQuality::decodeWithTool(ours, c.channels));
    ASSERT_GT(m.frames, 100000u);
    EXPECT_EQ(m.lag, 0) << "the edit list removes the encoder delay";
    EXPECT_LT(std::fabs(m.levelDb), 0.05);
    // Nothing clipped above full scale: the loudest samples come back (within AAC's own error).
    EXPECT_GT(m.peakRatioDb, -0.5);

    const auto asc = AacQuality::audioSpecificConfig(ours);
    EXPECT_EQ(AacQuality::declaredChannels(asc), c.channels);
    EXPECT_EQ(probeStream(ours, "channels"), std::to_string(c.channels));
    // The standard configuration (one single-channel element, or one channel pair), no program
    // configuration element, boosted or not.
    EXPECT_EQ(AacQuality::channelConfiguration(asc), c.channels);
    EXPECT_EQ(asc.size(), 2u);

    // As good as FFmpeg's own encode of the material at gain 1: a boosted file pays only for its
    // headroom, and that costs little.
    const std::string wav = fixturePath(std::string(c.label) + ".wav"), tool = fixturePath(std::string(c.label) + "-tool.m4a");
    AacQuality::writeWav(wav, source);
    ASSERT_TRUE(AacQuality::encodeWithTool(wav, tool, 128000 * c.channels));
    const AacQuality::Measure theirs = AacQuality::measure(source, AacQuality::decodeWithTool(tool, c.channels));
    EXPECT_GT(m.snrDb, theirs.snrDb - 1.0) << "FFmpeg's own encode at gain 1: " << theirs.snrDb << " dB";
}

INSTANTIATE_TEST_SUITE_P(Material, AacQualityTest, testing::ValuesIn(kQualityCases),
                         [](const testing::TestParamInfo<QualityCase>& info) { return std::string(info.param.label); });

struct LayoutCase {
    int channels;
    const char* layout;    // as ffprobe names it
    int configuration;     // the AudioSpecificConfig's channel configuration (0: a program configuration)
    float gain;
};

void PrintTo(const LayoutCase& c, std::ostream* os)
{
    *os << c.channels << "ch_gain" << c.gain;
}

// Gain 1 needs no headroom; at 2.5 the tones peak at 1.25 and every element's gains are raised.
const LayoutCase kLayoutCases[] = {
    {3, "3.0", 3, 1.0f}, {3, "3.0", 3, 2.5f}, {4, "4.0", 4, 1.0f}, {4, "4.0", 4, 2.5f},
    {5, "5.0", 5, 1.0f}, {5, "5.0", 5, 2.5f}, {6, "5.1", 6, 1.0f}, {6, "5.1", 6, 2.5f},
    {7, "7.0", 0, 1.0f}, {7, "7.0", 0, 2.5f}, {8, "7.1", 7, 1.0f}, {8, "7.1", 7, 2.5f},
};

class AacChannelLayoutTest : public testing::TestWithParam<LayoutCase> {};

TEST_P(AacChannelLayoutTest, everyChannelComesBackInItsPlaceAtItsLevel)
{
    // A tone of its own per channel; the fourth is low, as a low-frequency channel (5.1, 7.1)
    // carries only the lowest bands.
    static constexpr double kTones[] = {440, 660, 550, 70, 880, 990, 1210, 1320};
    const LayoutCase& c = GetParam();
    const auto frames = static_cast<std::size_t>(1.5 * 44100);
    AacQuality::Signal source(static_cast<std::size_t>(c.channels), std::vector<float>(frames));
    for (std::size_t ch = 0; ch < source.size(); ++ch)
        for (std::size_t i = 0; i < frames; ++i)
            source[ch][i] = static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * kTones[ch] * static_cast<double>(i) / 44100));
    const std::string path = writeBoosted("layout" + std::to_string(c.channels) + ".m4a", source, c.gain);

    EXPECT_EQ(probeStream(path, "channels"), std::to_string(c.channels));
    EXPECT_EQ(probeStream(path, "channel_layout"), c.layout);
    const auto asc = AacQuality::audioSpecificConfig(path);
    EXPECT_EQ(AacQuality::channelConfiguration(asc), c.configuration);
    EXPECT_EQ(AacQuality::declaredChannels(asc), c.channels);

    // Compared sample for sample (tones would align at many lags; the edit list removed the delay).
    const AacQuality::Signal decoded = AacQuality::decodeWithTool(path, c.channels);
    ASSERT_EQ(decoded.size(), source.size());
    ASSERT_GE(decoded.front().size(), frames);
    for (std::size_t ch = 0; ch < source.size(); ++ch) {
        SCOPED_TRACE(ch);
        double signal = 0, error = 0, power = 0;
        for (std::size_t i = 4096; i + 4096 < frames; ++i) {
            const double r = c.gain * source[ch][i], x = decoded[ch][i];
            signal += r * r, error += (r - x) * (r - x), power += x * x;
        }
        EXPECT_LT(std::fabs(10 * std::log10(power / signal)), 0.05);
        // Its own tone, not another channel's (which would leave an error as loud as the signal).
        EXPECT_GT(10 * std::log10(signal / error), 25.0);
    }
}

INSTANTIATE_TEST_SUITE_P(Channels, AacChannelLayoutTest, testing::ValuesIn(kLayoutCases), [](const testing::TestParamInfo<LayoutCase>& info) {
    return std::to_string(info.param.channels) + "ch_" + (info.param.gain > 1 ? "boosted" : "gain1");
});

TEST(AacHeadroom, aFileThatNeedsNoHeadroomDecodesExactlyAsFFmpegsOwnEncode)
{
    for (int channels : {1, 2}) {
        SCOPED_TRACE(channels);
        const AacQuality::Signal source = AacQuality::music(channels, 0.5, 0.9f, 2);
        const std::string ours = writeBoosted("exact" + std::to_string(channels) + ".m4a", source, 1.0f);
        const std::string wav = fixturePath("exact.wav"), tool = fixturePath("exact-tool.m4a");
        AacQuality::writeWav(wav, source);
        ASSERT_EQ(runCommand("ffmpeg -nostdin -y -i " + quoted(wav) + " -c:a aac -b:a " + std::to_string(128000 * channels) +
                             " -flags +bitexact " + quoted(tool)),
                  0);
        EXPECT_EQ(AacQuality::decodeWithTool(ours, channels), AacQuality::decodeWithTool(tool, channels));
    }
}

TEST(AacHeadroom, anUnknownPeakKeepsRoomForSamplesFarBeyondFullScale)
{
    // No peak bound: a song boosted 12x still comes back at its level.
    const AacQuality::Signal source = AacQuality::music(2, 0.0, 0.9f, 2);
    const std::string path = fixturePath("unknown-peak.m4a");
    {
        AudioFile file(url(path), AudioFormat(44100, 2).settings());
        const AacQuality::Signal boosted = AacQuality::scaled(source, 12.0f);
        const float* data[] = {boosted[0].data(), boosted[1].data()};
        file.writeFrames(data, static_cast<FrameCount>(boosted[0].size()));
        file.close();
    }
    const AacQuality::Measure m = AacQuality::measure(AacQuality::scaled(source, 12.0f), AacQuality::decodeWithTool(path, 2));
    EXPECT_LT(std::fabs(m.levelDb), 0.05);
    EXPECT_GT(m.peakRatioDb, -0.5);
    EXPECT_EQ(probeStream(path, "channels"), "2");
}

// The worst SNR of any 4096-frame block (aligned by `lag`), the place a bad join would show.
double worstBlockSnr(const AacQuality::Signal& reference, const AacQuality::Signal& decoded, int lag)
{
    double worst = 1e9;
    const std::size_t n = std::min(reference.front().size(), decoded.front().size() - static_cast<std::size_t>(std::max(0, lag)));
    for (std::size_t from = 4096; from + 8192 < n; from += 4096) {
        double signal = 0, error = 0;
        for (std::size_t c = 0; c < reference.size(); ++c)
            for (std::size_t i = from; i < from + 4096; ++i) {
                const double r = reference[c][i], x = decoded[c][static_cast<std::size_t>(static_cast<std::int64_t>(i) + lag)];
                signal += r * r;
                error += (r - x) * (r - x);
            }
        worst = std::min(worst, 10 * std::log10(signal / std::max(error, 1e-30)));
    }
    return worst;
}

TEST(AacStretches, stretchesEncodedAtOnceJoinSeamlesslyAtTheSameQualityAndLength)
{
    // 30 s: three stretches, two joins; no headroom and boosted (the channel pair's gains raised).
    for (float gain : {1.0f, 2.5f}) {
        SCOPED_TRACE(gain);
        const AacQuality::Signal source = AacQuality::music(2, 0.3, 0.9f, 30);
        const AacQuality::Signal reference = AacQuality::scaled(source, gain);
        const std::string single = writeBoosted("single.m4a", source, gain);
        const std::string parallel = writeBoosted("parallel.m4a", source, gain, true);

        const AacQuality::Signal one = AacQuality::decodeWithTool(single, 2), many = AacQuality::decodeWithTool(parallel, 2);
        ASSERT_EQ(many.front().size(), one.front().size());
        const AacQuality::Measure a = AacQuality::measure(reference, one), b = AacQuality::measure(reference, many);
        EXPECT_EQ(b.lag, 0);
        EXPECT_LT(std::fabs(b.levelDb), 0.05);
        EXPECT_GT(b.peakRatioDb, -0.5);
        EXPECT_GT(b.snrDb, a.snrDb - 0.5);
        EXPECT_GT(worstBlockSnr(reference, many, b.lag), worstBlockSnr(reference, one, a.lag) - 3.0);
        EXPECT_EQ(AacQuality::audioSpecificConfig(parallel), AacQuality::audioSpecificConfig(single));

        AudioFile reader(url(parallel));
        EXPECT_EQ(reader.length(), static_cast<FrameCount>(reference.front().size()));
    }
}

// The error of `decoded` (aligned, lag 0) against `reference` over the half second after each
// join of the parallel encode, one value per join.
std::vector<double> errorAfterJoins(const AacQuality::Signal& reference, const AacQuality::Signal& decoded)
{
    constexpr std::size_t kStretch = std::size_t{Audio::detail::AacStretchEncoder::kStretchFrames} * 1024, kHalfSecond = 22050;
    std::vector<double> errors;
    const std::size_t n = std::min(reference.front().size(), decoded.front().size());
    // A stretch's first frame starts its output one frame (the encoder delay) early.
    for (std::size_t join = kStretch - 1024; join + kHalfSecond < n; join += kStretch) {
        double error = 0;
        for (std::size_t c = 0; c < reference.size(); ++c)
            for (std::size_t i = join; i < join + kHalfSecond; ++i) error += (reference[c][i] - decoded[c][i]) * (reference[c][i] - decoded[c][i]);
        errors.push_back(error);
    }
    return errors;
}

TEST(AacStretches, theHalfSecondAfterEachJoinIsAsGoodAsOneEncodersAndSoIsTheWholeSong)
{
    // Three joins, in music whose loudness changes from section to section (2.7 s each): each
    // stretch's encoder must have settled by its first kept frame.
    static constexpr double kLevels[] = {1.0, 0.15, 0.6, 0.05, 0.9, 0.3, 1.0, 0.02, 0.5};
    AacQuality::Signal source = AacQuality::music(2, 0.3, 0.9f, 36.5);
    for (auto& channel : source)
        for (std::size_t i = 0; i < channel.size(); ++i) channel[i] *= static_cast<float>(kLevels[i / 119070 % 9]);
    const AacQuality::Signal one = AacQuality::decodeWithTool(writeBoosted("joins-single.m4a", source, 1.0f), 2);
    const AacQuality::Signal many = AacQuality::decodeWithTool(writeBoosted("joins-parallel.m4a", source, 1.0f, true), 2);
    const AacQuality::Measure a = AacQuality::measure(source, one), b = AacQuality::measure(source, many);
    ASSERT_EQ(b.lag, 0);
    EXPECT_GT(b.snrDb, a.snrDb - 0.1) << "one encoder: " << a.snrDb << " dB";
    const std::vector<double> single = errorAfterJoins(source, one), parallel = errorAfterJoins(source, many);
    ASSERT_EQ(parallel.size(), 3u);
    for (std::size_t j = 0; j < parallel.size(); ++j)
        EXPECT_LT(10 * std::log10(parallel[j] / single[j]), 1.0) << "join " << j + 1;
}

TEST(AacHeadroom, samplesBeyondTheAnnouncedPeakAreReported)
{
    const AacQuality::Signal source = AacQuality::music(1, 0.0, 0.9f, 1);
    const std::string path = fixturePath("wrong-bound.m4a");
    AudioSettings settings = AudioFormat(44100, 1).settings();
    settings.peakBound = 0.9; // but the samples are written at 2.5 x that
    {
        AudioFile file(url(path), settings);
        const AacQuality::Signal loud = AacQuality::scaled(source, 2.5f);
        const float* data[] = {loud[0].data()};
        file.writeFrames(data, static_cast<FrameCount>(loud[0].size()));
        file.close();
    }
    const auto entries = Foundation::platformLogEntries("Audio");
    EXPECT_EQ(std::count_if(entries.begin(), entries.end(), [](const std::string& e) { return e.find("beyond the announced peak") != std::string::npos; }),
              1);
}

TEST(AacStretches, onOneCoreTheWriterRunsOneEncoderThroughTheSong)
{
    cpu_set_t all, one;
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    CPU_ZERO(&one);
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &all)) {
            CPU_SET(cpu, &one);
            break;
        }
    const AacQuality::Signal source = AacQuality::music(2, 0.3, 0.9f, 15);
    const std::string single = writeBoosted("one-encoder.m4a", source, 1.0f);
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    const std::string pinned = writeBoosted("pinned.m4a", source, 1.0f, true);
    sched_setaffinity(0, sizeof all, &all);
    EXPECT_EQ(AacQuality::decodeWithTool(pinned, 2), AacQuality::decodeWithTool(single, 2));
}

TEST(AudioFilePeak, findsTheLargestSampleOfAnyChannelAnywhereInTheFile)
{
    struct Case {
        const char* label;
        int channels;
        FrameCount frames;
        FrameCount at;
        float value;
    };
    const Case cases[] = {
        {"short_stereo", 2, 44100, 30000, -0.625f},
        {"long_mono_late", 1, 5000000, 4800000, 1.75f}, // read in several stretches at once
        {"silent", 1, 1000, 0, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        AacQuality::Signal s(static_cast<std::size_t>(c.channels), std::vector<float>(static_cast<std::size_t>(c.frames)));
        for (auto& channel : s)
            for (std::size_t i = 0; i < channel.size(); ++i) channel[i] = c.value == 0 ? 0.0f : 0.25f * static_cast<float>(std::sin(0.01 * static_cast<double>(i)));
        s.back()[static_cast<std::size_t>(c.at)] = c.value;
        const std::string path = fixturePath(std::string(c.label) + "-peak.wav");
        AacQuality::writeWav(path, s);
        EXPECT_FLOAT_EQ(static_cast<float>(measureFilePeak(url(path))), std::max(std::fabs(c.value), c.value == 0 ? 0.0f : 0.25f));
    }
    EXPECT_THROW(measureFilePeak(url(fixturePath("missing.mp3"))), Foundation::Error);
}

} // namespace
