/*
 * Tests the photo library against the fixture's fresh copy of the sample library. It covers the
 * album list and counts, media-type filters, date sorts with ties and limits, and probed pixel
 * sizes and durations. It also covers what the scan skips (hidden files, links leaving the root,
 * unreadable files, pipes, over-deep folders, playlists), gating by authorisation, the scan cache,
 * and how the root folder and sample fallback are chosen. Most tests use PhotoLibrary::shared(),
 * and they call rescan() after changing files on disk before fetching again. The helpers titles,
 * newestFirst and assetNamed turn options and results into plain values to compare.
 */
#include "PhotoFixture.h"
#include "TestSupport.h"

#include "Platform/Foundation/MainLoop.h"
#include "Platform/Foundation/PlatformLog.h"
#include "Platform/Photos/AssetCollection.h"
#include "Platform/Photos/Authorization.h"
#include "Platform/Photos/FetchOptions.h"
#include "Platform/Photos/PhotoLibrary.h"
#include "Platform/Photos/PhotoScanner.h"

#include <filesystem>
#include <fstream>
#include <sys/stat.h>

using namespace Photos;
using namespace PhotoTest;
namespace fs = std::filesystem;

namespace {

// value_or("?") keeps an untitled collection in the list as "?" instead of dropping it, so counts
// still line up.
std::vector<std::string> titles(const FetchResult<AssetCollectionPtr>& result)
{
    std::vector<std::string> out;
    for (const auto& c : result) out.push_back(c->localizedTitle().value_or("?"));
    return out;
}

// false means descending, so the newest comes first. With no type the predicate stays unset and
// every media type passes. A limit of 0 is passed through, and the image fetch below shows it
// returns all six, so 0 means no limit.
FetchOptions newestFirst(std::optional<AssetMediaType> type = std::nullopt, int limit = 0)
{
    FetchOptions options;
    options.sortDescriptors = {{"modificationDate", false}};
    if (type) options.predicate = MediaTypePredicate{*type};
    options.fetchLimit = limit;
    return options;
}

// Searches an unfiltered fetch one asset at a time and returns nullptr when no identifier matches.
AssetPtr assetNamed(const std::string& identifier)
{
    for (const auto& asset : Asset::fetchAssets()) {
        if (asset->localIdentifier() == identifier) return asset;
    }
    return nullptr;
}

using PhotoLibraryTest = PhotoFixture;

} // namespace

TEST_F(PhotoLibraryTest, SmartAlbumsComeFirstInFixedOrderThenUserAlbumsByName)
{
    auto smart = AssetCollection::fetchAssetCollections(AssetCollectionType::SmartAlbum);
    // Smart albums come in a fixed order that is not by name; user albums are the subfolders,
    // sorted by name.
    EXPECT_EQ(titles(smart), (std::vector<std::string>{"Recents", "Favorites", "Videos", "Screenshots", "Animated"}));
    auto user = AssetCollection::fetchAssetCollections(AssetCollectionType::Album);
    EXPECT_EQ(titles(user), (std::vector<std::string>{"Clips", "Holiday"}));

    // What each album holds: (title, count).
    std::vector<std::pair<std::string, int>> counts;
    // Recents holds all nine files, and Videos holds the three .mp4 files. Screenshots holds the
    // one .png, and Animated holds Life.gif. Holiday holds Dunes, Harbour and Waves, and Clips
    // holds its two clips.
    for (const auto& c : smart) counts.emplace_back(*c->localizedTitle(), Asset::fetchAssets(*c).count());
    for (const auto& c : user) counts.emplace_back(*c->localizedTitle(), Asset::fetchAssets(*c).count());
    EXPECT_EQ(counts, (std::vector<std::pair<std::string, int>>{
                          {"Recents", 9}, {"Favorites", 0}, {"Videos", 3}, {"Screenshots", 1}, {"Animated", 1},
                          {"Clips", 2}, {"Holiday", 3}}));
    // Passing a subtype narrows the fetch to that one smart album.
    auto one = AssetCollection::fetchAssetCollections(AssetCollectionType::SmartAlbum, AssetCollectionSubtype::SmartAlbumVideos);
    EXPECT_EQ(titles(one), std::vector<std::string>{"Videos"});
}

TEST_F(PhotoLibraryTest, SmartAlbumsArePresentInAnEmptyLibrary)
{
    fs::path empty = fs::path(root) / "empty";
    fs::create_directories(empty);
    // The new root is used by the fetches below with no rescan call; all five smart albums are
    // still listed with no assets in them.
    PhotoLibrary::shared().setRootPath(empty.string());
    EXPECT_EQ(AssetCollection::fetchAssetCollections(AssetCollectionType::SmartAlbum).count(), 5);
    EXPECT_EQ(AssetCollection::fetchAssetCollections(AssetCollectionType::Album).count(), 0);
    EXPECT_EQ(Asset::fetchAssets().count(), 0);
}

TEST_F(PhotoLibraryTest, MediaTypeFilterSortAndLimit)
{
    auto images = newestFirst(AssetMediaType::Image);
    // Images newest first are kOrder entries 5 down to 0; the three videos, stamped last, are left
    // out.
    EXPECT_EQ(identifiers(Asset::fetchAssets(&images)),
              (std::vector<std::string>{"Screenshot from 2026-11-02 09-41-00.png", "Life.gif", "Mandelbrot.jpg",
                                        "Holiday/Harbour.jpg", "Holiday/Dunes.jpg", "Aurora.jpg"}));
    auto videos = newestFirst(AssetMediaType::Video);
    EXPECT_EQ(identifiers(Asset::fetchAssets(&videos)),
              (std::vector<std::string>{"Holiday/Waves.mp4", "Clips/Test Pattern.mp4", "Clips/Cells.mp4"}));
    // With no predicate and a limit of 2, the result is the two newest of all nine, which are the
    // last two in kOrder.
    auto limited = newestFirst(std::nullopt, 2);
    EXPECT_EQ(identifiers(Asset::fetchAssets(&limited)),
              (std::vector<std::string>{"Holiday/Waves.mp4", "Clips/Test Pattern.mp4"}));
    // The predicate's argument is the integer media type.
    FetchOptions byNumber;
    // Filtering by the number 2 matches the same three assets as the Video fetch above.
    byNumber.predicate = MediaTypePredicate::equalTo(2);
    EXPECT_EQ(Asset::fetchAssets(&byNumber).count(), 3);
    // Equal dates fall back to identifier order, whatever the direction.
    for (const auto& asset : Asset::fetchAssets()) {
        // Giving every asset the same time leaves only the tie-break. After rescan the descending
        // sort still returns the videos in ascending identifier order.
        struct timeval times[2] = {{1767225600, 0}, {1767225600, 0}};
        ::utimes(asset->filePath().c_str(), times);
    }
    PhotoLibrary::shared().rescan();
    auto ties = newestFirst(AssetMediaType::Video);
    EXPECT_EQ(identifiers(Asset::fetchAssets(&ties)),
              (std::vector<std::string>{"Clips/Cells.mp4", "Clips/Test Pattern.mp4", "Holiday/Waves.mp4"}));
}

TEST_F(PhotoLibraryTest, CreationDateSortUsesTheVideosOwnDate)
{
    FetchOptions options;
    // true means ascending. Sorting by file time would give Cells, Test Pattern, Waves (indexes 6,
    // 7, 8), but the clips' own creation times reverse that order.
    options.sortDescriptors = {{"creationDate", true}};
    options.predicate = MediaTypePredicate{AssetMediaType::Video};
    // creation_time inside the clips: Waves 11-03, Test Pattern 11-04, Cells 11-05.
    EXPECT_EQ(identifiers(Asset::fetchAssets(&options)),
              (std::vector<std::string>{"Holiday/Waves.mp4", "Clips/Test Pattern.mp4", "Clips/Cells.mp4"}));
    // An unknown sort key is not a failure: all nine assets come back, and an entry is written to
    // the Photos log.
    FetchOptions unknown;
    unknown.sortDescriptors = {{"title", true}};
    EXPECT_EQ(Asset::fetchAssets(&unknown).count(), 9);
    EXPECT_FALSE(Foundation::platformLogEntries("Photos").empty());
}

TEST_F(PhotoLibraryTest, PixelSizesFollowTheExifOrientationAndVideoDurationsAreProbed)
{
    auto harbour = assetNamed("Holiday/Harbour.jpg"); // stored 960 x 720 with orientation 6
    ASSERT_TRUE(harbour);
    EXPECT_EQ(harbour->mediaType(), AssetMediaType::Image);
    // Orientation 6 turns the picture a quarter turn, so the stored 960 × 720 is reported as 720
    // wide by 960 high.
    EXPECT_EQ(harbour->pixelWidth(), 720);
    EXPECT_EQ(harbour->pixelHeight(), 960);
    auto cells = assetNamed("Clips/Cells.mp4");
    ASSERT_TRUE(cells);
    EXPECT_EQ(cells->mediaType(), AssetMediaType::Video);
    EXPECT_EQ(cells->pixelWidth(), 480);
    EXPECT_EQ(cells->pixelHeight(), 270);
    // The duration is read from the clip and must be within 0.05 s of 5.
    EXPECT_NEAR(cells->duration(), 5.0, 0.05);
    EXPECT_TRUE(assetNamed("Life.gif")->isAnimated());
    // Only the GIF counts as animated; a still JPEG does not.
    EXPECT_FALSE(assetNamed("Aurora.jpg")->isAnimated());
}

TEST_F(PhotoLibraryTest, HiddenFilesLinksLeavingTheRootAndUnreadableFilesAreSkipped)
{
    // The outside folder sits beside root and is named after it, so it is unique to this test yet
    // outside the scanned tree.
    fs::path outside = fs::path(root).parent_path() / ("outside-" + fs::path(root).filename().string());
    fs::create_directories(outside);
    fs::copy_file(fs::path(root) / "Aurora.jpg", outside / "Elsewhere.jpg");
    // Escape.jpg links to a file outside root and Outside Album links to a folder outside it.
    // Inside Link.jpg points inside root and is kept.
    fs::create_symlink(outside / "Elsewhere.jpg", fs::path(root) / "Escape.jpg");
    fs::create_directory_symlink(outside, fs::path(root) / "Outside Album");
    fs::create_symlink(fs::path(root) / "Aurora.jpg", fs::path(root) / "Inside Link.jpg");
    fs::copy_file(fs::path(root) / "Aurora.jpg", fs::path(root) / ".hidden.jpg");
    // These files carry picture and video extensions, but their contents cannot be read as either.
    std::ofstream(fs::path(root) / "Broken.jpg") << "not a picture";
    std::ofstream(fs::path(root) / "Broken.mp4") << "not a video";
    PhotoLibrary::shared().rescan();

    auto all = identifiers(Asset::fetchAssets());
    // The count is 10: the nine sample files plus Inside Link.jpg. Every other added entry is
    // skipped.
    EXPECT_EQ(all.size(), 10u);
    EXPECT_NE(std::find(all.begin(), all.end(), "Inside Link.jpg"), all.end());
    for (const char* gone : {"Escape.jpg", ".hidden.jpg", "Broken.jpg", "Broken.mp4", "Outside Album/Elsewhere.jpg"}) {
        EXPECT_EQ(std::find(all.begin(), all.end(), gone), all.end()) << gone;
    }
    // The folder link leaves root, so it does not become a user album.
    EXPECT_EQ(titles(AssetCollection::fetchAssetCollections(AssetCollectionType::Album)),
              (std::vector<std::string>{"Clips", "Holiday"}));
    auto log = Foundation::platformLogEntries("Photos");
    auto mentions = [&](const std::string& text) {
        return std::any_of(log.begin(), log.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
    };
    // For the link case the log must give the file and the reason; for the broken video only the
    // file name is checked.
    EXPECT_TRUE(mentions("skipped Escape.jpg: link leads outside the photo folder"));
    EXPECT_TRUE(mentions("skipped Broken.mp4"));
}

TEST_F(PhotoLibraryTest, DeeplyNestedFoldersAreCutAtTheLimitAndAPipeUnderAVideoNameIsNotOpened)
{
    // Nesting far deeper than the walk goes: the scan ends, reports the cut once and keeps the
    // pictures above it.
    fs::path folder = fs::path(root) / "Deep";
    // Deep plus 199 nested "d" folders goes far past the 32-level limit, so Buried.jpg lies below
    // the cut and Deep/Shallow.jpg lies above it.
    for (int depth = 1; depth < 200; ++depth) folder /= "d";
    fs::create_directories(folder);
    fs::copy_file(fs::path(root) / "Aurora.jpg", folder / "Buried.jpg");
    fs::copy_file(fs::path(root) / "Aurora.jpg", fs::path(root) / "Deep" / "Shallow.jpg");
    // A pipe named like a video is refused by the probe at once (opening it would wait for a
    // writer for ever).
    const std::string pipe = (fs::path(root) / "Pipe.mp4").string();
    // 0600 gives the owner read and write. If mkfifo fails, the test stops before the probe is
    // tried.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    EXPECT_EQ(detail::probePhotoFile(pipe).mediaType, AssetMediaType::Unknown);
    PhotoLibrary::shared().rescan();

    auto all = identifiers(Asset::fetchAssets());
    EXPECT_NE(std::find(all.begin(), all.end(), "Deep/Shallow.jpg"), all.end());
    // Counted by suffix, because a buried file would carry the long nested path as its identifier.
    EXPECT_EQ(std::count_if(all.begin(), all.end(), [](const std::string& id) { return id.ends_with("Buried.jpg"); }), 0);
    EXPECT_EQ(std::find(all.begin(), all.end(), "Pipe.mp4"), all.end());
    auto log = Foundation::platformLogEntries("Photos");
    EXPECT_EQ(std::count_if(log.begin(), log.end(),
                            [](const std::string& l) { return l.find("folders nested deeper than 32 levels") != std::string::npos; }),
              1);
}

TEST_F(PhotoLibraryTest, WithoutAuthorisationEveryFetchIsEmpty)
{
    struct Case {
        AuthorizationStatus status;
        bool sees;
    };
    // Restricted and Limited still see the whole library. Only NotDetermined and Denied hide
    // everything: assets and both kinds of album.
    for (auto [status, sees] : {Case{AuthorizationStatus::NotDetermined, false}, Case{AuthorizationStatus::Denied, false},
                                Case{AuthorizationStatus::Restricted, true}, Case{AuthorizationStatus::Limited, true},
                                Case{AuthorizationStatus::Authorized, true}}) {
        PhotoLibraryAuthorization::setStatus(status);
        // status() returns exactly what setStatus stored.
        EXPECT_EQ(PhotoLibraryAuthorization::status(), status);
        EXPECT_EQ(Asset::fetchAssets().count(), sees ? 9 : 0) << toString(status);
        EXPECT_EQ(AssetCollection::fetchAssetCollections(AssetCollectionType::SmartAlbum).count(), sees ? 5 : 0);
        EXPECT_EQ(AssetCollection::fetchAssetCollections(AssetCollectionType::Album).count(), sees ? 2 : 0);
    }
}

TEST_F(PhotoLibraryTest, TheScanIsCachedAcrossLibraries)
{
    const std::string cache = root + "-scan.cache";
    {
        // A library built with its own root and cache path reads all nine files; the scope ends it
        // before a second library opens the same cache.
        PhotoLibrary first(root, cache);
        EXPECT_EQ(first.assets().size(), 9u);
        EXPECT_EQ(first.lastScanFilesRead(), 9u);
    }
    PhotoLibrary second(root, cache);
    second.setSampleLibraryPath("");
    EXPECT_EQ(second.assets().size(), 9u);
    // With nothing changed, the second library reads no files and takes all nine from the cache.
    EXPECT_EQ(second.lastScanFilesRead(), 0u);
    EXPECT_EQ(second.lastScanFilesFromCache(), 9u);
    // A changed file is read again.
    struct timeval times[2] = {{1800000000, 0}, {1800000000, 0}};
    ::utimes((fs::path(root) / "Aurora.jpg").c_str(), times);
    // Only Aurora.jpg's time changed, so the rescan reads that one file again and takes the other
    // eight from the cache.
    second.rescan();
    EXPECT_EQ(second.lastScanFilesRead(), 1u);
}

TEST_F(PhotoLibraryTest, AnEmptyFolderServesTheSampleLibraryWhenOneIsSet)
{
    fs::path empty = fs::path(root) / "nothing here";
    fs::create_directories(empty);
    // An empty folder with a sample path set serves the sample library. servedPath reports the
    // folder actually served, here root rather than the empty one.
    PhotoLibrary library(empty.string(), root + "-sample.cache");
    library.setSampleLibraryPath(root);
    EXPECT_EQ(library.assets().size(), 9u);
    EXPECT_EQ(library.servedPath(), root);
}

TEST_F(PhotoLibraryTest, AVideoThatNamesOtherFilesIsNotFollowed)
{
    // A playlist dressed as a video: reading it would open the file it names (outside the folder).
    fs::path outside = fs::path(root).parent_path() / ("segments-" + fs::path(root).filename().string());
    fs::create_directories(outside);
    fs::copy_file(fs::path(root) / "Clips" / "Cells.mp4", outside / "segment.mp4");
    // The file holds playlist text whose one entry is the absolute path of a real clip copied
    // outside root. It must not be listed, so the count stays at nine.
    std::ofstream(fs::path(root) / "Playlist.mp4") << "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:5\n#EXTINF:5.0,\n"
                                                   << (outside / "segment.mp4").string() << "\n#EXT-X-ENDLIST\n";
    PhotoLibrary::shared().rescan();
    EXPECT_FALSE(assetNamed("Playlist.mp4"));
    EXPECT_EQ(Asset::fetchAssets().count(), 9);
}

TEST_F(PhotoLibraryTest, TheFolderComesFromTheEnvironmentAndIsServedAsItIs)
{
    fs::path empty = fs::path(root) / "chosen";
    fs::create_directories(empty);
    ::setenv("THRUMBELT_PHOTOS_DIR", (empty.string() + "/").c_str(), 1);
    // The trailing slash given in the variable is dropped, so the default root equals the plain
    // folder path.
    EXPECT_EQ(PhotoLibrary::defaultRootPath(), empty.string());
    {
        PhotoLibrary chosen;
        EXPECT_EQ(chosen.rootPath(), empty.string());
        EXPECT_TRUE(chosen.assets().empty()); // no sample library in place of a folder chosen on purpose
    }
    ::unsetenv("THRUMBELT_PHOTOS_DIR");
    // With the variable unset, a default-constructed library keeps the default sample library path
    // for fallback.
    PhotoLibrary fallback;
    EXPECT_EQ(fallback.sampleLibraryPath(), PhotoLibrary::defaultSampleLibraryPath());
}
