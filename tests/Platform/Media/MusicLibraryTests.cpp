/*
 * Tests MusicLibrary against a fixture folder that is built once per test program. The tests cover
 * tag reading and library order, the skip rules for non-audio files, broken files and links,
 * artwork lookup, decoded durations, and path-based persistent identifiers. They also cover the
 * on-disk scan cache, the fallback to a sample library, the shared instance with its default root,
 * and background indexing as it meets root changes, concurrent queries and the authorization
 * status. Each test names its own cache file under the temporary root, so one test's cache never
 * feeds another unless reuse is the point of the test.
 */
#include "MediaFixture.h"

#include "Platform/Audio/AudioFile.h"
#include "Platform/Media/Authorization.h"
#include "Platform/Media/MediaSettings.h"
#include "Platform/Media/MusicLibrary.h"
#include "Platform/Media/PersistentID.h"

#include "LogCapture.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QColor>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>

namespace fs = std::filesystem;
using Media::MediaItemPtr;
using Media::MusicLibrary;

namespace {

std::string fixtureRoot() { return TestSupport::temporaryRoot() + "/fixture/Music"; }
// This folder is a sibling of Music, so the links into it leave the library.
std::string outsideFolder() { return TestSupport::temporaryRoot() + "/fixture/outside"; }

// The library folder the tests read, made once per test program.
const std::string& musicFolder()
{
    // Built on the first call through a static initializer. It holds five good songs, a text file,
    // a 4096-byte non-audio file named .mp3, file and folder links out of the library, a folder
    // link back to the root, and a dangling link. A red cover is embedded in Alpha, a blue
    // cover.jpg sits in Album, and a text file poses as folder.jpg.
    static const std::string root = [] {
        using MediaFixture::Tags;
        const std::string music = fixtureRoot();
        const std::string work = TestSupport::temporaryRoot() + "/fixture/work";
        fs::create_directories(music);
        MediaFixture::writeCover(work + "/red.jpg", "red");
        MediaFixture::writeTone(music + "/Alpha.mp3", 0.3, Tags{"alpha song", "Ann", "One"}, work + "/red.jpg");
        MediaFixture::writeTone(music + "/Album/Bravo.wav", 0.5, Tags{"Bravo", "Bob", "Two"});
        MediaFixture::writeTone(music + "/Album/charlie.m4a", 0.3, Tags{});
        MediaFixture::writeCover(music + "/Album/cover.jpg", "blue");
        MediaFixture::writeTone(music + "/Other/Delta.flac", 0.3, Tags{"Delta", "Dee", std::nullopt});
        MediaFixture::writeTone(music + "/Broken Cover/echo.wav", 0.3, Tags{"Echo", std::nullopt, std::nullopt});
        MediaFixture::writeText(music + "/Broken Cover/folder.jpg", "not a picture");
        MediaFixture::writeText(music + "/notes.txt", "liner notes");
        MediaFixture::writeText(music + "/broken.mp3", std::string(4096, 'x'));
        MediaFixture::writeTone(outsideFolder() + "/Foxtrot.mp3", 0.3, Tags{"Foxtrot", std::nullopt, std::nullopt});
        fs::create_directory_symlink(outsideFolder(), music + "/Elsewhere");
        fs::create_symlink(outsideFolder() + "/Foxtrot.mp3", music + "/outside.mp3");
        // This link makes a cycle: Other/loop leads back to the library root.
        fs::create_directory_symlink(music, music + "/Other/loop");
        fs::create_symlink(music + "/nowhere.mp3", music + "/dangling.mp3");
        return music;
    }();
    return root;
}

std::string cachePath(const std::string& name) { return TestSupport::temporaryRoot() + "/caches/" + name; }

std::vector<std::string> titles(const std::vector<MediaItemPtr>& items)
{
    std::vector<std::string> result;
    for (const auto& item : items) result.push_back(item->title().value_or("<none>"));
    return result;
}

MediaItemPtr byTitle(const std::vector<MediaItemPtr>& items, const std::string& title)
{
    for (const auto& item : items) {
        // Returns the first match; on no match it records a failure and returns nullptr, which
        // callers check with ASSERT_TRUE.
        if (item->title() == title) return item;
    }
    ADD_FAILURE() << "no item titled " << title;
    return nullptr;
}

std::map<std::string, Media::PersistentID> identifiers(const std::vector<MediaItemPtr>& items)
{
    std::map<std::string, Media::PersistentID> result;
    // Keyed by absolute file path; assetURL() is dereferenced without a check, so every item
    // passed in must have one.
    for (const auto& item : items) result[item->assetURL()->path()] = item->persistentID();
    return result;
}

} // namespace

TEST(MusicLibrary, ReadsTagsOfTheAudioFilesInLibraryOrder)
{
    MusicLibrary library(musicFolder(), cachePath("tags"));
    const auto items = library.items();
    // The expected order sorts titles without regard to case: "alpha song" comes before "Bravo".
    EXPECT_EQ(titles(items), (std::vector<std::string>{"alpha song", "Bravo", "charlie", "Delta", "Echo"}));
    EXPECT_FALSE(library.isServingSampleLibrary());

    struct Expected {
        std::string title;
        std::optional<std::string> artist, album;
        std::string relativePath;
    };
    // Delta shows a partly tagged file: a missing album stays nullopt and is not filled in.
    const Expected table[] = {
        {"alpha song", "Ann", "One", "Alpha.mp3"},
        {"Bravo", "Bob", "Two", "Album/Bravo.wav"},
        {"charlie", std::nullopt, std::nullopt, "Album/charlie.m4a"}, // no tags: named after the file
        {"Delta", "Dee", std::nullopt, "Other/Delta.flac"},
        {"Echo", std::nullopt, std::nullopt, "Broken Cover/echo.wav"},
    };
    for (const auto& expected : table) {
        SCOPED_TRACE(expected.title);
        auto item = byTitle(items, expected.title);
        ASSERT_TRUE(item);
        EXPECT_EQ(item->artist(), expected.artist);
        EXPECT_EQ(item->albumTitle(), expected.album);
        ASSERT_TRUE(item->assetURL());
        EXPECT_TRUE(item->assetURL()->isFileURL());
        EXPECT_EQ(item->assetURL()->path(), musicFolder() + "/" + expected.relativePath);
        // The identifier comes from the path relative to the root, so it matches the hash of
        // expectedRelativePath.
        EXPECT_EQ(item->persistentID(), Media::persistentIDForRelativePath(expected.relativePath));
    }
}

TEST(MusicLibrary, SkipsNonAudioBrokenFilesAndLinksLeavingTheFolderWithAConsoleLine)
{
    TestSupport::LogCapture log;
    MusicLibrary library(musicFolder(), cachePath("skips"));
    const auto items = library.items();
    // Five items come from eleven directory entries; the links and broken files do not make items.
    EXPECT_EQ(items.size(), 5u);
    EXPECT_TRUE(log.containsPrefix("Media: skipped notes.txt: not an audio file"));
    // Only a prefix is checked for broken.mp3, because the rest of the message is the decoder's
    // reason.
    EXPECT_TRUE(log.containsPrefix("Media: skipped broken.mp3: "));
    EXPECT_TRUE(log.contains("Media: skipped outside.mp3: link leads outside the music folder"));
    EXPECT_TRUE(log.contains("Media: skipped Elsewhere: link leads outside the music folder"));
    EXPECT_TRUE(log.contains("Media: skipped dangling.mp3: link leads nowhere"));
    for (const auto& item : items) {
        EXPECT_NE(item->title(), "Foxtrot");
    }
    // The folder link back into the library is not walked a second time.
    EXPECT_EQ(library.lastScanStatistics().audioFiles, 6u); // five songs and the broken file
    EXPECT_EQ(library.lastScanStatistics().skipped, 5u);
}

TEST(MusicLibrary, ArtworkComesFromTheEmbeddedPictureOrACoverBesideTheFile)
{
    MusicLibrary library(musicFolder(), cachePath("artwork"));
    const auto items = library.items();
    struct Case {
        std::string title;
        bool hasArtwork;
        std::optional<QColor> colour; // of the image; none when the image cannot be read
    };
    // Alpha uses its embedded red picture. Bravo and charlie share the blue cover.jpg beside them.
    // Delta's folder has no cover, so it has no artwork. Echo has artwork whose image cannot be
    // read.
    const Case cases[] = {
        {"alpha song", true, QColor(Qt::red)},
        {"Bravo", true, QColor(Qt::blue)},
        {"charlie", true, QColor(Qt::blue)},
        {"Delta", false, std::nullopt},
        {"Echo", true, std::nullopt}, // folder.jpg is not a picture
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        auto item = byTitle(items, c.title);
        ASSERT_TRUE(item);
        auto artwork = item->artwork();
        ASSERT_EQ(artwork != nullptr, c.hasArtwork);
        if (!artwork) continue;
        // The image is scaled to the requested 32x32. Only the centre pixel is compared, with a
        // tolerance of 40 per channel to absorb JPEG error.
        auto image = artwork->image(QSize(32, 32));
        ASSERT_EQ(image.has_value(), c.colour.has_value());
        if (!image) continue;
        EXPECT_EQ(image->size(), QSize(32, 32));
        QColor pixel = image->pixelColor(16, 16);
        EXPECT_NEAR(pixel.red(), c.colour->red(), 40);
        EXPECT_NEAR(pixel.blue(), c.colour->blue(), 40);
        // An empty requested size yields no image, even when the picture is readable.
        EXPECT_FALSE(artwork->image(QSize()).has_value());
    }
}

TEST(MusicLibrary, PlaybackDurationIsTheDecodedLength)
{
    MusicLibrary library(musicFolder(), cachePath("duration"));
    const auto items = library.items();
    EXPECT_DOUBLE_EQ(byTitle(items, "Bravo")->playbackDuration(), 0.5);
    for (const auto& item : items) {
        SCOPED_TRACE(*item->title());
        Audio::AudioFile file(*item->assetURL());
        // The expected length is the frame count divided by the sample rate of the processing
        // format.
        const double decoded = static_cast<double>(file.length()) / file.processingFormat().sampleRate();
        EXPECT_DOUBLE_EQ(item->playbackDuration(), decoded);
        EXPECT_DOUBLE_EQ(std::any_cast<double>(item->valueForProperty(Media::MediaItemProperty::playbackDuration)), decoded);
    }
    // A later start takes the durations from the cache.
    const double bravo = byTitle(items, "Bravo")->playbackDuration();
    // rescan() takes unchanged files from the cache, so the cached duration has to equal the
    // decoded one exactly.
    library.rescan();
    EXPECT_DOUBLE_EQ(byTitle(library.items(), "Bravo")->playbackDuration(), bravo);
}

TEST(MusicLibrary, IdentifiersStayTheSameAcrossScans)
{
    std::map<std::string, Media::PersistentID> first;
    {
        // The scope ends this library before the warm one opens the same cache file.
        MusicLibrary library(musicFolder(), cachePath("ids-a"));
        first = identifiers(library.items());
    }
    // "warm" reuses the cache that was just written, and "cold" starts without one. Both must
    // agree, so identifiers do not depend on the cache.
    MusicLibrary warm(musicFolder(), cachePath("ids-a"));
    MusicLibrary cold(musicFolder(), cachePath("ids-b"));
    EXPECT_EQ(identifiers(warm.items()), first);
    EXPECT_EQ(identifiers(cold.items()), first);
    EXPECT_EQ(first.size(), 5u);
}

TEST(MusicLibrary, PersistentIdentifierIsFnv1aOfTheRelativePath)
{
    // Fixed expected values pin the hash. The last check shows that paths are hashed as given,
    // with case kept, so Album and album differ.
    EXPECT_EQ(Media::persistentIDForRelativePath(""), 0xcbf29ce484222325ULL);
    EXPECT_EQ(Media::persistentIDForRelativePath("a"), 0xaf63dc4c8601ec8cULL);
    EXPECT_EQ(Media::persistentIDForRelativePath("foobar"), 0x85944171f73967e8ULL);
    EXPECT_NE(Media::persistentIDForRelativePath("Album/a.mp3"), Media::persistentIDForRelativePath("album/a.mp3"));
}

TEST(MusicLibrary, CacheSkipsUnchangedFilesOnTheNextStart)
{
    const std::string cache = cachePath("cache");
    {
        MusicLibrary library(musicFolder(), cache);
        library.items();
        // Six files are read: the five songs plus broken.mp3.
        EXPECT_EQ(library.lastScanStatistics().filesRead, 6u);
        EXPECT_EQ(library.lastScanStatistics().filesFromCache, 0u);
    }
    ASSERT_TRUE(fs::exists(cache));

    TestSupport::LogCapture log;
    MusicLibrary again(musicFolder(), cache);
    EXPECT_EQ(titles(again.items()), (std::vector<std::string>{"alpha song", "Bravo", "charlie", "Delta", "Echo"}));
    EXPECT_EQ(again.lastScanStatistics().filesRead, 0u);
    EXPECT_EQ(again.lastScanStatistics().filesFromCache, 6u);
    // The failed read of broken.mp3 is stored in the cache, so the skip line appears again without
    // the file being read.
    EXPECT_TRUE(log.containsPrefix("Media: skipped broken.mp3: ")); // still reported from the cache

    // A changed file is read again; the others still come from the cache.
    const std::string changed = TestSupport::temporaryRoot() + "/fixture/copy/Music";
    fs::create_directories(fs::path(changed).parent_path());
    // The copy lives at other absolute paths, so none of its files match the cache entries and all
    // six are read.
    fs::copy(musicFolder(), changed, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    MusicLibrary copy(changed, cache);
    copy.items();
    EXPECT_EQ(copy.lastScanStatistics().filesRead, 6u); // other paths: read
    // The rewrite changes Bravo's length and tags; on rescan only that file misses the cache (1
    // read, 5 cached).
    MediaFixture::writeTone(changed + "/Album/Bravo.wav", 0.25, {"Bravo Again", "Bob", "Two"});
    copy.rescan();
    EXPECT_EQ(copy.lastScanStatistics().filesRead, 1u);
    EXPECT_EQ(copy.lastScanStatistics().filesFromCache, 5u);
    // "Bravo Again" still sorts second, between "alpha song" and "charlie".
    EXPECT_EQ(titles(copy.items())[1], "Bravo Again");
}

TEST(MusicLibrary, DamagedCacheIsIgnored)
{
    const std::string cache = cachePath("damaged");
    // A plausible first line followed by junk must still be detected, then ignored, with every
    // file read again.
    MediaFixture::writeText(cache, "TBMLCv1\ngarbage");
    TestSupport::LogCapture log;
    MusicLibrary library(musicFolder(), cache);
    EXPECT_EQ(library.items().size(), 5u);
    EXPECT_TRUE(log.containsPrefix("Media: the music library cache is damaged"));
    EXPECT_EQ(library.lastScanStatistics().filesRead, 6u);
}

TEST(MusicLibrary, FolderWithoutAudioServesTheSampleLibrary)
{
    const std::string empty = TestSupport::temporaryRoot() + "/fixture/empty";
    fs::create_directories(empty);
    MediaFixture::writeText(empty + "/readme.txt", "nothing to hear");
    // Both a folder with no audio and a missing folder fall back to the same four sample songs.
    for (const std::string& root : {empty, TestSupport::temporaryRoot() + "/fixture/missing"}) {
        SCOPED_TRACE(root);
        MusicLibrary library(root, cachePath("sample"));
        const auto items = library.items();
        EXPECT_TRUE(library.isServingSampleLibrary());
        EXPECT_EQ(titles(items), (std::vector<std::string>{"Circuit Bloom", "Evening Drone", "Low Tide", "Morning Chimes"}));
        for (const auto& item : items) {
            EXPECT_TRUE(item->artist().has_value());
            EXPECT_TRUE(item->albumTitle().has_value());
            ASSERT_TRUE(item->artwork());
            EXPECT_TRUE(item->artwork()->image(QSize(150, 150)).has_value());
            // Every sample must carry tags and artwork and last from 20 s to 40 s.
            EXPECT_GE(item->playbackDuration(), 20.0);
            EXPECT_LE(item->playbackDuration(), 40.0);
        }
    }
}

TEST(MusicLibrary, NoAudioAnywhereGivesAnEmptyLibrary)
{
    const std::string empty = TestSupport::temporaryRoot() + "/fixture/empty2";
    fs::create_directories(empty);
    MusicLibrary library(empty, cachePath("none"));
    // With the sample path pointed at a folder that has no audio, there is nothing to fall back to
    // and the library is empty.
    library.setSampleLibraryPath(empty);
    EXPECT_TRUE(library.items().empty());
}

TEST(MusicLibrary, ItemsForTestingAreServedInLibraryOrder)
{
    auto item = [](std::string title, Media::PersistentID id) {
        return std::make_shared<const Media::MediaItem>(Media::MediaItem::Properties{
            {Media::MediaItemProperty::title, std::move(title)}, {Media::MediaItemProperty::persistentID, id}});
    };
    MusicLibrary library(musicFolder(), cachePath("testing"));
    // Equal titles apart from case are ordered by persistent ID. Worked through: "a"(3) before
    // "A"(9), and "B"(0) before "b"(1), which gives 3, 9, 0, 1.
    library.setItemsForTesting({item("b", 1), item("A", 9), item("a", 3), item("B", 0)});
    const auto items = library.items();
    std::vector<Media::PersistentID> ids;
    for (const auto& i : items) ids.push_back(i->persistentID());
    EXPECT_EQ(ids, (std::vector<Media::PersistentID>{3, 9, 0, 1}));
}

TEST(MusicLibrary, SharedLibraryScansLazilyAndCanBePointedElsewhere)
{
    auto& shared = MusicLibrary::shared();
    // shared() always returns the same object; the root changes made here persist for later uses
    // of it in this program.
    EXPECT_EQ(&shared, &MusicLibrary::shared());
    // The trailing slash is stripped, so rootPath() equals the folder without it.
    shared.setRootPath(musicFolder() + "/");
    EXPECT_EQ(shared.rootPath(), musicFolder());
    EXPECT_EQ(shared.items().size(), 5u);
    shared.setRootPath(TestSupport::temporaryRoot() + "/fixture/missing");
    // A missing root falls back to the four sample songs.
    EXPECT_EQ(shared.items().size(), 4u); // the sample library
}

TEST(MusicLibrary, DefaultFolderFollowsEnvironmentThenSettingThenMusicFolder)
{
    ::setenv("THRUMBELT_MUSIC_DIR", "/srv/music/", 1);
    // The environment variable wins, with its trailing slash removed; once it is unset, the stored
    // setting is used, and after that some non-empty default.
    EXPECT_EQ(MusicLibrary::defaultRootPath(), "/srv/music");
    ::unsetenv("THRUMBELT_MUSIC_DIR");
    auto& settings = Media::MediaSettings::store();
    settings.set(Media::MediaSettings::musicFolderKey, "/srv/other");
    EXPECT_EQ(MusicLibrary::defaultRootPath(), "/srv/other");
    settings.removeObject(Media::MediaSettings::musicFolderKey);
    EXPECT_FALSE(MusicLibrary::defaultRootPath().empty());
}

namespace {

// A second library folder of one song.
const std::string& otherMusicFolder()
{
    // Built once, on the first call, like musicFolder().
    static const std::string root = [] {
        const std::string folder = TestSupport::temporaryRoot() + "/fixture/OtherMusic";
        MediaFixture::writeTone(folder + "/Zulu.mp3", 0.3, MediaFixture::Tags{"Zulu", std::nullopt, std::nullopt});
        return folder;
    }();
    return root;
}

// Sets the access status for one test and puts the earlier one back.
class AccessStatus {
public:
    // Remembers the current status and restores it in the destructor, so a test's status does not
    // leak into later tests.
    explicit AccessStatus(Media::AuthorizationStatus status) : before_(Media::LibraryAuthorization::status())
    {
        Media::LibraryAuthorization::setStatusForTesting(status);
    }
    ~AccessStatus() { Media::LibraryAuthorization::setStatusForTesting(before_); }

private:
    Media::AuthorizationStatus before_;
};

} // namespace

// The index takes the first folder; the folder changes before the index has read it: what it read
// is thrown away and the new folder is indexed.
TEST(MusicLibraryIndexing, AnIndexOfTheOldFolderNeverLandsOnTheNewOne)
{
    AccessStatus access(Media::AuthorizationStatus::Authorized);
    MusicLibrary library(musicFolder(), cachePath("index-root"));
    std::promise<void> took;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<int> scans{0};
    MusicLibrary::IndexingHooks hooks;
    // The hook runs before every scan. Only the first scan blocks, after signalling "took", so the
    // root can change while that scan has not yet read anything.
    hooks.beforeScan = [&, released] {
        if (scans++ == 0) {
            took.set_value();
            released.wait();
        }
    };
    library.setIndexingHooksForTesting(hooks);
    library.startIndexing();
    took.get_future().wait();
    // The root changes while the first scan is held.
    library.setRootPath(otherMusicFolder());
    EXPECT_EQ(library.rootPath(), otherMusicFolder()); // while the index is reading
    release.set_value();
    // Only the new folder's song may appear; what the held scan reads from the old folder must be
    // discarded.
    EXPECT_EQ(titles(library.items()), std::vector<std::string>{"Zulu"});
    EXPECT_EQ(library.lastScanStatistics().audioFiles, 1u);
    library.stopIndexing();
    // Two scans: the discarded one of the old folder and the one of the new folder.
    EXPECT_EQ(scans.load(), 2);
}

// A query made while the index is under way takes the index's outcome instead of reading the
// folder itself.
TEST(MusicLibraryIndexing, AQueryDuringTheIndexWaitsForIt)
{
    AccessStatus access(Media::AuthorizationStatus::Authorized);
    MusicLibrary library(musicFolder(), cachePath("index-wait"));
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    bool waited = false;
    MusicLibrary::IndexingHooks hooks;
    // Every scan blocks until released; the release happens only in queryWaits, which fires when
    // items() finds an index under way.
    hooks.beforeScan = [released] { released.wait(); };
    hooks.queryWaits = [&] {
        waited = true;
        release.set_value();
    };
    library.setIndexingHooksForTesting(hooks);
    library.startIndexing();
    const auto items = library.items();
    // If items() read the folder itself, the hook never fired; releasing here lets the index
    // finish so that stopIndexing() does not wait forever.
    if (!waited) release.set_value();
    EXPECT_TRUE(waited) << "the query read the folder itself";
    EXPECT_EQ(titles(items), (std::vector<std::string>{"alpha song", "Bravo", "charlie", "Delta", "Echo"}));
    library.stopIndexing();
}

// What the index finds is written to the scan cache only once access is granted; a refusal drops
// it, so that a later grant reads the folder again.
TEST(MusicLibraryIndexing, TheIndexIsKeptInMemoryUntilAccessIsGrantedAndDroppedOnARefusal)
{
    struct Case {
        const char* label;
        Media::AuthorizationStatus atIndex;    // the status when the index is complete
        Media::AuthorizationStatus answer;     // then the person's answer
        bool writtenAtIndex;
        std::size_t itemsAfterAnswer;
    };
    using Status = Media::AuthorizationStatus;
    // Granted access keeps the index and its five items, and the cache is written at once. Both
    // refusals drop the index, leaving zero items and no cache file.
    const Case cases[] = {
        {"granted before", Status::Authorized, Status::Authorized, true, 5},
        {"refused before", Status::Denied, Status::Denied, false, 0},
        {"asked, refused", Status::NotDetermined, Status::Denied, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        AccessStatus access(c.atIndex);
        // Each case gets its own cache named by its position in the array; removing it first
        // clears any file left by an earlier run.
        const std::string cache = cachePath("index-access-" + std::to_string(&c - cases));
        fs::remove(cache);
        MusicLibrary library(musicFolder(), cache);
        std::promise<void> indexed;
        MusicLibrary::IndexingHooks hooks;
        // Fires once indexing is complete; the cache check that follows relies on it.
        hooks.indexed = [&] { indexed.set_value(); };
        library.setIndexingHooksForTesting(hooks);
        library.startIndexing();
        indexed.get_future().wait();
        EXPECT_EQ(fs::exists(cache), c.writtenAtIndex);
        // The answer arrives after indexing; the cache must still not appear when the answer is a
        // refusal.
        Media::LibraryAuthorization::setStatusForTesting(c.answer);
        EXPECT_EQ(library.lastScanStatistics().items, c.itemsAfterAnswer);
        EXPECT_EQ(fs::exists(cache), c.writtenAtIndex);
        if (c.answer != Status::Authorized) {
            // Access granted later, in the settings: nothing comes from the dropped index.
            Media::LibraryAuthorization::setStatusForTesting(Status::Authorized);
            EXPECT_EQ(library.items().size(), 5u);
            EXPECT_EQ(library.lastScanStatistics().filesFromCache, 0u);
            EXPECT_EQ(library.lastScanStatistics().filesRead, 6u);
            EXPECT_TRUE(fs::exists(cache));
        }
        library.stopIndexing();
    }
}
