/*
 * Presents the share sheet from a root view controller in a phone-sized window and taps its
 * buttons, checking the completion handler, saved files, the clipboard and the addresses handed to
 * the desktop. Each test gets its own folder named after it, with user folders pointed inside and
 * a Downloads folder made there. Desktop opening is replaced by a recorder that stores each
 * address. present() installs a handler that copies each call's arguments into done and lets the
 * sheet finish appearing before a tap. TearDown puts the folders, recorder and copy write limit
 * back for later tests.
 */
#include "Platform/UI/ActivityViewController.h"
#include "Platform/Foundation/AppDirectories.h"
#include "Platform/UI/Clipboard.h"
#include "Platform/UI/DesktopServices.h"
#include "Platform/UI/Presentation.h"
#include "Platform/UI/Screen.h"
#include "Platform/UI/SheetTheme.h"
#include "Platform/UI/TestDriver.h"
#include "Platform/UI/UserFolders.h"
#include "Platform/UI/Window.h"

#include "Files.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

using namespace UI;
namespace fs = std::filesystem;

namespace {

// What the completion handler last received, and how many times it ran.
struct Completion {
    int calls = 0;
    std::optional<ActivityType> type;
    bool completed = false;
    std::optional<Foundation::Error> error;
};

class ShareSheetTest : public ::testing::Test {
protected:
    std::string dir = TestSupport::temporaryRoot() + "/share-" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::string downloads = dir + "/Downloads";
    std::vector<std::string> opened;
    std::shared_ptr<Window> window = std::make_shared<Window>(Rect(0, 0, 390, 844));
    TestDriver driver{window};
    std::shared_ptr<ViewController> root = std::make_shared<ViewController>();
    Completion done;

    void SetUp() override
    {
        fs::remove_all(dir);
        fs::create_directories(downloads);
        UserFolders::setForTesting(dir, dir + "/Music", downloads);
        // Records each address and reports success without opening anything.
        DesktopServices::setRecorder([this](const std::string& url) {
            opened.push_back(url);
            return true;
        });
        root->view()->setBackgroundColor(SheetTheme::background());
        setRootViewController(*window, root);
    }
    void TearDown() override
    {
        DesktopServices::setRecorder({});
        UserFolders::setForTesting("", "", "");
        UserFolders::setCopyWriteLimitForTesting(std::nullopt);
    }

    std::shared_ptr<ActivityViewController> present(std::vector<ActivityItem> items)
    {
        auto sheet = ActivityViewController::make(std::move(items));
        sheet->completionWithItemsHandler = [this](std::optional<ActivityType> t, bool completed,
                                                   std::optional<Foundation::Error> error) {
            ++done.calls;
            done.type = t;
            done.completed = completed;
            done.error = std::move(error);
        };
        root->present(sheet, true);
        // Lets the presentation animation finish so the sheet's buttons can be tapped.
        driver.advance(0.5);
        return sheet;
    }

    std::string file(const std::string& name, const std::string& contents)
    {
        std::string path = dir + "/" + name;
        TestSupport::writeFile(path, contents);
        return path;
    }
};

} // namespace

TEST_F(ShareSheetTest, SaveToFolderNeverOverwritesAndPicksTheNextFreeName)
{
    std::string source = file("Loud Song.m4a", "new bytes");
    // A file of the same name already in Downloads, which a save must never replace.
    TestSupport::writeFile(downloads + "/Loud Song.m4a", "someone else's file");

    // The first save finds the plain name taken and uses " 2"; the second finds that taken too and
    // uses " 3".
    for (std::string expected : {"Loud Song 2.m4a", "Loud Song 3.m4a"}) {
        done = {};
        auto sheet = present({ActivityItem(Foundation::URL::fileURL(source))});
        ASSERT_TRUE(driver.tap("share.save-to-folder"));
        // The handler waits for the dismissal animation, so it has not run right after the tap.
        EXPECT_EQ(done.calls, 0); // not before the sheet has gone
        driver.advance(0.5);
        EXPECT_EQ(done.calls, 1);
        EXPECT_EQ(done.type, ActivityType::SaveToFolder);
        EXPECT_TRUE(done.completed);
        EXPECT_EQ(TestSupport::readFile(downloads + "/" + expected), "new bytes");
        ASSERT_EQ(sheet->savedPaths().size(), 1u);
        EXPECT_EQ(sheet->savedPaths()[0], downloads + "/" + expected);
        EXPECT_EQ(root->presentedViewController(), nullptr);
    }
    EXPECT_EQ(TestSupport::readFile(downloads + "/Loud Song.m4a"), "someone else's file");
    EXPECT_EQ(TestSupport::readFile(source), "new bytes");
}

TEST_F(ShareSheetTest, SavingAMissingFileFailsWithAnErrorAndWritesNothing)
{
    present({ActivityItem(Foundation::URL::fileURL(dir + "/gone.m4a"))});
    ASSERT_TRUE(driver.tap("share.save-to-folder"));
    driver.advance(0.5);
    EXPECT_EQ(done.type, ActivityType::SaveToFolder);
    EXPECT_FALSE(done.completed);
    ASSERT_TRUE(done.error);
    EXPECT_TRUE(fs::is_empty(downloads));
}

TEST_F(ShareSheetTest, SaveToFolderOnAFullDiskReportsTheCauseAndLeavesNothingBehind)
{
    std::string source = file("Loud Song.m4a", std::string(5000, 'x'));
    // Caps a copy's writes at 1000 bytes, below the 5000-byte source, so the copy fails as on a
    // full disk.
    UserFolders::setCopyWriteLimitForTesting(1000);
    present({ActivityItem(Foundation::URL::fileURL(source))});
    ASSERT_TRUE(driver.tap("share.save-to-folder"));
    driver.advance(0.5);
    // Lifted as soon as the save is done so nothing after it is limited; TearDown clears it as
    // well.
    UserFolders::setCopyWriteLimitForTesting(std::nullopt);
    EXPECT_EQ(done.type, ActivityType::SaveToFolder);
    EXPECT_FALSE(done.completed);
    ASSERT_TRUE(done.error);
    EXPECT_NE(done.error->localizedDescription().find("No space left on device"), std::string::npos)
        << done.error->localizedDescription();
    EXPECT_TRUE(fs::is_empty(downloads));
    // No partial copy under the copy's temporary name may remain in the app's tmp folder.
    for (const auto& entry : fs::directory_iterator(Foundation::AppDirectories::tmp()))
        EXPECT_FALSE(UserFolders::kCopyTemporaryName.matches(entry.path().filename().string())) << entry.path();
}

TEST_F(ShareSheetTest, SaveToFolderOfALongestNameShortensTheNameOfTheSecondCopy)
{
    // 255 bytes, the most a name may hold; the cut for " 2" falls inside a three-byte character.
    const std::string note = "\xE9\x9F\xB3";
    // 245 + 3 + 3 + 4 = 255 bytes.
    const std::string name = std::string(245, 'a') + note + note + ".m4a";
    ASSERT_EQ(name.size(), 255u);
    std::string source = file(name, "long");
    std::vector<std::string> saved;
    for (int i = 0; i < 2; ++i) {
        done = {};
        auto sheet = present({ActivityItem(Foundation::URL::fileURL(source))});
        ASSERT_TRUE(driver.tap("share.save-to-folder"));
        driver.advance(0.5);
        ASSERT_TRUE(done.completed) << (done.error ? done.error->localizedDescription() : "");
        ASSERT_EQ(sheet->savedPaths().size(), 1u);
        saved.push_back(sheet->savedPaths()[0]);
    }
    EXPECT_EQ(saved[0], downloads + "/" + name);
    // Appending " 2" would give 257 bytes; dropping the last whole three-byte character instead
    // gives 245 + 3 + 2 + 4 = 254.
    EXPECT_EQ(saved[1], downloads + "/" + std::string(245, 'a') + note + " 2.m4a");
    EXPECT_EQ(TestSupport::readFile(saved[1]), "long");
}

TEST_F(ShareSheetTest, CopyPutsPathAndUrlOrAddressOrTextOnTheClipboard)
{
    std::string source = file("a b.m4a", "x");
    struct Case {
        ActivityItem item;
        std::string text;
        std::vector<std::string> urls;
    };
    // A file copies as its path plus its file URL, a web address as both text and URL, plain text
    // with no URLs.
    std::vector<Case> cases{
        {ActivityItem(Foundation::URL::fileURL(source)), source, {Foundation::URL::fileURL(source).absoluteString()}},
        {ActivityItem(*Foundation::URL::parse("https://thrumbelt.example/app")), "https://thrumbelt.example/app",
         {"https://thrumbelt.example/app"}},
        {ActivityItem(std::string("Louder songs — 10×")), "Louder songs — 10×", {}},
    };
    for (auto& c : cases) {
        done = {};
        present({c.item});
        ASSERT_TRUE(driver.tap("share.copy"));
        driver.advance(0.5);
        EXPECT_EQ(done.type, ActivityType::Copy);
        EXPECT_TRUE(done.completed);
        EXPECT_EQ(Clipboard::text(), c.text);
        EXPECT_EQ(Clipboard::urls(), c.urls);
    }
}

TEST_F(ShareSheetTest, OpenHandsTheAddressToTheDesktopAndTextOffersOnlyCopy)
{
    auto address = *Foundation::URL::parse("https://thrumbelt.example/app");
    auto sheet = present({ActivityItem(address)});
    // An address offers Copy then Open, in that order, and no save-to-folder button.
    EXPECT_EQ(sheet->activities(), (std::vector<ActivityType>{ActivityType::Copy, ActivityType::Open}));
    EXPECT_EQ(driver.find("share.save-to-folder"), nullptr);
    ASSERT_TRUE(driver.tap("share.open"));
    driver.advance(0.5);
    EXPECT_EQ(opened, std::vector<std::string>{"https://thrumbelt.example/app"});
    EXPECT_EQ(done.type, ActivityType::Open);
    EXPECT_TRUE(done.completed);

    // A file goes to the desktop's default application as its file URL.
    std::string song = file("Loud Song.m4a", "x");
    present({ActivityItem(Foundation::URL::fileURL(song))});
    ASSERT_TRUE(driver.tap("share.open"));
    driver.advance(0.5);
    ASSERT_EQ(opened.size(), 2u);
    // opened already holds the web address, so the file URL is the second entry.
    EXPECT_EQ(opened[1], Foundation::URL::fileURL(song).absoluteString());

    auto text = ActivityViewController::make({ActivityItem(std::string("hello"))});
    // Made without presenting, since only its activity list is checked.
    EXPECT_EQ(text->activities(), std::vector<ActivityType>{ActivityType::Copy});
}

TEST_F(ShareSheetTest, CancelReportsNoActivityAfterTheSheetHasGone)
{
    present({ActivityItem(std::string("hello"))});
    ASSERT_TRUE(driver.tap("share.cancel"));
    EXPECT_EQ(done.calls, 0);
    driver.advance(0.5);
    EXPECT_EQ(done.calls, 1);
    // Cancelling runs the handler once with no activity type and not completed.
    EXPECT_FALSE(done.type);
    EXPECT_FALSE(done.completed);
    EXPECT_EQ(root->presentedViewController(), nullptr);
    EXPECT_TRUE(opened.empty());
}

TEST_F(ShareSheetTest, IsACardOnAPhoneAndAPopoverOnATablet)
{
    std::string source = file("Loud Song.m4a", "x");
    auto sheet = present({ActivityItem(Foundation::URL::fileURL(source))});
    EXPECT_EQ(sheet->popoverPresentationController(), nullptr);
    Rect card = sheet->view()->frame();
    // On a phone the sheet is a card flush with the window's bottom edge and under half its height
    // plus 60.
    EXPECT_DOUBLE_EQ(card.maxY(), 844);
    EXPECT_LT(card.height(), 844 / 2.0 + 60);
    std::filesystem::create_directories(THRUMBELT_SCREENSHOT_DIR);
    driver.saveScreenshot(std::string(THRUMBELT_SCREENSHOT_DIR) + "/share-sheet.png", 2);
    ASSERT_TRUE(driver.tap("share.cancel"));
    driver.advance(0.5);

    // The device profile is global, so it is saved here and restored after the tablet part.
    auto saved = DeviceProfile::current();
    DeviceProfile::setCurrent(DeviceProfile::tablet());
    {
        auto padWindow = std::make_shared<Window>(Rect(0, 0, 820, 1180));
        TestDriver padDriver(padWindow);
        auto padRoot = std::make_shared<ViewController>();
        padRoot->view()->setBackgroundColor(SheetTheme::background());
        setRootViewController(*padWindow, padRoot);
        auto pad = ActivityViewController::make({ActivityItem(Foundation::URL::fileURL(source))});
        EXPECT_EQ(pad->modalPresentationStyle(), ModalPresentationStyle::Popover);
        ASSERT_NE(pad->popoverPresentationController(), nullptr);
        // Anchored at the bottom centre with no arrow, as the options screen does.
        pad->popoverPresentationController()->setSourceView(padRoot->view());
        // A zero-size rect on the bottom edge, 1180, at x 410, half of 820.
        pad->popoverPresentationController()->sourceRect = Rect(410, 1180, 0, 0);
        pad->popoverPresentationController()->permittedArrowDirections = 0;
        padRoot->present(pad, true);
        padDriver.advance(0.5);
        // As a popover the sheet takes the fixed popover width rather than the window's.
        EXPECT_DOUBLE_EQ(pad->view()->frame().width(), ActivityViewController::kPopoverWidth);
        padDriver.saveScreenshot(std::string(THRUMBELT_SCREENSHOT_DIR) + "/share-popover.png", 1);
        ASSERT_TRUE(padDriver.tap("share.cancel"));
        padDriver.advance(0.5);
        EXPECT_EQ(padRoot->presentedViewController(), nullptr);
    }
    DeviceProfile::setCurrent(saved);
}
