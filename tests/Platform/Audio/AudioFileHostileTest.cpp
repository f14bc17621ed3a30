// Hostile files given to the audio-file reader: files that are not regular files, large junk,
// unusual sample formats, samples that are not numbers, and lengths the audio does not back.
#include "AudioFileFixtures.h"

#include "Platform/Audio/AudioFile.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <limits>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

using namespace Audio;
using namespace AudioFileFixtures;

namespace {

// Runs `open` on a thread of its own. Should it block on the FIFO at `fifo` (no writer ever
// comes), the FIFO is opened for writing and closed so that it returns, and the test fails.
void expectReturnsWithoutBlocking(const std::string& fifo, const std::function<void()>& open)
{
    auto done = std::async(std::launch::async, open);
    if (done.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        ADD_FAILURE() << "opening " << fifo << " blocked";
        const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0) ::close(writer);
    }
    done.get();
}

Foundation::Error openError(const std::string& path)
{
    try {
        AudioFile file(url(path));
    } catch (const Foundation::Error& e) {
        return e;
    }
    ADD_FAILURE() << path << " opened";
    return Foundation::Error("", 0, "");
}

void appendLE(std::string& out, std::uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xff);
}

// A canonical WAV file: `formatTag` 1 (integer PCM) or 3 (IEEE float), mono, 8 kHz.
std::string wavFile(int formatTag, int bits, const std::string& samples)
{
    std::string fmt;
    appendLE(fmt, static_cast<std::uint64_t>(formatTag), 2);
    appendLE(fmt, 1, 2);
    appendLE(fmt, 8000, 4);
    appendLE(fmt, 8000u * static_cast<unsigned>(bits / 8), 4);
    appendLE(fmt, static_cast<std::uint64_t>(bits / 8), 2);
    appendLE(fmt, static_cast<std::uint64_t>(bits), 2);
    std::string body = "WAVEfmt ";
    appendLE(body, fmt.size(), 4);
    body += fmt + "data";
    appendLE(body, samples.size(), 4);
    body += samples;
    std::string file = "RIFF";
    appendLE(file, body.size(), 4);
    return file + body;
}

void writeBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

template <class T> std::string samplesOf(const std::vector<T>& values)
{
    std::string bytes(values.size() * sizeof(T), '\0');
    std::memcpy(bytes.data(), values.data(), bytes.size());
    return bytes;
}

std::vector<float> readMono(const std::string& path)
{
    AudioFile file(url(path));
    PCMBuffer buffer = readAll(file);
    return std::vector<float>(buffer.channelData(0), buffer.channelData(0) + buffer.frameLength());
}

std::uint32_t oggChecksum(const std::string& page)
{
    std::uint32_t crc = 0;
    for (unsigned char byte : page) {
        crc ^= static_cast<std::uint32_t>(byte) << 24;
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04c11db7u : crc << 1;
    }
    return crc;
}

// The Ogg file's pages: their offsets.
std::vector<std::size_t> oggPages(const std::string& bytes)
{
    std::vector<std::size_t> pages;
    for (std::size_t at = bytes.find("OggS"); at != std::string::npos; at = bytes.find("OggS", at + 4)) pages.push_back(at);
    return pages;
}

// Sets the granule position of the page at `page` and fixes its checksum.
void setGranule(std::string& bytes, std::size_t page, std::int64_t granule)
{
    for (int i = 0; i < 8; ++i) bytes[page + 6 + static_cast<std::size_t>(i)] = static_cast<char>((static_cast<std::uint64_t>(granule) >> (8 * i)) & 0xff);
    const auto segments = static_cast<unsigned char>(bytes[page + 26]);
    std::size_t size = 27 + segments;
    for (std::size_t i = 0; i < segments; ++i) size += static_cast<unsigned char>(bytes[page + 27 + i]);
    for (int i = 0; i < 4; ++i) bytes[page + 22 + static_cast<std::size_t>(i)] = 0;
    const std::uint32_t crc = oggChecksum(bytes.substr(page, size));
    for (int i = 0; i < 4; ++i) bytes[page + 22 + static_cast<std::size_t>(i)] = static_cast<char>((crc >> (8 * i)) & 0xff);
}

std::int64_t granuleOf(const std::string& bytes, std::size_t page)
{
    std::uint64_t granule = 0;
    for (int i = 7; i >= 0; --i) granule = (granule << 8) | static_cast<unsigned char>(bytes[page + 6 + static_cast<std::size_t>(i)]);
    return static_cast<std::int64_t>(granule);
}

} // namespace

TEST(AudioFileHostileTest, aFifoIsRefusedWithoutBlockingWhateverItsName)
{
    for (const char* name : {"pipe.fifo", "pipe-song.mp3", "pipe-song.wav"}) {
        const std::string path = fixturePath(name);
        std::filesystem::remove(path);
        ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0) << path;
        expectReturnsWithoutBlocking(path, [&] {
            const Foundation::Error error = openError(path);
            EXPECT_EQ(error.code(), AudioFile::CannotOpen) << error.localizedDescription();
            EXPECT_NE(error.localizedDescription().find("not a regular file"), std::string::npos)
                << error.localizedDescription();
        });
    }
    // A link with an audio name to a device is refused the same way.
    const std::string link = fixturePath("zero.wav");
    std::filesystem::remove(link);
    std::filesystem::create_symlink("/dev/zero", link);
    EXPECT_NE(openError(link).localizedDescription().find("not a regular file"), std::string::npos);
}

// Large files that are not audio are refused after reading a bounded amount of them: sparse
// files (no disk used) of zeros and of junk, and a moderately sized one of noise.
TEST(AudioFileHostileTest, largeJunkIsRefusedAfterABoundedRead)
{
    struct Junk {
        const char* name;
        std::uint64_t size;     // apparent size
        std::uint64_t noise;    // bytes of noise written at the start (and every 256 MiB)
    };
    if (TestSupport::bytesReadByProcess() < 0) GTEST_SKIP() << "/proc/self/io is not available";
    std::uint64_t state = 0x9e3779b97f4a7c15ull;
    std::vector<std::uint64_t> noise((1u << 20) / 8);
    for (const Junk& junk : {Junk{"sparse-zeros.mp3", 2ull << 30, 0}, Junk{"sparse-junk.m4a", 2ull << 30, 1 << 20},
                             Junk{"sparse-junk.mp3", 2ull << 30, 1 << 20}, Junk{"noise.wav", 40ull << 20, 40ull << 20}}) {
        SCOPED_TRACE(junk.name);
        const std::string path = fixturePath(junk.name);
        {
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            for (std::uint64_t at = 0; junk.noise > 0 && at < junk.size; at += 256ull << 20) {
                out.seekp(static_cast<std::streamoff>(at));
                for (std::uint64_t written = 0; written < std::min(junk.noise, junk.size - at); written += noise.size() * 8) {
                    for (auto& word : noise) { // xorshift64
                        state ^= state << 13;
                        state ^= state >> 7;
                        state ^= state << 17;
                        word = state;
                    }
                    out.write(reinterpret_cast<const char*>(noise.data()), static_cast<std::streamsize>(noise.size() * 8));
                }
            }
        }
        std::filesystem::resize_file(path, junk.size);
        const long long start = TestSupport::bytesReadByProcess();
        const Foundation::Error error = openError(path);
        const long long read = TestSupport::bytesReadByProcess() - start;
        EXPECT_EQ(error.code(), AudioFile::NotAudio) << error.localizedDescription();
        EXPECT_LT(read, 40ll << 20) << "bytes read";
        std::filesystem::remove(path);
    }
}

TEST(AudioFileHostileTest, sixtyFourBitIntegerPcmIsConverted)
{
    std::vector<std::int64_t> samples;
    for (int i = 0; i < 8000; ++i)
        samples.push_back(static_cast<std::int64_t>(std::sin(i * 0.05) * 0.5 * 9223372036854775807.0));
    const std::string path = fixturePath("s64.wav");
    writeBytes(path, wavFile(1, 64, samplesOf(samples)));

    const std::vector<float> read = readMono(path);
    ASSERT_EQ(read.size(), samples.size());
    for (std::size_t i = 0; i < read.size(); i += 97)
        EXPECT_NEAR(read[i], std::sin(static_cast<double>(i) * 0.05) * 0.5, 1e-6) << i;
}

TEST(AudioFileHostileTest, samplesThatAreNotNumbersReadAsZero)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<float> floats = {0.25f, nan, -0.5f, inf, -inf, 0.75f, -nan, 1.5f};
    const double dinf = std::numeric_limits<double>::infinity();
    const std::vector<double> doubles = {0.25, std::nan(""), -0.5, dinf, -dinf, 0.75, 1e300, 1.5};
    const std::vector<float> expected = {0.25f, 0.0f, -0.5f, 0.0f, 0.0f, 0.75f, 0.0f, 1.5f};

    struct Case {
        const char* name;
        std::string bytes;
    };
    std::vector<float> manyFloats, manyExpected;
    std::vector<double> manyDoubles;
    for (int repeat = 0; repeat < 500; ++repeat) {
        manyFloats.insert(manyFloats.end(), floats.begin(), floats.end());
        manyDoubles.insert(manyDoubles.end(), doubles.begin(), doubles.end());
        manyExpected.insert(manyExpected.end(), expected.begin(), expected.end());
    }
    for (const Case& c : {Case{"nan-f32.wav", wavFile(3, 32, samplesOf(manyFloats))},
                          Case{"nan-f64.wav", wavFile(3, 64, samplesOf(manyDoubles))}}) {
        SCOPED_TRACE(c.name);
        const std::string path = fixturePath(c.name);
        writeBytes(path, c.bytes);
        const std::vector<float> read = readMono(path);
        ASSERT_EQ(read.size(), manyExpected.size());
        for (std::size_t i = 0; i < read.size(); ++i) {
            ASSERT_TRUE(std::isfinite(read[i])) << i;
            ASSERT_EQ(read[i], manyExpected[i]) << i;
        }
    }
}

// A file whose packets promise more audio than decodes is as long as what decodes; one none of
// whose packets decode is refused.
TEST(AudioFileHostileTest, aLengthIsTrustedOnlyAsFarAsTheAudioDecodes)
{
    const std::int64_t frames = 5 * 44100;
    const std::string good = makeTone("whole.m4a", "-c:a aac -b:a 128k -movflags +faststart", frames);
    const auto size = std::filesystem::file_size(good);
    const std::int64_t toolFrames = framesDecodedByTool(good, 2);
    ASSERT_GT(toolFrames, 0);

    // Everything after the first fifth of the audio data overwritten with noise.
    std::mt19937 random(3);
    auto overwrite = [&](const std::string& name, double fromFraction) {
        const std::string path = fixturePath(name);
        std::filesystem::copy_file(good, path, std::filesystem::copy_options::overwrite_existing);
        std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
        const auto from = static_cast<std::streamoff>(static_cast<double>(size) * fromFraction);
        file.seekp(from);
        std::string noise(static_cast<std::size_t>(static_cast<std::streamoff>(size) - from), '\0');
        for (char& b : noise) b = static_cast<char>(random() & 0xff);
        file.write(noise.data(), static_cast<std::streamsize>(noise.size()));
        return path;
    };

    const std::string tailDamaged = overwrite("tail-damaged.m4a", 0.3);
    AudioFile file(url(tailDamaged));
    EXPECT_LT(file.length(), frames / 2) << "the stated length was trusted";
    const std::int64_t decodable = framesDecodedByTool(tailDamaged, 2);
    EXPECT_LE(file.length(), decodable + 4096);
    PCMBuffer all = readAll(file);
    EXPECT_EQ(all.frameLength(), file.length());
    EXPECT_GT(rms(all, 0, 0, std::min<FrameCount>(all.frameLength(), 20000)), 0.1);
}

// Ogg granule positions that go backwards or jump ahead give packet durations that wrap: the
// length stays what decodes.
TEST(AudioFileHostileTest, damagedOggTimesDoNotMakeTheFileHoursLong)
{
    const std::int64_t frames = 3 * 44100;
    const std::string good = makeTone("times.ogg", "-c:a libvorbis", frames);
    const std::string bytes = [&] {
        std::ifstream in(good, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }();
    const std::vector<std::size_t> pages = oggPages(bytes);
    ASSERT_GE(pages.size(), 4u);
    struct Case {
        const char* name;
        std::size_t page;
        std::int64_t shift;
    };
    const std::size_t middle = pages[pages.size() / 2];
    const std::size_t last = pages.back();
    for (const Case& c : {Case{"back.ogg", middle, -20'000'000}, Case{"ahead.ogg", middle, 4'400'000'000},
                          Case{"last-ahead.ogg", last, 4'400'000'000}, Case{"last-back.ogg", last, -9'000'000'000'000}}) {
        SCOPED_TRACE(c.name);
        std::string copy = bytes;
        setGranule(copy, c.page, granuleOf(copy, c.page) + c.shift);
        const std::string path = fixturePath(c.name);
        writeBytes(path, copy);
        std::shared_ptr<AudioFile> file;
        try {
            file = AudioFile::openForReading(url(path));
        } catch (const Foundation::Error& e) {
            EXPECT_EQ(e.domain(), AudioFile::errorDomain);
            continue;
        }
        EXPECT_LE(file->length(), frames + 44100) << "seconds: " << static_cast<double>(file->length()) / 44100;
        const PCMBuffer all = readAll(*file);
        EXPECT_EQ(all.frameLength(), file->length());
    }
}

// A file whose index promises audio that is not there (cut right after the index) is refused
// rather than played as silence of the promised length.
TEST(AudioFileHostileTest, aFileThatDecodesNoFrameIsRefused)
{
    const std::string good = makeTone("index-only-source.m4a", "-c:a aac -b:a 128k -movflags +faststart", 3 * 44100);
    std::string bytes;
    {
        std::ifstream in(good, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    const std::size_t mdat = bytes.find("mdat");
    ASSERT_NE(mdat, std::string::npos);
    const std::string path = fixturePath("index-only.m4a");
    writeBytes(path, bytes.substr(0, mdat + 4));
    const Foundation::Error error = openError(path);
    EXPECT_EQ(error.domain(), AudioFile::errorDomain);
    EXPECT_NE(error.localizedDescription().find(path), std::string::npos);
}

// Where each MPEG audio frame of `bytes` starts, walking the frame headers from `first` (layer III,
// MPEG-1 or 2, no free format).
std::vector<std::size_t> mp3FrameStarts(const std::string& bytes, std::size_t first)
{
    std::vector<std::size_t> starts;
    for (std::size_t at = first; at + 4 <= bytes.size();) {
        const auto b = [&](std::size_t i) { return static_cast<unsigned char>(bytes[at + i]); };
        if (b(0) != 0xff || (b(1) & 0xe0) != 0xe0) break;
        const bool mpeg1 = (b(1) & 0x18) == 0x18;
        static constexpr int kMpeg1Rates[] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
        static constexpr int kMpeg2Rates[] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};
        static constexpr int kSampleRates[] = {44100, 48000, 32000};
        const int bitrate = (mpeg1 ? kMpeg1Rates : kMpeg2Rates)[b(2) >> 4] * 1000;
        const int rate = kSampleRates[(b(2) >> 2) & 3] >> (mpeg1 ? 0 : 1);
        const int size = (mpeg1 ? 144 : 72) * bitrate / rate + ((b(2) >> 1) & 1);
        if (size <= 4) break;
        starts.push_back(at);
        at += static_cast<std::size_t>(size);
    }
    return starts;
}

// An MP3 whose frame headers are all in place but whose last second of frames does not decode is
// as long as what decodes, not as long as its headers promise.
TEST(AudioFileHostileTest, anMp3WhoseLastFramesDoNotDecodeIsAsLongAsWhatDecodes)
{
    const std::int64_t frames = 5 * 44100;
    const std::string good = makeTone("undecodable-tail-source.mp3", "-c:a libmp3lame -b:a 128k -id3v2_version 0", frames);
    std::string bytes;
    {
        std::ifstream in(good, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    const std::vector<std::size_t> starts = mp3FrameStarts(bytes, 0);
    ASSERT_GT(starts.size(), 100u);
    // Everything but the header of the last 40 frames (about a second): side information that
    // no decoder accepts.
    for (std::size_t i = starts.size() - 40; i < starts.size(); ++i) {
        const std::size_t end = i + 1 < starts.size() ? starts[i + 1] : bytes.size();
        std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(starts[i] + 4), bytes.begin() + static_cast<std::ptrdiff_t>(end), '\xff');
    }
    const std::string path = fixturePath("undecodable-tail.mp3");
    writeBytes(path, bytes);

    AudioFile::clearLengthCacheForTesting();
    AudioFile file(url(path));
    EXPECT_LT(file.length(), frames - 44100 / 2) << "the length the frame headers state was trusted";
    EXPECT_GT(file.length(), frames / 2);
    PCMBuffer all = readAll(file);
    EXPECT_EQ(all.frameLength(), file.length());
    EXPECT_GT(rms(all, 0, 0, 20000), 0.1);
}
