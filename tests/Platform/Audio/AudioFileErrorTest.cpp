// Bad input to the audio-file reader: missing, damaged, truncated and referencing files give a
// clear error (or, where what is left is playable, consistent reads) and never a crash.
#include "AudioFileFixtures.h"

#include "Platform/Audio/AudioFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

using namespace Audio;
using namespace AudioFileFixtures;

namespace {

// Opens in binary mode and truncates, so a fixture left by an earlier run is replaced rather than
// appended to.
void writeBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::string randomBytes(std::size_t count, unsigned seed)
{
    // A fixed seed makes the bytes the same on every run; randomBytes(20000, 7) always yields the
    // same noise file, so failures can be reproduced.
    std::mt19937 random(seed);
    std::string bytes(count, '\0');
    for (char& b : bytes) b = static_cast<char>(random() & 0xff);
    return bytes;
}

// Opens `path` expecting an error; returns it.
Foundation::Error openError(const std::string& path)
{
    try {
        // Constructing an AudioFile performs the open; if it succeeds, control falls through to
        // the failure report below.
        AudioFile file(url(path));
    } catch (const Foundation::Error& e) {
        return e;
    }
    // Reached only when the constructor did not throw; ADD_FAILURE records the failure without
    // stopping, and the empty error returned next also fails the caller's checks.
    ADD_FAILURE() << path << " opened";
    return Foundation::Error("", 0, "");
}

// One bad-input case: a file name in the fixture folder, a generator for its bytes, and the error
// code and description fragment that opening must produce.
struct BadFile {
    const char* label;
    const char* name;
    std::string (*content)(const std::string& folder); // returns the bytes; null: leave missing
    int code;
    const char* reasonFragment;
};

// Lets gtest show a case by its label in failure messages instead of dumping the struct's bytes.
void PrintTo(const BadFile& c, std::ostream* os)
{
    *os << c.label;
}

const BadFile kBadFiles[] = {
    {"missing", "missing.mp3", nullptr, AudioFile::CannotOpen, "does not exist"},
    {"empty", "empty.m4a", [](const std::string&) { return std::string(); }, AudioFile::NotAudio, "empty"},
    {"random_bytes", "noise.mp3", [](const std::string&) { return randomBytes(20000, 7); }, AudioFile::NotAudio, "not"},
    {"text", "notes.wav", [](const std::string&) { return std::string("these are not the samples you are looking for\n"); },
     AudioFile::NotAudio, "not"},
    {"hls_playlist", "list.m3u8",
     [](const std::string& folder) {
         // The playlist mixes a web address with a file URL to the tone.wav made by the test, so
         // it refers to a file that exists. The next case gives playlist text an .mp3 name, so the
         // content, not the extension, must lead to the refusal.
         return "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:10\n#EXTINF:10.0,\nhttp://127.0.0.1:9/a.ts\n#EXTINF:10.0,\nfile://" +
                folder + "/tone.wav\n#EXT-X-ENDLIST\n";
     },
     AudioFile::RefusedReference, "refers to other files or addresses"},
    {"hls_playlist_named_mp3", "song.mp3",
     [](const std::string&) { return std::string("#EXTM3U\n#EXT-X-TARGETDURATION:5\n#EXTINF:5,\n/etc/passwd\n#EXT-X-ENDLIST\n"); },
     AudioFile::RefusedReference, "refers to other files or addresses"},
    {"concat_list", "list.ffconcat",
     [](const std::string& folder) { return "ffconcat version 1.0\nfile '" + folder + "/tone.wav'\nfile 'http://127.0.0.1:9/x.wav'\n"; },
     AudioFile::RefusedReference, "refers to other files or addresses"},
};

class AudioFileBadInputTest : public testing::TestWithParam<BadFile> {};

TEST_P(AudioFileBadInputTest, givesAClearErrorNamingTheFile)
{
    const BadFile& c = GetParam();
    // tone.wav is made before every case so that the playlist and concat cases point at a real
    // file; 4410 frames is a tenth of a second at the default 44100 Hz.
    makeTone("tone.wav", "-c:a pcm_s16le", 4410);
    const std::string path = fixturePath(c.name);
    // A null generator leaves the path absent, which is the "missing" case.
    if (c.content) writeBytes(path, c.content(fixtureDir()));

    const Foundation::Error error = openError(path);
    EXPECT_EQ(error.domain(), AudioFile::errorDomain);
    EXPECT_EQ(error.code(), c.code) << error.localizedDescription();
    // The description has to contain the full path so the failing file can be identified.
    EXPECT_NE(error.localizedDescription().find(path), std::string::npos) << error.localizedDescription();
    EXPECT_NE(error.localizedDescription().find(c.reasonFragment), std::string::npos) << error.localizedDescription();
}

// Each test is named by its label, which must be unique and made only of letters, digits and
// underscores for gtest to accept it.
INSTANTIATE_TEST_SUITE_P(BadFiles, AudioFileBadInputTest, testing::ValuesIn(kBadFiles),
                         [](const testing::TestParamInfo<BadFile>& info) { return std::string(info.param.label); });

TEST(AudioFileErrorTest, aFolderAndANonFileURLAreRefused)
{
    // fixtureDir creates the folder, so this opens an existing directory, which must fail with
    // CannotOpen and a message mentioning a folder.
    const Foundation::Error folder = openError(fixtureDir());
    EXPECT_EQ(folder.code(), AudioFile::CannotOpen);
    EXPECT_NE(folder.localizedDescription().find("folder"), std::string::npos);

    try {
        AudioFile file(*Foundation::URL::parse("http://127.0.0.1:9/song.mp3"));
        // FAIL returns from the test body, so reaching it means the constructor accepted a
        // non-file URL.
        FAIL() << "a web address opened";
    } catch (const Foundation::Error& e) {
        EXPECT_EQ(e.code(), AudioFile::CannotOpen);
        EXPECT_NE(e.localizedDescription().find("only local files"), std::string::npos);
    }
}

TEST(AudioFileErrorTest, aVideoWithoutSoundHasNoAudio)
{
    const std::string path = fixturePath("silent.mp4");
    // Half a second of 64x64 video with no audio input, so the file has a video stream only;
    // ASSERT stops the test if ffmpeg fails.
    ASSERT_EQ(runCommand("ffmpeg -hide_banner -nostdin -y -f lavfi -i color=c=blue:s=64x64:d=0.5 -c:v mpeg4 " + quoted(path)), 0);
    const Foundation::Error error = openError(path);
    EXPECT_EQ(error.code(), AudioFile::NotAudio);
    EXPECT_NE(error.localizedDescription().find("contains no audio"), std::string::npos) << error.localizedDescription();
}

// Damaged copies of good files: cut short, or overwritten in the middle. Opening either fails with
// an audio-file error, or the file reads to its stated length without failing.
struct Damage {
    const char* label;
    const char* source;
    const char* codecArgs;
    double keep;       // fraction of the file kept (truncation), 1: not truncated
    bool scramble;     // overwrite 4 KiB in the middle with noise
    bool mustOpen;     // what is left is playable and has to open
};

void PrintTo(const Damage& c, std::ostream* os)
{
    *os << c.label;
}

// Cases with mustOpen false accept either outcome. The header_only cases keep only the first bytes
// of the file: 1% of the MP3 and 0.0001 of the WAV.
const Damage kDamage[] = {
    {"mp3_header_only", "d.mp3", "-c:a libmp3lame -b:a 128k", 0.01, false, false},
    {"mp3_half", "d.mp3", "-c:a libmp3lame -b:a 128k", 0.5, false, true},
    {"mp3_scrambled", "d.mp3", "-c:a libmp3lame -b:a 128k", 1.0, true, true},
    {"m4a_half", "d.m4a", "-c:a aac -b:a 128k", 0.5, false, false},
    {"m4a_scrambled", "d.m4a", "-c:a aac -b:a 128k", 1.0, true, false},
    {"flac_half", "d.flac", "-c:a flac", 0.5, false, true},
    {"flac_scrambled", "d.flac", "-c:a flac", 1.0, true, true},
    {"wav_header_only", "d.wav", "-c:a pcm_s16le", 0.0001, false, false},
    {"wav_half", "d.wav", "-c:a pcm_s16le", 0.5, false, true},
    // FFmpeg's Ogg reader gives up on a stream whose last page it cannot find.
    {"ogg_half", "d.ogg", "-c:a libvorbis", 0.5, false, false},
    {"ogg_scrambled", "d.ogg", "-c:a libvorbis", 1.0, true, false},
    {"opus_half", "d.opus", "-c:a libopus", 0.5, false, true},
    {"aiff_half", "d.aiff", "-c:a pcm_s16be", 0.5, false, true},
};

class AudioFileDamageTest : public testing::TestWithParam<Damage> {};

TEST_P(AudioFileDamageTest, failsClearlyOrReadsConsistently)
{
    const Damage& c = GetParam();
    // 3 * 44100 = 132300 frames, encoded afresh for each case so that damage left by an earlier
    // case with the same file name is overwritten.
    const std::string path = makeTone(c.source, c.codecArgs, 3 * 44100);
    const auto size = std::filesystem::file_size(path);
    // For example, keep 0.5 of a 100000-byte file leaves 50000 bytes; the cast drops any fraction.
    if (c.keep < 1.0) std::filesystem::resize_file(path, static_cast<std::uintmax_t>(static_cast<double>(size) * c.keep));
    if (c.scramble) {
        // Opening for both input and output overwrites in place without truncating; the scrambled
        // cases all keep 1.0, so size / 2 lies inside the file.
        std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
        file.seekp(static_cast<std::streamoff>(size / 2));
        file << randomBytes(4096, 11);
    }

    std::shared_ptr<AudioFile> file;
    try {
        file = AudioFile::openForReading(url(path));
    } catch (const Foundation::Error& e) {
        // Failing to open is allowed only when mustOpen is false, and the error must still come
        // from AudioFile's domain and name the path.
        EXPECT_FALSE(c.mustOpen) << e.localizedDescription();
        EXPECT_EQ(e.domain(), AudioFile::errorDomain);
        EXPECT_NE(e.localizedDescription().find(path), std::string::npos);
        return;
    }
    ASSERT_TRUE(file);
    // Allows at most 4096 frames beyond the 132300 that were encoded.
    EXPECT_LE(file->length(), 3 * 44100 + 4096);
    // read fills this 8192-frame buffer, and frameLength reports how many frames it actually
    // delivered.
    PCMBuffer chunk(file->processingFormat(), 8192);
    FrameCount total = 0;
    // The guard caps the loop at 1000 reads, far more than 132300 / 8192 ≈ 17, so a reader that
    // never returns zero frames cannot hang the test.
    for (int guard = 0; guard < 1000; ++guard) {
        file->read(chunk);
        if (chunk.frameLength() == 0) break;
        total += chunk.frameLength();
    }
    // The frames read before the first empty read must equal length(), so length counts only audio
    // that decodes.
    EXPECT_EQ(total, file->length());
    // Seeking around in what is left works too.
    file->setFramePosition(file->length() / 3);
    file->read(chunk);
    // For example, a length of 132300 seeks to frame 44100, leaving 88200 frames, so the read must
    // return a full 8192.
    EXPECT_EQ(chunk.frameLength(), std::min<FrameCount>(8192, file->length() - file->length() / 3));
}

INSTANTIATE_TEST_SUITE_P(DamagedFiles, AudioFileDamageTest, testing::ValuesIn(kDamage),
                         [](const testing::TestParamInfo<Damage>& info) { return std::string(info.param.label); });

} // namespace
