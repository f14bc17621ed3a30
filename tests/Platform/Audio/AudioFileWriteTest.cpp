// Writing audio files: AAC in MP4 for ".m4a" (rate, channels, exact duration, level, no clipping),
// PCM for ".wav", ".caf" and ".aiff", streaming writes, finalising, and errors.
#include "AudioFileFixtures.h"

#include "Platform/Audio/AudioFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <numbers>

using namespace Audio;
using namespace AudioFileFixtures;

namespace {

// A test signal: a 440 Hz sine per channel (a different phase per channel) at `amplitude`, with
// a louder stretch at 1.5 in the middle third.
PCMBuffer makeSignal(const AudioFormat& format, FrameCount frames, float amplitude = 0.5f)
{
    PCMBuffer buffer(format, frames);
    // The writers and the comparisons below use only frameLength() frames, so the whole capacity
    // is marked as content before it is filled.
    buffer.setFrameLength(frames);
    for (int c = 0; c < format.channelCount(); ++c) {
        float* data = buffer.channelData(c);
        for (FrameCount i = 0; i < frames; ++i) {
            // The middle third runs from frames/3 to 2*frames/3; for 132301 frames that is frames
            // 44100 to 88199, at 1.5 instead of `amplitude`.
            const double a = (i >= frames / 3 && i < 2 * frames / 3) ? 1.5 : amplitude;
            // Adding the channel index shifts each channel's phase by one radian, so channels
            // carry different samples and a swapped channel is detectable.
            data[i] = static_cast<float>(a * std::sin(2 * std::numbers::pi * 440.0 * static_cast<double>(i) / format.sampleRate() + c));
        }
    }
    return buffer;
}

// Writes `signal` in chunks of `chunk` frames (the last one shorter).
void writeInChunks(AudioFile& file, const PCMBuffer& signal, FrameCount chunk)
{
    // One piece buffer of capacity `chunk` is reused for every write.
    PCMBuffer piece(signal.format(), chunk);
    for (FrameCount at = 0; at < signal.frameLength(); at += chunk) {
        // Only the last chunk is short: 132301 frames in chunks of 4099 give 32 full writes
        // (131168 frames) and a final one of 1133.
        const FrameCount n = std::min(chunk, signal.frameLength() - at);
        for (int c = 0; c < signal.channelCount(); ++c)
            std::copy(signal.channelData(c) + at, signal.channelData(c) + at + n, piece.channelData(c));
        // Without this the final short write would also send the frames left in the piece from the
        // previous chunk.
        piece.setFrameLength(n);
        file.write(piece);
    }
}

double decibels(double ratio)
{
    // Converts an amplitude ratio: a ratio of 1 is 0 dB, and 0.944 is about -0.5 dB.
    return 20.0 * std::log10(ratio);
}

// One m4a layout: sample rate, channel count, total frames and the chunk size passed to
// writeInChunks.
struct M4aCase {
    const char* label;
    double rate;
    int channels;
    FrameCount frames;
    FrameCount chunk;
};

void PrintTo(const M4aCase& c, std::ostream* os)
{
    *os << c.label;
}

// Odd frame counts and chunk sizes that do not divide them: 96000 in chunks of 65536 is one large
// write then 30464, and 44101 in chunks of 333 is 132 writes then 145 frames.
const M4aCase kM4aCases[] = {
    {"stereo_44k", 44100, 2, 132301, 4099},
    {"mono_44k", 44100, 1, 100000, 1024},
    {"stereo_48k", 48000, 2, 96000, 65536},
    {"mono_22k", 22050, 1, 44101, 333},
};

class AudioFileM4aTest : public testing::TestWithParam<M4aCase> {};

TEST_P(AudioFileM4aTest, writesAacInMp4ThatReadsBackWithTheSameShapeAndLevel)
{
    const M4aCase& c = GetParam();
    const AudioFormat format(c.rate, c.channels);
    const PCMBuffer signal = makeSignal(format, c.frames);
    const std::string path = fixturePath(std::string("out_") + c.label + ".m4a");
    {
        // The ".m4a" extension together with the settings opens the file for writing AAC in MP4.
        AudioFile writer(url(path), format.settings());
        EXPECT_TRUE(writer.isForWriting());
        EXPECT_EQ(writer.processingFormat(), format);
        writeInChunks(writer, signal, c.chunk);
        // While writing, length() counts the frames handed over so far.
        EXPECT_EQ(writer.length(), c.frames);
        // The file is finished here, before the reader below opens it; the enclosing scope also
        // destroys the writer.
        writer.close();
    }

    // The external probe checks codec, profile and channel count without going through AudioFile's
    // own reader.
    EXPECT_EQ(probeStream(path, "codec_name"), "aac");
    EXPECT_EQ(probeStream(path, "profile"), "LC");
    EXPECT_EQ(probeStream(path, "channels"), std::to_string(c.channels));

    AudioFile reader(url(path));
    EXPECT_EQ(reader.processingFormat(), format);
    // Exactly the written frame count: encoder delay and padding are not counted in the length.
    EXPECT_EQ(reader.length(), c.frames);
    const PCMBuffer back = readAll(reader);
    ASSERT_EQ(back.frameLength(), c.frames);
    for (int ch = 0; ch < c.channels; ++ch) {
        // Each channel is checked for level in the quiet and loud parts, for peaks above 1.0 and,
        // over 1000 frames from the middle of the quiet part, for alignment with the source; at
        // 440 Hz and amplitude 0.5 a one-frame slip moves samples by up to about 0.031, so a
        // remaining delay of two or more frames exceeds the 0.05 limit.
        SCOPED_TRACE(ch);
        // Level of the quiet part (0.5) and of the loud part (1.5), away from the steps.
        const FrameCount third = c.frames / 3;
        // Ratios of decoded to source RMS, in windows starting a quarter of a third into each part
        // (11025 and 55125 for 132301 frames), so the level steps at frames/3 and 2*frames/3 stay
        // outside them.
        const double quiet = rms(back, ch, third / 4, third * 3 / 4) / rms(signal, ch, third / 4, third * 3 / 4);
        const double loud = rms(back, ch, third + third / 4, third + third * 3 / 4) / rms(signal, ch, third + third / 4, third + third * 3 / 4);
        // Within 0.5 dB means a ratio between roughly 0.944 and 1.059.
        EXPECT_LT(std::fabs(decibels(quiet)), 0.5);
        EXPECT_LT(std::fabs(decibels(loud)), 0.5);
        // Samples above 1.0 come back above 1.0: nothing clipped them.
        EXPECT_GT(peak(back, ch), 1.4f);
        // Aligned with the source: the decoder's delay was removed.
        EXPECT_LT(largestDifference(back, third / 2, signal, third / 2, 1000) , 0.05);
    }
}

// Test names end in the case label, e.g. stereo_44k.
INSTANTIATE_TEST_SUITE_P(Layouts, AudioFileM4aTest, testing::ValuesIn(kM4aCases),
                         [](const testing::TestParamInfo<M4aCase>& info) { return std::string(info.param.label); });

TEST(AudioFileWriteTest, threeChannelsComeBackEachInItsPlace)
{
    // Left, right, centre (3.0), the standard configuration of three channels; each channel's sine
    // has its own phase, so a channel that came back in another place would differ from it.
    const AudioFormat format(44100, 3);
    // 60000 frames in chunks of 5000 are twelve equal writes.
    const FrameCount frames = 60000;
    const PCMBuffer signal = makeSignal(format, frames);
    const std::string path = fixturePath("out_three.m4a");
    {
        AudioFile writer(url(path), format.settings());
        writeInChunks(writer, signal, 5000);
        writer.close();
    }
    EXPECT_EQ(probeStream(path, "channels"), "3");
    // The layout string as the probe reports it for left, right and centre.
    EXPECT_EQ(probeStream(path, "channel_layout"), "3.0");
    AudioFile reader(url(path));
    EXPECT_EQ(reader.length(), frames);
    const PCMBuffer back = readAll(reader);
    ASSERT_EQ(back.channelCount(), 3);
    for (int c = 0; c < 3; ++c) {
        SCOPED_TRACE(c);
        double worst = 0;
        // Frames 10000 to 10999 lie in the quiet part, which starts the loud stretch only at
        // 20000.
        for (FrameCount i = frames / 6; i < frames / 6 + 1000; ++i)
            worst = std::max(worst, std::fabs(static_cast<double>(back.channelData(c)[i]) - signal.channelData(c)[i]));
        EXPECT_LT(worst, 0.05);
        // The 1.5 stretch must survive in each channel, unclipped.
        EXPECT_GT(peak(back, c), 1.4f);
    }
}

// One PCM case: file name (its extension picks the container), sample format, largest allowed
// sample difference on read-back, and the codec name the probe should report.
struct PcmCase {
    const char* label;
    const char* name;
    SampleFormat sampleFormat;
    double tolerance;
    const char* codec;
};

void PrintTo(const PcmCase& c, std::ostream* os)
{
    *os << c.label;
}

// Integer tolerances are one quantisation step, 1/32768 for 16 bits and 1/8388608 for 24 bits,
// plus 1e-7 of slack; float round-trips exactly.
const PcmCase kPcmCases[] = {
    {"wav_float", "pcm.wav", SampleFormat::Float32, 0.0, "pcm_f32le"},
    {"wav_int16", "pcm16.wav", SampleFormat::Int16, 1.0 / 32768 + 1e-7, "pcm_s16le"},
    {"wav_int24", "pcm24.wav", SampleFormat::Int24, 1.0 / 8388608 + 1e-7, "pcm_s24le"},
    {"caf_float", "pcm.caf", SampleFormat::Float32, 0.0, "pcm_f32le"},
    {"aiff_int16", "pcm.aiff", SampleFormat::Int16, 1.0 / 32768 + 1e-7, "pcm_s16be"},
};

class AudioFilePcmTest : public testing::TestWithParam<PcmCase> {};

TEST_P(AudioFilePcmTest, writesPcmThatReadsBackSampleForSample)
{
    const PcmCase& c = GetParam();
    const AudioFormat format(44100, 2);
    // At 0.25 only the middle stretch at 1.5 exceeds full scale.
    const PCMBuffer signal = makeSignal(format, 50001, 0.25f);
    AudioSettings settings = format.settings();
    settings.sampleFormat = c.sampleFormat;
    const std::string path = fixturePath(c.name);
    {
        AudioFile writer(url(path), settings);
        // No close(): leaving the scope destroys the writer, which finishes the file.
        writeInChunks(writer, signal, 777);
    }
    EXPECT_EQ(probeStream(path, "codec_name"), c.codec);
    AudioFile reader(url(path));
    EXPECT_EQ(reader.processingFormat(), format);
    ASSERT_EQ(reader.length(), 50001);
    const PCMBuffer back = readAll(reader);
    // Integer formats clip the 1.5 stretch; compare the quiet parts only for them.
    const bool isFloat = c.sampleFormat == SampleFormat::Float32;
    // For integer formats only the first 16667 frames (50001/3) are compared, which ends just
    // before the 1.5 stretch starts at frame 16667.
    const FrameCount span = isFloat ? 50001 : 50001 / 3;
    EXPECT_LE(largestDifference(back, 0, signal, 0, span), c.tolerance);
    if (!isFloat) {
        // The clipped stretch reads back at full scale, 1.0.
        EXPECT_NEAR(peak(back, 0), 1.0f, 1e-3f);
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, AudioFilePcmTest, testing::ValuesIn(kPcmCases),
                         [](const testing::TestParamInfo<PcmCase>& info) { return std::string(info.param.label); });

TEST(AudioFileWriteTest, theFileExistsFromCreationAndTheDestructorFinalisesIt)
{
    const std::string path = fixturePath("unclosed.m4a");
    const AudioFormat format(44100, 2);
    {
        AudioFile writer(url(path), format.settings());
        EXPECT_TRUE(std::filesystem::exists(path));
        // One large write, as a whole-song render hands over.
        const PCMBuffer signal = makeSignal(format, 10 * 44100);
        // All 441000 frames go through a single write call.
        writer.write(signal);
        // No close(): the destructor finishes the file.
    }
    AudioFile reader(url(path));
    EXPECT_EQ(reader.length(), 10 * 44100);
}

TEST(AudioFileWriteTest, anEmptyWavIsValid)
{
    const std::string path = fixturePath("empty.wav");
    { AudioFile writer(url(path), AudioFormat(44100, 1).settings()); }
    // The writer in the scope above wrote nothing; the file still needs a valid header with its
    // format and a length of 0.
    AudioFile reader(url(path));
    EXPECT_EQ(reader.length(), 0);
    EXPECT_EQ(reader.processingFormat(), AudioFormat(44100, 1));
}

TEST(AudioFileWriteTest, refusesWhatItCannotWrite)
{
    // Each case expects the given error code and a message that contains the path.
    const AudioSettings stereo = AudioFormat(44100, 2).settings();
    struct Case {
        std::string path;
        AudioSettings settings;
        int code;
    };
    AudioSettings badRate = stereo;
    // A rate the m4a writer rejects.
    badRate.sampleRate = 12345;
    AudioSettings noChannels = stereo;
    // Zero channels are refused for a WAV.
    noChannels.channelCount = 0;
    const Case cases[] = {
        {fixturePath("song.xyz"), stereo, AudioFile::UnsupportedType},
        {fixturePath("no-such-folder/song.m4a"), stereo, AudioFile::CannotCreate},
        {fixturePath("odd-rate.m4a"), badRate, AudioFile::UnsupportedType},
        {fixturePath("no-channels.wav"), noChannels, AudioFile::UnsupportedType},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        try {
            AudioFile writer(url(c.path), c.settings);
            ADD_FAILURE() << "created";
        } catch (const Foundation::Error& e) {
            EXPECT_EQ(e.domain(), AudioFile::errorDomain);
            EXPECT_EQ(e.code(), c.code) << e.localizedDescription();
            // The message must name the file that failed.
            EXPECT_NE(e.localizedDescription().find(c.path), std::string::npos) << e.localizedDescription();
        }
    }
}

TEST(AudioFileWriteTest, misuseIsAnErrorAndLosesNothingWritten)
{
    const std::string path = fixturePath("misuse.wav");
    const AudioFormat format(44100, 2);
    AudioFile writer(url(path), format.settings());
    writer.write(makeSignal(format, 1000));

    // Runs `action` and requires a Foundation::Error with `code`; returning without one is a
    // failure.
    auto expectCode = [](int code, const std::function<void()>& action) {
        try {
            action();
            ADD_FAILURE() << "no error";
        } catch (const Foundation::Error& e) {
            EXPECT_EQ(e.code(), code) << e.localizedDescription();
        }
    };
    // A mono buffer for a stereo writer.
    expectCode(AudioFile::InvalidArgument, [&] { writer.write(makeSignal(AudioFormat(44100, 1), 10)); });
    PCMBuffer into(format, 10);
    // A writer cannot be read from, nor copied as a reader.
    expectCode(AudioFile::InvalidArgument, [&] { writer.read(into); });
    expectCode(AudioFile::InvalidArgument, [&] { writer.openReaderCopy(); });
    writer.close();
    // A second close() must not throw.
    writer.close(); // twice is fine
    expectCode(AudioFile::InvalidArgument, [&] { writer.write(makeSignal(format, 10)); });
    // Reopening finds exactly the 1000 frames written before the errors: nothing lost, nothing
    // added.
    EXPECT_EQ(AudioFile(url(path)).length(), 1000);
}

TEST(AudioFileWriteTest, aFullDiskIsReportedOnceNotSwallowed)
{
    // Every write to /dev/full fails with "No space left on device": while the samples are
    // written (much audio), or only when the file is finished (a little).
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    // "much" writes 20 × 44100 frames, so the failure can come while samples go out; "little"
    // writes 100 frames once, so it can come only when the file is finished.
    const struct {
        const char* name;
        FrameCount frames;
        int writes;
    } cases[] = {
        {"full-much.m4a", 44100, 20},
        {"full-little.m4a", 100, 1},
        {"full-much.wav", 44100, 20},
        {"full-little.wav", 100, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = fixturePath(c.name);
        // create_symlink fails if the path already exists, e.g. from an earlier run.
        std::filesystem::remove(path);
        std::filesystem::create_symlink("/dev/full", path);
        const AudioFormat format(44100, 2);
        std::string message;
        // The error may come from the constructor, a write or close(); the single catch records
        // whichever comes first.
        try {
            AudioFile writer(url(path), format.settings());
            const PCMBuffer signal = makeSignal(format, c.frames);
            for (int i = 0; i < c.writes; ++i) writer.write(signal);
            writer.close();
        } catch (const Foundation::Error& e) {
            EXPECT_EQ(e.domain(), AudioFile::errorDomain);
            // If nothing threw, the message stays empty and the comparison below fails; the exact
            // text requires the cause to appear once.
            message = e.localizedDescription();
        }
        // The cause, once.
        EXPECT_EQ(message, "The audio file \"" + path + "\" could not be written: No space left on device.");
    }
}

} // namespace
