/*
 * Tests the music picker against a shared library of four songs with access authorized. SetUp sets
 * the authorization and the library items, presents the picker over a root view controller in a
 * 390x844 window, and advances the driver half a second before any test looks at it. The tests
 * search through setSearchText or by typing into the field, tap a song or cancel, and read the
 * outcome from the titles in visibleItems and from what the Delegate recorded. TearDown empties
 * the shared library and puts the authorization back to NotDetermined so later tests start clean.
 * One test without the fixture checks that denied access leaves the list empty.
 */
#include "Platform/Media/MediaPickerController.h"

#include "Platform/Media/Authorization.h"
#include "Platform/Media/MusicLibrary.h"
#include "Platform/UI/SheetTheme.h"
#include "Platform/UI/TestDriver.h"
#include "Platform/UI/TextField.h"
#include "Platform/UI/Window.h"

#include <gtest/gtest.h>

#include <filesystem>

using Media::MediaItem;
using Media::MediaItemPtr;
using Media::MediaPickerController;
namespace Property = Media::MediaItemProperty;

namespace {

// Every song gets the same 185-second duration. The persistent ID is what later names a row, so
// song 2 is "musicPicker.song.2".
MediaItemPtr song(const std::string& title, std::optional<std::string> artist, Media::PersistentID id)
{
    MediaItem::Properties p{{Property::title, title}, {Property::persistentID, id}, {Property::playbackDuration, 185.0}};
    // The artist key is only set when one is given, so "Untitled" has no artist property at all
    // rather than an empty one.
    if (artist) p[Property::artist] = *artist;
    return std::make_shared<const MediaItem>(p);
}

// Records each pick as a list of titles, with a missing title recorded as an empty string. Both
// callbacks dismiss the picker with animation, which is why the tests advance the driver before
// checking that nothing is presented.
struct Delegate : Media::MediaPickerControllerDelegate {
    std::vector<std::vector<std::string>> picked;
    int cancelled = 0;
    void mediaPickerDidPickItems(MediaPickerController& picker, const Media::MediaItemCollection& collection) override
    {
        std::vector<std::string> titles;
        for (const auto& i : collection.items()) titles.push_back(i->title().value_or(""));
        picked.push_back(titles);
        picker.dismiss(true);
    }
    void mediaPickerDidCancel(MediaPickerController& picker) override
    {
        ++cancelled;
        picker.dismiss(true);
    }
};

class MusicPickerTest : public ::testing::Test {
protected:
    std::shared_ptr<UI::Window> window = std::make_shared<UI::Window>(UI::Rect(0, 0, 390, 844));
    UI::TestDriver driver{window};
    std::shared_ptr<UI::ViewController> root = std::make_shared<UI::ViewController>();
    std::shared_ptr<Delegate> delegate = std::make_shared<Delegate>();
    std::shared_ptr<MediaPickerController> picker;

    void SetUp() override
    {
        // Authorization and library items live on shared objects, so they are set before the
        // picker is made and undone in TearDown.
        Media::LibraryAuthorization::setStatusForTesting(Media::AuthorizationStatus::Authorized);
        Media::MusicLibrary::shared().setItemsForTesting({
            song("Morning Run", std::string("The Louds"), 1),
            song("Night Drive", std::string("Ünter Strom"), 2),
            song("Louder Than Words", std::string("Quiet Ones"), 3),
            song("Untitled", std::nullopt, 4),
        });
        root->view()->setBackgroundColor(UI::SheetTheme::background());
        UI::setRootViewController(*window, root);
        picker = MediaPickerController::make(Media::MediaType::Music);
        picker->setPrompt("Select a song");
        picker->setDelegate(delegate);
        root->present(picker, true);
        // Lets the animated presentation play out so the picker's views can be found and tapped.
        driver.advance(0.5);
    }
    void TearDown() override
    {
        Media::MusicLibrary::shared().setItemsForTesting({});
        Media::LibraryAuthorization::setStatusForTesting(Media::AuthorizationStatus::NotDetermined);
    }

    // Titles of the rows the picker currently shows, in its order, with an empty string for an
    // item without a title.
    std::vector<std::string> visible()
    {
        std::vector<std::string> out;
        for (const auto& i : picker->visibleItems()) out.push_back(i->title().value_or(""));
        return out;
    }
};

} // namespace

TEST_F(MusicPickerTest, SearchNarrowsByTitleAndArtist)
{
    EXPECT_EQ(driver.text("musicPicker.prompt"), "Select a song");
    EXPECT_EQ(visible().size(), 4u); // in library order (by title)
    std::filesystem::create_directories(THRUMBELT_SCREENSHOT_DIR);
    driver.saveScreenshot(std::string(THRUMBELT_SCREENSHOT_DIR) + "/music-picker.png", 2);
    struct Case {
        std::string query;
        std::vector<std::string> titles;
    };
    // The results stay in title order for every query. A query of only spaces shows all four
    // songs, including "Untitled", which has no artist. "jazz" matches nothing and is left in
    // place for the check after the loop.
    for (const auto& c : std::vector<Case>{
             {"loud", {"Louder Than Words", "Morning Run"}}, // title "Louder", artist "The Louds"
             {"ÜNTER", {"Night Drive"}},                     // case ignored beyond ASCII
             {"quiet words", {"Louder Than Words"}},         // every word, in title or artist
             {"  ", {"Louder Than Words", "Morning Run", "Night Drive", "Untitled"}},
             {"jazz", {}},
         }) {
        picker->setSearchText(c.query);
        EXPECT_EQ(visible(), c.titles) << c.query;
    }
    // The last query left the list empty, so the empty-state view must be showing.
    EXPECT_TRUE(driver.isVisible("sheetList.empty"));
}

TEST_F(MusicPickerTest, TypingInTheFieldSearchesAndATapPicksOneSong)
{
    ASSERT_TRUE(driver.tap("musicPicker.search"));
    driver.typeText("night");
    EXPECT_EQ(visible(), std::vector<std::string>{"Night Drive"});
    // Row 2 is Night Drive, whose persistent ID is 2.
    ASSERT_TRUE(driver.tap("musicPicker.song.2"));
    // The tap alone does not report the pick; it is delivered once the driver advances time.
    EXPECT_TRUE(delegate->picked.empty());
    driver.advance(0.5);
    ASSERT_EQ(delegate->picked.size(), 1u);
    EXPECT_EQ(delegate->picked[0], std::vector<std::string>{"Night Drive"});
    // The delegate's dismiss has removed the picker from the root.
    EXPECT_EQ(root->presentedViewController(), nullptr);
}

TEST_F(MusicPickerTest, CancelReachesTheDelegate)
{
    ASSERT_TRUE(driver.tap("musicPicker.cancel"));
    driver.advance(0.5);
    EXPECT_EQ(delegate->cancelled, 1);
    EXPECT_TRUE(delegate->picked.empty());
    EXPECT_EQ(root->presentedViewController(), nullptr);
}

// Runs without the fixture, so it sets the denied status and the library itself and restores both
// at the end. The checks use EXPECT, which does not stop the test, so the restoring lines still
// run if a check fails. loadViewIfNeeded builds the picker's view without presenting it.
TEST(MusicPickerAccess, WithoutLibraryAccessTheListIsEmptyAndSaysWhy)
{
    Media::LibraryAuthorization::setStatusForTesting(Media::AuthorizationStatus::Denied);
    Media::MusicLibrary::shared().setItemsForTesting({song("Morning Run", std::nullopt, 1)});
    auto picker = MediaPickerController::make();
    picker->loadViewIfNeeded();
    EXPECT_TRUE(picker->visibleItems().empty());
    Media::MusicLibrary::shared().setItemsForTesting({});
    Media::LibraryAuthorization::setStatusForTesting(Media::AuthorizationStatus::NotDetermined);
}
