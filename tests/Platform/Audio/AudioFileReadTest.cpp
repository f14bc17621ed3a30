// Reading audio files: exact lengths, formats, chunked reads and sample-accurate seeking for every
// format the app accepts.
#include "AudioFileFixtures.h"

#include "Platform/Audio/AudioFile.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace Audio;
using namespace AudioFileFixtures;

namespace {

struct FormatCase {
    const char* label;
    const char* fileName;
    const char* codecArgs;
    int rate;
    int channels;
    bool lossless;
    bool lengthIsSource;   // the container states delay and padding: length == frames encoded
    bool toolAgrees;       // the ffmpeg tool decodes the same number of frames
};

void PrintTo(const FormatCase& c, std::ostream* os)
{
    *os << c.label;
}

constexpr std::int64_t kFrames = 88211; // two seconds and an odd remainder at 44.1 kHz

const FormatCase kFormats[] = {
    {"mp3", "tone.mp3", "-c:a libmp3lame -b:a 192k", 44100, 2, false, true, true},
    {"mp3_mono_22k", "mono22k.mp3", "-c:a libmp3lame -b:a 64k", 22050, 1, false, true, true},
    {"mp3_without_info_tag", "bare.mp3", "-c:a libmp3lame -b:a 128k -write_xing 0", 44100, 2, false, false, true},
    {"mp3_vbr", "vbr.mp3", "-c:a libmp3lame -q:a 2", 44100, 2, false, true, true},
    {"mp3_8k_low_rate", "low8k.mp3", "-c:a libmp3lame -b:a 8k", 8000, 1, false, true, true},
    // The tool keeps the encoder's padding at the end of MP4 audio (and its own AAC writer ends the
    // stream a few frames short); the length must be what the container's edit list states.
    // Noise substitution is off: its random generator would make a decode that starts mid-stream
    // differ from a continuous one in noisy frames.
    {"m4a", "tone.m4a", "-c:a aac -b:a 192k -aac_pns 0", 44100, 2, false, false, false},
    {"aac_adts", "tone.aac", "-c:a aac -b:a 128k -aac_pns 0", 44100, 2, false, false, true},
    {"flac", "tone.flac", "-c:a flac", 44100, 2, true, true, true},
    {"wav_int16", "tone16.wav", "-c:a pcm_s16le", 44100, 2, true, true, true},
    {"wav_float", "tonef.wav", "-c:a pcm_f32le", 44100, 2, true, true, true},
    {"ogg_vorbis", "tone.ogg", "-c:a libvorbis -q:a 5", 44100, 2, false, true, true},
    {"opus", "tone.opus", "-c:a libopus -b:a 128k", 48000, 2, false, true, true},
    {"aiff", "tone.aiff", "-c:a pcm_s16be", 44100, 2, true, true, true},
    {"caf", "tone.caf", "-c:a pcm_s16le", 44100, 2, true, true, true},
};

class AudioFileFormatTest : public testing::TestWithParam<FormatCase> {
protected:
    void SetUp() override
    {
        AudioFile::clearLengthCacheForTesting();
        const FormatCase& c = GetParam();
        frames_ = c.rate == 44100 ? kFrames : kFrames * c.rate / 44100;
        path_ = makeTone(c.fileName, c.codecArgs, frames_, c.rate, c.channels);
    }

    std::string path_;
    std::int64_t frames_ = 0;
};

TEST_P(AudioFileFormatTest, opensWithExactLengthAndTheFilesOwnFormat)
{
    const FormatCase& c = GetParam();
    AudioFile file(url(path_));
    EXPECT_EQ(file.processingFormat(), AudioFormat(c.rate, c.channels));
    EXPECT_FALSE(file.isForWriting());
    EXPECT_EQ(file.framePosition(), 0);
    if (c.lengthIsSource) {
        EXPECT_EQ(file.length(), frames_);
    }
    if (c.toolAgrees) {
        EXPECT_EQ(file.length(), framesDecodedByTool(path_, c.channels));
    }
    if (std::string(c.label) == "m4a") {
        EXPECT_EQ(probeStream(path_, "time_base"), "1/44100");
        EXPECT_EQ(std::to_string(file.length()), probeStream(path_, "duration_ts"));
    }

    // The decoder really delivers that many frames: the last chunk ends exactly at the length.
    PCMBuffer chunk(file.processingFormat(), 4000);
    FrameCount total = 0;
    for (;;) {
        file.read(chunk);
        if (chunk.frameLength() == 0) break;
        total += chunk.frameLength();
    }
    EXPECT_EQ(total, file.length());
    EXPECT_EQ(file.framePosition(), file.length());

    // The tone is there: the left channel carries a 0.5-amplitude sine (RMS about 0.354).
    PCMBuffer all = readAll(file);
    EXPECT_NEAR(rms(all, 0, all.frameLength() / 4, all.frameLength() / 2), 0.3536, 0.02);
}

TEST_P(AudioFileFormatTest, aReadAfterASeekEqualsTheSameFramesOfAFullRead)
{
    const FormatCase& c = GetParam();
    AudioFile file(url(path_));
    const PCMBuffer all = readAll(file);
    const FrameCount length = file.length();
    ASSERT_EQ(all.frameLength(), length);
    // A one-frame slip of the 1 kHz tone changes samples by up to 0.07; lossy decoders that start
    // mid-stream settle to within a hair of a continuous decode.
    const double tolerance = c.lossless ? 0.0 : 1e-3;

    const FrameCount targets[] = {length / 2 + 7, 1, 4095, length - 1, 12345, 0, length / 3, 1152 * 9 + 3, length - 3000, 44100 + 17};
    PCMBuffer chunk(file.processingFormat(), 2048);
    for (FrameCount target : targets) {
        if (target >= length) continue;
        SCOPED_TRACE(target);
        file.setFramePosition(target);
        EXPECT_EQ(file.framePosition(), target);
        file.read(chunk);
        const FrameCount expected = std::min<FrameCount>(2048, length - target);
        ASSERT_EQ(chunk.frameLength(), expected);
        EXPECT_LE(largestDifference(chunk, 0, all, target, expected), tolerance);
        EXPECT_EQ(file.framePosition(), target + expected);
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, AudioFileFormatTest, testing::ValuesIn(kFormats),
                         [](const testing::TestParamInfo<FormatCase>& info) { return std::string(info.param.label); });

TEST(AudioFileReadTest, aReaderCopyReadsIndependentlyOfTheOriginal)
{
    const std::string path = makeTone("copy.mp3", "-c:a libmp3lame -b:a 192k", kFrames);
    auto file = AudioFile::openForReading(url(path));
    PCMBuffer first(file->processingFormat(), 1000);
    file->read(first);
    ASSERT_EQ(file->framePosition(), 1000);

    auto copy = file->openReaderCopy();
    EXPECT_EQ(copy->length(), file->length());
    EXPECT_EQ(copy->processingFormat(), file->processingFormat());
    EXPECT_EQ(copy->framePosition(), 0);
    copy->setFramePosition(50000);
    PCMBuffer fromCopy(file->processingFormat(), 1000);
    copy->read(fromCopy);

    EXPECT_EQ(file->framePosition(), 1000);
    PCMBuffer next(file->processingFormat(), 1000);
    file->read(next);
    file->setFramePosition(50000);
    PCMBuffer same(file->processingFormat(), 1000);
    file->read(same);
    EXPECT_EQ(largestDifference(fromCopy, 0, same, 0, 1000), 0.0);

    // The copy outlives the original.
    file.reset();
    copy->setFramePosition(0);
    PCMBuffer again(copy->processingFormat(), 1000);
    copy->read(again);
    EXPECT_EQ(largestDifference(again, 0, first, 0, 1000), 0.0);
}

TEST(AudioFileReadTest, readsStopAtTheEndAndClampPositions)
{
    const std::string path = makeTone("end.flac", "-c:a flac", 10000);
    AudioFile file(url(path));
    PCMBuffer buffer(file.processingFormat(), 4096);

    file.setFramePosition(9000);
    file.read(buffer);
    EXPECT_EQ(buffer.frameLength(), 1000);
    file.read(buffer);
    EXPECT_EQ(buffer.frameLength(), 0);

    file.setFramePosition(-5);
    EXPECT_EQ(file.framePosition(), 0);
    file.setFramePosition(20000);
    EXPECT_EQ(file.framePosition(), 10000);

    file.setFramePosition(100);
    file.read(buffer, 10); // a frame count below the capacity
    EXPECT_EQ(buffer.frameLength(), 10);
    EXPECT_EQ(file.framePosition(), 110);
}

TEST(AudioFileReadTest, aBufferWithTheWrongChannelCountIsRefused)
{
    const std::string path = makeTone("stereo.wav", "-c:a pcm_s16le", 1000);
    AudioFile file(url(path));
    PCMBuffer mono(AudioFormat(44100, 1), 100);
    try {
        file.read(mono);
        FAIL() << "expected an error";
    } catch (const Foundation::Error& e) {
        EXPECT_EQ(e.domain(), AudioFile::errorDomain);
        EXPECT_EQ(e.code(), AudioFile::InvalidArgument);
    }
    EXPECT_EQ(file.framePosition(), 0);
}

TEST(AudioFileReadTest, theLengthCacheFollowsChangesToTheFile)
{
    AudioFile::clearLengthCacheForTesting();
    const std::string path = makeTone("changing.mp3", "-c:a libmp3lame -b:a 192k", 30000);
    EXPECT_EQ(AudioFile(url(path)).length(), 30000);
    EXPECT_EQ(AudioFile(url(path)).length(), 30000); // from the cache

    // Same name, new content: the cache must not answer for it.
    const std::string other = makeTone("other.mp3", "-c:a libmp3lame -b:a 192k", 20000);
    std::filesystem::copy_file(other, path, std::filesystem::copy_options::overwrite_existing);
    EXPECT_EQ(AudioFile(url(path)).length(), 20000);
}

TEST(AudioFileReadTest, anAudioStreamBesideCoverArtIsFound)
{
    const std::string cover = fixturePath("cover.png");
    ASSERT_EQ(runCommand("ffmpeg -hide_banner -nostdin -y -f lavfi -i color=c=red:s=64x64 -frames:v 1 " + quoted(cover)), 0);
    const std::string tone = makeTone("plain.mp3", "-c:a libmp3lame -b:a 128k", 20000);
    const std::string path = fixturePath("withcover.mp3");
    ASSERT_EQ(runCommand("ffmpeg -hide_banner -nostdin -y -i " + quoted(tone) + " -i " + quoted(cover) +
                         " -map 0:a -map 1:v -c copy -id3v2_version 3 -disposition:v attached_pic " + quoted(path)),
              0);
    AudioFile file(url(path));
    EXPECT_EQ(file.length(), framesDecodedByTool(path, 2));
    EXPECT_EQ(file.processingFormat().channelCount(), 2);
}

} // namespace

// The first open of an MP3 reads the file once, to walk its frame headers: the check that its
// stated end decodes starts from where the last frames lie instead of reading up to them.
TEST(AudioFileReadTest, theFirstOpenOfAnMp3ReadsTheFileOnce)
{
    if (TestSupport::bytesReadByProcess() < 0) GTEST_SKIP() << "/proc/self/io is not available";
    for (const char* args : {"-c:a libmp3lame -b:a 192k", "-c:a libmp3lame -q:a 4", "-c:a libmp3lame -b:a 128k -write_xing 0"}) {
        SCOPED_TRACE(args);
        const std::string path = makeTone("long.mp3", args, 60 * 44100);
        const auto size = static_cast<long long>(std::filesystem::file_size(path));
        AudioFile::clearLengthCacheForTesting();
        const long long before = TestSupport::bytesReadByProcess();
        AudioFile file(url(path));
        const long long read = TestSupport::bytesReadByProcess() - before;
        EXPECT_EQ(file.length(), framesDecodedByTool(path, 2));
        EXPECT_LT(read, size + size / 2) << "bytes read: " << read << " of " << size;
    }
}
