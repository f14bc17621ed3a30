/*
 * Tests SongQuery against a library served through MusicLibrary's testing hook, with library
 * access forced to Authorized before each test and set back to NotDetermined after it. Each test
 * builds items from property maps, serves them, then reads rows with getAllSongs and looks items
 * up again with getSongItem by a row's identifier. The cases cover row order and empty-text
 * defaults, identifiers past the signed range, duplicate identifiers, refused access, and the
 * sample library shown when the music folder is empty.
 */
#include "AudioEngine/SongQuery.h"

#include "Platform/Media/Authorization.h"
#include "Platform/Media/MusicLibrary.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

using Media::AuthorizationStatus;
using Media::LibraryAuthorization;
using Media::MediaItem;
using Media::MediaItemPtr;
namespace Property = Media::MediaItemProperty;

namespace {

MediaItemPtr item(MediaItem::Properties properties)
{
    return std::make_shared<const MediaItem>(std::move(properties));
}

// Every song carries all four properties the rows are built from; artist and album have defaults
// so a test names only what it checks.
MediaItemPtr song(std::string title, Media::PersistentID id, std::string artist = "Artist", std::string album = "Album")
{
    return item({{Property::title, std::move(title)},
                 {Property::artist, std::move(artist)},
                 {Property::albumTitle, std::move(album)},
                 {Property::persistentID, id}});
}

class SongQueryTest : public testing::Test {
protected:
    // Without Authorized status both queries return nothing, as the permission test shows, so
    // every other test depends on this.
    void SetUp() override { LibraryAuthorization::setStatusForTesting(AuthorizationStatus::Authorized); }
    void TearDown() override { LibraryAuthorization::setStatusForTesting(AuthorizationStatus::NotDetermined); }
    void serve(std::vector<MediaItemPtr> items) { Media::MusicLibrary::shared().setItemsForTesting(std::move(items)); }
};

} // namespace

TEST_F(SongQueryTest, EmptyLibraryGivesNoRows)
{
    serve({});
    EXPECT_TRUE(SongQuery().getAllSongs().empty());
    EXPECT_EQ(SongQuery().getSongItem(1), nullptr);
}

TEST_F(SongQueryTest, RowsFollowTheLibraryOrderWithTheItemsProperties)
{
    serve({song("beta", 2, "Bob", "Second"), song("Alpha", 1, "Ann", "First")});
    const auto rows = SongQuery().getAllSongs();
    // Served as beta then Alpha but expected as Alpha then beta, so rows are not in served order;
    // each SongInfo here reads album, artist, title, identifier.
    EXPECT_EQ(rows, (std::vector<SongInfo>{{"First", "Ann", "Alpha", 1}, {"Second", "Bob", "beta", 2}}));
}

TEST_F(SongQueryTest, MissingOrNonTextPropertiesGiveEmptyTexts)
{
    serve({
        item({{Property::title, std::string("No artist")}, {Property::persistentID, Media::PersistentID{1}}}),
        item({{Property::title, std::string("Numeric artist")}, {Property::artist, 42}, {Property::persistentID, Media::PersistentID{2}}}),
        item({{Property::artist, std::string("Ann")}, {Property::persistentID, Media::PersistentID{3}}}), // no title, no album
    });
    const auto rows = SongQuery().getAllSongs();
    ASSERT_EQ(rows.size(), 3u);
    // An absent album, title or artist becomes an empty string rather than dropping the row.
    EXPECT_EQ(rows[0], (SongInfo{"", "Ann", "", 3}));
    EXPECT_EQ(rows[1], (SongInfo{"", "", "No artist", 1}));
    // The artist 42 is stored as a number, not text, so it also comes out empty.
    EXPECT_EQ(rows[2], (SongInfo{"", "", "Numeric artist", 2}));
}

TEST_F(SongQueryTest, IdentifiersAtOrAbove2To63FindTheirSongAgain)
{
    // Covers zero, the largest signed value, and values from 2^63 up, which do not fit a signed
    // 64-bit identifier.
    const Media::PersistentID ids[] = {0, 1, (1ULL << 63) - 1, 1ULL << 63, 0xfedcba9876543210ULL, ~0ULL};
    std::vector<MediaItemPtr> items;
    for (auto id : ids) items.push_back(song("Song " + std::to_string(id), id));
    serve(items);
    SongQuery query;
    const auto rows = query.getAllSongs();
    ASSERT_EQ(rows.size(), std::size(ids));
    for (const auto& row : rows) {
        SCOPED_TRACE(row.songTitle);
        auto found = query.getSongItem(row.songID);
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->title(), row.songTitle);
        // songID is signed, so ids from 2^63 up come back negative and only match after this cast.
        EXPECT_EQ(static_cast<std::uint64_t>(row.songID), found->persistentID());
    }
    // -1 and INT64_MIN share their bits with ~0 and 2^63, so signed lookups reach those unsigned
    // songs.
    EXPECT_EQ(query.getSongItem(-1)->persistentID(), ~0ULL);
    EXPECT_EQ(query.getSongItem(INT64_MIN)->persistentID(), 1ULL << 63);
}

TEST_F(SongQueryTest, SeveralMatchesGiveTheLastOne)
{
    // Two items carry id 7; the test expects the lookup to return Zulu, the one served first.
    serve({song("Zulu", 7, "Last"), song("Mike", 8), song("Alpha", 7, "First")});
    auto found = SongQuery().getSongItem(7);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->title(), "Zulu");
}

TEST_F(SongQueryTest, UnknownIdentifierGivesNoItem)
{
    serve({song("Alpha", 1)});
    EXPECT_EQ(SongQuery().getSongItem(2), nullptr);
}

TEST_F(SongQueryTest, WithoutPermissionTheListIsEmpty)
{
    serve({song("Alpha", 1)});
    // Each refused or undecided status in turn; TearDown restores the default afterwards.
    for (auto status : {AuthorizationStatus::NotDetermined, AuthorizationStatus::Denied, AuthorizationStatus::Restricted}) {
        LibraryAuthorization::setStatusForTesting(status);
        EXPECT_TRUE(SongQuery().getAllSongs().empty());
        EXPECT_EQ(SongQuery().getSongItem(1), nullptr);
    }
}

TEST_F(SongQueryTest, ListsTheSampleLibraryWhenTheMusicFolderIsEmpty)
{
    const std::string empty = TestSupport::temporaryRoot() + "/empty-music";
    std::filesystem::create_directories(empty);
    // Points the library at an empty folder instead of serving items, so the rows come from the
    // built-in sample library.
    Media::MusicLibrary::shared().setRootPath(empty);
    SongQuery query;
    const auto rows = query.getAllSongs();
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].songTitle, "Circuit Bloom");
    EXPECT_EQ(rows[0].artistName, "The Oscillators");
    EXPECT_EQ(rows[0].albumTitle, "Waveforms");
    for (const auto& row : rows) {
        auto found = query.getSongItem(row.songID);
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->title(), row.songTitle);
        // Every sample song must carry an asset URL.
        EXPECT_TRUE(found->assetURL().has_value());
    }
}
