// Hostile files and folders met by the library scan: files that are not regular files, lists that
// point elsewhere, junk, damaged caches, deep nesting, names with control characters, and files
// that cannot be read for a passing reason.
#include "MediaFixture.h"

#include "Platform/Audio/AudioFile.h"
#include "Platform/Media/LibraryScanner.h"
#include "Platform/Media/MusicLibrary.h"
#include "Platform/Media/ScanCache.h"
#include "Platform/Media/TagReader.h"

#include "Files.h"
#include "LogCapture.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <future>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::string scratch(const std::string& name)
{
    const std::string folder = TestSupport::temporaryRoot() + "/hardening/" + name;
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Runs `work` on a thread of its own; should it block on the FIFO `fifo`, the FIFO is opened for
// writing and closed so that it returns, and the test fails.
void expectReturnsWithoutBlocking(const std::string& fifo, const std::function<void()>& work)
{
    auto done = std::async(std::launch::async, work);
    if (done.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        ADD_FAILURE() << "blocked on " << fifo;
        const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0) ::close(writer);
    }
    done.get();
}

bool readerOpens(const std::string& path)
{
    try {
        Audio::AudioFile file(Foundation::URL::fileURL(path));
        return true;
    } catch (const Foundation::Error&) {
        return false;
    }
}

} // namespace

TEST(ScanHardening, ProbeRefusesAFifoWithoutBlocking)
{
    const std::string folder = scratch("fifo");
    const std::string fifo = folder + "/song.mp3";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    expectReturnsWithoutBlocking(fifo, [&] {
        const Media::ProbeResult probe = Media::probeAudioFile(fifo);
        EXPECT_FALSE(probe.isAudio);
        EXPECT_NE(probe.failureReason.find("not a regular file"), std::string::npos) << probe.failureReason;
        EXPECT_EQ(Media::readEmbeddedPicture(fifo), std::nullopt);
    });
}

// Lists that name other files are refused by the probe as by the reader, and what they name is
// never opened: here a FIFO outside the music folder, which would block whoever opens it.
TEST(ScanHardening, ProbeRefusesListsAndOpensNothingOutsideTheMusicFolder)
{
    const std::string outside = scratch("outside");
    const std::string trap = outside + "/trap.wav";
    ASSERT_EQ(::mkfifo(trap.c_str(), 0600), 0);
    MediaFixture::writeTone(outside + "/real.wav", 0.3, {"Outside", std::nullopt, std::nullopt});
    const std::string music = scratch("lists");
    MediaFixture::writeText(music + "/concat.mp3", "ffconcat version 1.0\nfile '" + outside + "/real.wav'\nfile '" + trap + "'\n");
    MediaFixture::writeText(music + "/playlist.m4a",
                            "#EXTM3U\n#EXT-X-TARGETDURATION:5\n#EXTINF:5,\n" + outside + "/real.wav\n#EXT-X-ENDLIST\n");

    for (const char* name : {"concat.mp3", "playlist.m4a"}) {
        SCOPED_TRACE(name);
        expectReturnsWithoutBlocking(trap, [&] {
            const Media::ProbeResult probe = Media::probeAudioFile(music + "/" + name);
            EXPECT_FALSE(probe.isAudio);
            EXPECT_TRUE(probe.failureFromContent);
            EXPECT_NE(probe.failureReason.find("refers to other files"), std::string::npos) << probe.failureReason;
        });
    }
    expectReturnsWithoutBlocking(trap, [&] {
        TestSupport::LogCapture log;
        auto cache = std::make_shared<Media::ScanCache>(TestSupport::temporaryRoot() + "/hardening/lists.cache");
        const Media::ScanOutcome outcome = Media::scanFolder(music, cache);
        EXPECT_EQ(outcome.items.size(), 0u);
        EXPECT_TRUE(log.containsPrefix("Media: skipped concat.mp3: it is a concat list"));
    });
}

// Whether a file is listed and whether it plays is one decision.
TEST(ScanHardening, ProbeAndReaderAgree)
{
    const std::string folder = scratch("agree");
    const std::string caf = folder + "/tone.caf";
    MediaFixture::writeTone(caf, 0.3, {});
    const std::string bytes = readFile(caf);
    ASSERT_EQ(bytes.substr(8, 4), "desc");

    // The CAF description's sample rate (a big-endian double at byte 20) made hostile.
    auto withRate = [&](const std::string& name, double rate) {
        std::string copy = bytes;
        std::uint64_t bits = 0;
        std::memcpy(&bits, &rate, sizeof bits);
        for (int i = 0; i < 8; ++i) copy[static_cast<std::size_t>(20 + i)] = static_cast<char>((bits >> (56 - 8 * i)) & 0xff);
        writeFile(folder + "/" + name, copy);
        return folder + "/" + name;
    };
    struct Case {
        std::string path;
        std::optional<bool> playable; // none: either, as long as both agree
    };
    MediaFixture::writeTone(folder + "/good.m4a", 0.3, {"Good", std::nullopt, std::nullopt});
    MediaFixture::writeText(folder + "/text.mp3", std::string(3000, 'a'));
    const Case cases[] = {
        {caf, true},
        {folder + "/good.m4a", true},
        {withRate("rate-zero.caf", 0.0), false},
        {withRate("rate-nan.caf", std::nan("")), false},
        {withRate("rate-negative.caf", -44100.0), false},
        {withRate("rate-huge.caf", 1e300), std::nullopt},
        {folder + "/text.mp3", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const bool opens = readerOpens(c.path);
        const Media::ProbeResult probe = Media::probeAudioFile(c.path);
        EXPECT_EQ(probe.isAudio, opens) << probe.failureReason;
        if (c.playable) {
            EXPECT_EQ(opens, *c.playable);
        }
    }
}

TEST(ScanHardening, ProbeRefusesLargeJunkAfterABoundedRead)
{
    if (TestSupport::bytesReadByProcess() < 0) GTEST_SKIP() << "/proc/self/io is not available";
    const std::string folder = scratch("junk");
    const std::string junk = folder + "/junk.mp3";
    {
        std::ofstream out(junk, std::ios::binary);
        std::string noise(1 << 20, '\0');
        unsigned state = 9;
        for (char& b : noise) b = static_cast<char>((state = state * 1103515245u + 12345u) >> 24);
        out << noise;
    }
    fs::resize_file(junk, 2ull << 30); // sparse: no disk used
    const long long before = TestSupport::bytesReadByProcess();
    const Media::ProbeResult probe = Media::probeAudioFile(junk);
    EXPECT_FALSE(probe.isAudio);
    EXPECT_TRUE(probe.failureFromContent);
    EXPECT_LT(TestSupport::bytesReadByProcess() - before, 40ll << 20);
}

// A file that could not be read for a passing reason is read again at the next scan; one whose
// content is not audio is remembered.
TEST(ScanHardening, OnlyFailuresFromTheContentAreCached)
{
    // A folder others may enter (the scan below may run with the file access of another user).
    char pattern[] = "/tmp/thrumbelt-scan-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string music = pattern;
    struct RemoveAtEnd {
        std::string path;
        ~RemoveAtEnd()
        {
            std::error_code error;
            fs::remove_all(path, error);
        }
    } removeAtEnd{music};
    ::chmod(music.c_str(), 0755);
    MediaFixture::writeTone(music + "/locked.wav", 0.3, {"Locked", std::nullopt, std::nullopt});
    MediaFixture::writeText(music + "/junk.mp3", std::string(5000, 'j'));
    ::chmod((music + "/locked.wav").c_str(), 0600);
    ::chmod((music + "/junk.mp3").c_str(), 0644);

    auto cache = std::make_shared<Media::ScanCache>(TestSupport::temporaryRoot() + "/hardening/passing.cache");
    Media::ScanOutcome first;
    if (::geteuid() == 0) {
        // Root reads everything: scan with the file access of an unprivileged user instead (the
        // scan probes two files on this thread, and file access is per thread).
        ::setfsuid(65534);
        ::setfsgid(65534);
        first = Media::scanFolder(music, cache);
        ::setfsuid(0);
        ::setfsgid(0);
    } else {
        ::chmod((music + "/locked.wav").c_str(), 0000);
        first = Media::scanFolder(music, cache);
    }
    EXPECT_EQ(first.items.size(), 0u);
    ::chmod((music + "/locked.wav").c_str(), 0644);

    const Media::ScanOutcome second = Media::scanFolder(music, cache);
    ASSERT_EQ(second.items.size(), 1u);
    EXPECT_EQ(second.items[0]->title(), "Locked");
    EXPECT_EQ(second.statistics.filesRead, 1u);     // the locked file, read again
    EXPECT_EQ(second.statistics.filesFromCache, 1u); // the junk, remembered
}

TEST(ScanHardening, DeepNestingIsCutWithAConsoleLine)
{
    const std::string music = scratch("deep");
    auto levels = [&](int count) {
        std::string path = music;
        for (int level = 1; level <= count; ++level) path += "/d";
        return path;
    };
    fs::create_directories(levels(300));
    MediaFixture::writeTone(levels(5) + "/shallow.wav", 0.2, {"Shallow", std::nullopt, std::nullopt});
    fs::copy_file(levels(5) + "/shallow.wav", levels(32) + "/last.wav"); // the deepest level read
    fs::copy_file(levels(5) + "/shallow.wav", levels(33) + "/cut.wav");
    fs::copy_file(levels(5) + "/shallow.wav", levels(300) + "/deep.wav");

    TestSupport::LogCapture log;
    auto cache = std::make_shared<Media::ScanCache>(TestSupport::temporaryRoot() + "/hardening/deep.cache");
    const Media::ScanOutcome outcome = Media::scanFolder(music, cache);
    ASSERT_EQ(outcome.items.size(), 2u); // shallow.wav and last.wav; not cut.wav nor deep.wav
    std::string cut = "d";
    for (int level = 2; level <= 33; ++level) cut += "/d";
    EXPECT_TRUE(log.contains("Media: skipped " + cut + ": folders nested deeper than 32 levels are left out"));
}

TEST(ScanHardening, ControlCharactersInNamesAndTitlesAreEscapedInConsoleLines)
{
    const std::string music = scratch("escapes");
    const std::string forged = "bad\nMedia: skipped everything\x1b[2J\r\x07.mp3";
    MediaFixture::writeText(music + "/" + forged, "not audio at all");
    TestSupport::LogCapture log;
    auto cache = std::make_shared<Media::ScanCache>(TestSupport::temporaryRoot() + "/hardening/escapes.cache");
    Media::scanFolder(music, cache);
    EXPECT_TRUE(log.containsPrefix("Media: skipped bad\\nMedia: skipped everything\\x1b[2J\\r\\x07.mp3: ")) << [&] {
        std::string all;
        for (const auto& line : log.lines()) all += line + "|";
        return all;
    }();
    for (const auto& line : log.lines()) {
        for (char c : line) EXPECT_FALSE(static_cast<unsigned char>(c) < 0x20) << line;
    }
}

// Every corruption of the cache file is noticed and the cache is rebuilt; a cache path that is
// not a regular file, or is far too large, is not read.
TEST(ScanHardening, DamagedCacheFilesAreRefusedAndRebuilt)
{
    const std::string music = scratch("cache-music");
    MediaFixture::writeTone(music + "/One.wav", 0.2, {"Title One", "Artist", std::nullopt});
    MediaFixture::writeTone(music + "/Two.wav", 0.2, {"Title Two", std::nullopt, "Album"});
    const std::string good = TestSupport::temporaryRoot() + "/hardening/good.cache";
    {
        auto cache = std::make_shared<Media::ScanCache>(good);
        Media::scanFolder(music, cache);
        ASSERT_TRUE(cache->saveIfChanged());
    }
    const std::string bytes = readFile(good);
    ASSERT_GT(bytes.size(), 40u);

    const std::string damaged = TestSupport::temporaryRoot() + "/hardening/damaged.cache";
    // Every byte changed in turn, and the file cut at a spread of lengths.
    for (std::size_t at = 0; at < bytes.size(); ++at) {
        std::string copy = bytes;
        copy[at] = static_cast<char>(copy[at] ^ 0x20);
        writeFile(damaged, copy);
        Media::ScanCache cache(damaged);
        cache.load();
        ASSERT_EQ(cache.size(), 0u) << "a change at byte " << at << " was accepted";
    }
    for (std::size_t length = 0; length < bytes.size(); length += 7) {
        writeFile(damaged, bytes.substr(0, length));
        Media::ScanCache cache(damaged);
        cache.load();
        ASSERT_EQ(cache.size(), 0u) << "a cut at " << length << " was accepted";
    }

    // A damaged cache is written anew by the next scan.
    {
        writeFile(damaged, bytes.substr(0, bytes.size() - 1));
        TestSupport::LogCapture log;
        auto cache = std::make_shared<Media::ScanCache>(damaged);
        cache->load();
        EXPECT_TRUE(log.containsPrefix("Media: the music library cache is damaged"));
        Media::scanFolder(music, cache);
        ASSERT_TRUE(cache->saveIfChanged());
        Media::ScanCache reread(damaged);
        reread.load();
        EXPECT_EQ(reread.size(), 2u);
    }

    // Not a regular file, or too large: refused without reading it.
    const std::string fifo = TestSupport::temporaryRoot() + "/hardening/fifo.cache";
    fs::remove(fifo);
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string device = TestSupport::temporaryRoot() + "/hardening/device.cache";
    fs::remove(device);
    fs::create_symlink("/dev/zero", device);
    const std::string huge = TestSupport::temporaryRoot() + "/hardening/huge.cache";
    writeFile(huge, bytes);
    fs::resize_file(huge, 3ull << 30); // sparse
    for (const std::string& path : {fifo, device, huge}) {
        SCOPED_TRACE(path);
        expectReturnsWithoutBlocking(fifo, [&] {
            TestSupport::LogCapture log;
            const long long before = TestSupport::bytesReadByProcess();
            Media::ScanCache cache(path);
            cache.load();
            EXPECT_EQ(cache.size(), 0u);
            EXPECT_TRUE(log.containsPrefix("Media: the music library cache ")) << path;
            if (before >= 0) {
                EXPECT_LT(TestSupport::bytesReadByProcess() - before, 1 << 20);
            }
        });
    }
}
