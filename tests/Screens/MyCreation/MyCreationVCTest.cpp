// The creations list with generated audio files in the output folder: newest first with dates and
// durations, only exact ".m4a" names, companions, an unreadable folder, deleting a row (and a
// failed deletion), the row heights per device, opening the player and coming back, a screenshot.
#include "SavedScreensFixture.h"
#include "Contrast.h"
#include "ViewSearch.h"

#include "AppShell/AdvertisingConfig.h"
#include "Platform/Foundation/DateComponentsFormatter.h"
#include "Platform/Foundation/MainLoop.h"
#include "Platform/Foundation/AppDirectories.h"
#include "Platform/Foundation/DateFormatter.h"
#include "Platform/Foundation/FileManager.h"
#include "Platform/UI/TestDriver.h"
#include "Platform/UI/Toast.h"
#include "Screens/Export/OutputFolder.h"
#include "Screens/MyCreation/MyCreationTVC.h"
#include "Screens/MyCreation/MyCreationVC.h"
#include "Screens/Player/PlayerVC.h"

#include <filesystem>

using namespace SavedScreens;
namespace fs = std::filesystem;

namespace {

// Cached tones live under the test data root, outside the creations folder, so clearing the folder
// between tests leaves them in place.
std::string cache(const std::string& name) { return TestSupport::temporaryRoot() + "/creations-cache/" + name; }
// The creations folder the list reads is the app's folder inside the documents directory; inFolder
// builds the path of one entry in it.
std::string folder() { return documentsDirectory().appendingPathComponent(appFolderName).path(); }
std::string inFolder(const std::string& name) { return (fs::path(folder()) / name).string(); }

class MyCreationVCTest : public ScreenTest {
protected:
    static void SetUpTestSuite()
    {
        // The tones are written once per cache. If the first one exists, all three are taken as
        // already written.
        if (fs::exists(cache("185.m4a"))) return;
        // The lengths are in seconds and set the durations the list shows: 185 s reads as "03:05",
        // 60 s as "01:00" and 3 s as "00:03".
        writeTone(cache("185.m4a"), 185);
        writeTone(cache("60.m4a"), 60, 330);
        writeTone(cache("3.m4a"), 3, 550);
    }
    void SetUp() override
    {
        ScreenTest::SetUp();
        // Every test starts from an existing, empty creations folder, so files left by the
        // previous test never appear as rows.
        fs::remove_all(folder());
        fs::create_directories(folder());
        // isFromMyCreation is global state that the list and the player write; resetting it keeps
        // one test's navigation from leaking into the next.
        isFromMyCreation.reset();
    }
    void TearDown() override
    {
        ScreenTest::TearDown();
        fs::remove_all(folder());
        isFromMyCreation.reset();
    }

    // Copies a cached tone into the folder under `name`, after the file system's clock has moved
    // past the file added before it (birth times are coarse), so the order of adding is the order
    // of the dates.
    void add(const std::string& source, const std::string& name)
    {
        const std::string path = inFolder(name);
        // The first file added in a test has no earlier date to pass, so it is copied without
        // waiting.
        if (last_) {
            const std::string probe = TestSupport::temporaryRoot() + "/creations-probe";
            // The wait is capped at 100000 probes. If the date never passes the previous one, the
            // copy goes ahead anyway.
            for (int i = 0; i < 100000; ++i) {
                TestSupport::writeFile(probe, "");
                const bool later = Foundation::FileManager::addedToDirectoryDate(probe) > *last_;
                fs::remove(probe);
                if (later) break;
            }
        }
        // overwrite_existing lets one cached tone be copied under several names, and lets a name
        // be added again.
        fs::copy_file(cache(source), path, fs::copy_options::overwrite_existing);
        // This date is kept so the next add waits until the file system can stamp a later one.
        last_ = Foundation::FileManager::addedToDirectoryDate(path);
    }

    // The list from "Main", pushed over the home screen, with its queued sort and reload done.
    std::shared_ptr<MyCreationVC> open(AppWindow& app)
    {
        auto list = app.main->instantiate<MyCreationVC>("MyCreationVC");
        EXPECT_TRUE(list);
        app.push(list);
        return list;
    }

    static std::vector<std::string> names(const MyCreationVC& list)
    {
        std::vector<std::string> out;
        // This is the model's order, which the table's rows are compared against in shownNames.
        for (const auto& f : list.files) out.push_back(f.name);
        return out;
    }
    static std::vector<std::string> shownNames(MyCreationVC& list)
    {
        std::vector<std::string> out;
        auto& table = *list.audiosTV;
        // The rows come through the table's own data source, so this reflects what is on screen
        // rather than the files vector.
        for (int row = 0; row < table.numberOfRowsInSection(0); ++row) {
            auto cell = std::dynamic_pointer_cast<MyCreationTVC>(table.cellForRowAt({0, row}));
            // A row without a MyCreationTVC cell is recorded as "<not in view>", so it fails the
            // comparison instead of dereferencing null.
            out.push_back(cell ? cell->audioNameLbl->text() : "<not in view>");
        }
        return out;
    }

    // This holds the added-to-directory date of the last file copied by add. It is empty at the
    // start of each test because each test gets a new fixture.
    std::optional<Foundation::Date> last_;
};

} // namespace

TEST_F(MyCreationVCTest, listsTheFilesNewestFirstWithTheirDatesAndLengths)
{
    // The files are added oldest to newest, so the expected order is Zulu, Alpha, Intro, whatever
    // the alphabetical order of the names.
    add("185.m4a", "boosted_Intro250%.m4a");
    add("3.m4a", "boosted_Alpha100%.m4a");
    add("60.m4a", "boosted_Zulu52%.m4a");
    // The extension match is case-sensitive, so "song.M4A" is copied but must not be listed.
    add("3.m4a", "song.M4A"); // not exactly "m4a"
    TestSupport::writeFile(inFolder("notes.txt"), "not a creation");
    // An export renders into the data root's tmp folder; nothing there is a creation.
    fs::create_directories(Foundation::AppDirectories::tmp());
    // A file in the render folder must not be listed, even though its name has the creations'
    // form.
    fs::copy_file(cache("3.m4a"), fs::path(Foundation::AppDirectories::tmp()) / "boosted_Render100%.m4a",
                  fs::copy_options::overwrite_existing);

    AppWindow app;
    auto list = open(app);
    const std::vector<std::string> expected{"boosted_Zulu52%.m4a", "boosted_Alpha100%.m4a", "boosted_Intro250%.m4a"};
    EXPECT_EQ(names(*list), expected);
    EXPECT_EQ(shownNames(*list), expected);
    // With rows present the table is fully opaque, and the bottom constraint leaves 65 points for
    // the banner.
    EXPECT_EQ(list->audiosTV->alpha(), 1.0);
    EXPECT_EQ(list->bottomConstraint->constant(), 65);

    // The expected date text is rebuilt from the file's own creation date, using the pattern the
    // list is expected to apply.
    Foundation::DateFormatter formatter;
    formatter.setDateFormat("EEE, dd/MM/yy h:mm a");
    const auto& first = list->files[0];
    // The row's date is the file's added-to-directory date, which add made strictly increasing.
    EXPECT_EQ(first.creationDate, Foundation::FileManager::addedToDirectoryDate(inFolder(first.name)));
    EXPECT_EQ(first.formattedDate, formatter.string(first.creationDate));
    // audioFileParth holds the absolute file URL string, not a bare path.
    EXPECT_EQ(first.audioFileParth, Foundation::URL::fileURL(inFolder(first.name)).absoluteString());
    // No backtick companion was written for this file, so content stays empty.
    EXPECT_FALSE(first.content.has_value());
    // Row 0 is Zulu from the 60 s tone, row 1 is Alpha from the 3 s tone, and row 2 is Intro from
    // the 185 s tone.
    EXPECT_EQ(list->files[0].duration, std::optional<std::string>("01:00"));
    EXPECT_EQ(list->files[1].duration, std::optional<std::string>("00:03"));
    EXPECT_EQ(list->files[2].duration, std::optional<std::string>("03:05"));

    // Row 2 is the oldest file, Intro, so its cell shows 185 s as "03:05".
    auto cell = std::dynamic_pointer_cast<MyCreationTVC>(list->audiosTV->cellForRowAt({0, 2}));
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->audioDuration->text(), "03:05");
    EXPECT_EQ(cell->audioDate->text(), list->files[2].formattedDate);
    EXPECT_EQ(cell->selectionStyle(), UI::TableViewCellSelectionStyle::None);
}

TEST_F(MyCreationVCTest, emptyAndUnreadableFoldersListNothing)
{
    // Each case gives the expected file count, the bottom constraint, and whether the read error
    // is logged.
    struct Case {
        const char* what;
        std::function<void()> prepare;
        std::size_t rows;
        double bottom;
        bool errorLine;
    };
    const Case cases[] = {
        {"empty folder", [] {}, 0, 0, false},
        {"only other files", [] { TestSupport::writeFile(inFolder("notes.txt"), "x"); }, 0, 65, false},
        {"missing folder", [] { fs::remove_all(folder()); }, 0, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The folder is rebuilt for each case because the missing-folder case deletes it.
        fs::remove_all(folder());
        fs::create_directories(folder());
        c.prepare();
        // Each case gets a fresh log capture, so one case's error line cannot satisfy the next.
        TestSupport::LogCapture log;
        AppWindow app;
        auto list = open(app);
        EXPECT_EQ(list->files.size(), c.rows);
        // The table shows no rows in every case, including the one where no data source was set.
        EXPECT_EQ(list->audiosTV->numberOfRowsInSection(0), 0);
        EXPECT_EQ(list->bottomConstraint->constant(), c.bottom);
        EXPECT_EQ(list->bannerView != nullptr, c.bottom == 65); // a banner only for a folder with entries
        EXPECT_EQ(log.containsPrefix("Error reading contents of folder: "), c.errorLine);
        // The list only becomes the table's source once the folder was read.
        EXPECT_EQ(list->audiosTV->dataSource() != nullptr, !c.errorLine);
        UI::TestDriver driver(app.window);
        // The empty-state view is visible in all three cases, whether or not the read failed.
        EXPECT_TRUE(driver.isVisible("creationsEmpty"));
    }
}

TEST_F(MyCreationVCTest, aCompanionThatIsNotUtf8LeavesItsFileOut)
{
    // Newest first would give plain, bad, good. bad drops out, which leaves plain then good.
    add("3.m4a", "good.m4a");
    add("3.m4a", "bad.m4a");
    add("3.m4a", "plain.m4a");
    // A companion is the audio file's name with a backtick appended, and its text becomes that
    // row's content.
    TestSupport::writeFile(inFolder("good.m4a`"), "liner notes");
    // These raw bytes become bad.m4a's companion. The list must leave out the whole row rather
    // than show it without content.
    TestSupport::writeFile(inFolder("bad.m4a`"), std::string("\xFF\xFE\xC0\x80", 4));

    TestSupport::LogCapture log;
    AppWindow app;
    auto list = open(app);
    EXPECT_EQ(names(*list), (std::vector<std::string>{"plain.m4a", "good.m4a"}));
    EXPECT_EQ(list->files[1].content, std::optional<std::string>("liner notes"));
    // plain.m4a has no companion, which is not an error: its content is simply empty.
    EXPECT_FALSE(list->files[0].content.has_value());
    EXPECT_EQ(log.count(""), 0u);
    std::size_t errors = 0;
    for (const auto& line : log.lines()) {
        // rfind at position 0 is a prefix test. The single error line must name the file it left
        // out.
        if (line.rfind("Error processing file ", 0) == 0) {
            ++errors;
            EXPECT_NE(line.find("bad.m4a"), std::string::npos) << line;
        }
    }
    EXPECT_EQ(errors, 1u);
}

TEST_F(MyCreationVCTest, deletingARowRemovesItsFileAndKeepsTheOthersInOrder)
{
    add("3.m4a", "one.m4a");
    add("3.m4a", "two.m4a");
    add("3.m4a", "three.m4a");
    // This companion belongs to the row about to be deleted, to show that deleting removes only
    // the audio file.
    TestSupport::writeFile(inFolder("three.m4a`"), "kept");
    AppWindow app;
    auto list = open(app);
    // This is an ASSERT because the delete below targets row 0 and must hit three.m4a.
    ASSERT_EQ(names(*list), (std::vector<std::string>{"three.m4a", "two.m4a", "one.m4a"}));

    // Swipe the first row open and press its "Delete".
    auto& table = *list->audiosTV;
    auto cell = table.cellForRowAt({0, 0});
    ASSERT_TRUE(cell);
    UI::TestDriver driver(app.window);
    const UI::Rect b = cell->bounds();
    // The drag moves 120 points leftward from near the right edge, in 8 steps, to reveal the
    // trailing swipe actions.
    ASSERT_TRUE(driver.drag(*cell, {b.width() - 40, b.height() / 2}, {b.width() - 160, b.height() / 2}, 8));
    // Half a second on the virtual clock lets the swipe settle before the button is looked up.
    TestSupport::advanceBy(0.5);
    auto* button = driver.find<UI::Button>("tableView.swipeAction.Delete");
    ASSERT_TRUE(button);
    // This is the button's fill, and the title's contrast below is measured against it.
    const UI::Color background = UI::Color::rgb(27 / 255.0, 28 / 255.0, 33 / 255.0);
    EXPECT_EQ(button->backgroundColor(), background);
    {
        // It reads as a card beside the card: as tall, as rounded, outlined on the page, red title.
        SCOPED_TRACE("the delete button's look");
        // The actions area is the inset card beside the row. The button must fill its height to
        // within half a point.
        const UI::Rect card = cell->swipeActionsArea();
        EXPECT_LT(card.height(), cell->bounds().height()) << "the card is inset in its row";
        EXPECT_NEAR(button->frame().height(), card.height(), 0.5);
        EXPECT_GE(button->frame().x(), cell->frame().maxX() - 0.5) << "not covered by the row it slid out of";
        EXPECT_EQ(button->layer().cornerRadius(), 16);
        ASSERT_TRUE(button->layer().borderColor());
        EXPECT_GE(button->layer().borderWidth(), 1);
        // The border needs at least 3:1 contrast against the page colour, and the title needs at
        // least 4.5:1 against the fill.
        EXPECT_GE(contrastRatio(*button->layer().borderColor(), UI::Color::rgb(12 / 255.0, 12 / 255.0, 15 / 255.0)), 3.0);
        ASSERT_TRUE(button->titleColor());
        EXPECT_EQ(*button->titleColor(), UI::Color::fromHex("FF453A").value()) << "the title is the delete red";
        EXPECT_GE(contrastRatio(*button->titleColor(), background), 4.5);
    }
    // The screenshot is captured with the action revealed, before the tap removes it.
    saveScreenshot(*app.window, "MyCreationVC-delete");
    ASSERT_TRUE(driver.tap(*button));
    // The deletion runs after the tap's animation, so the clock moves on before the folder is
    // checked.
    TestSupport::advanceBy(0.5);

    EXPECT_FALSE(fs::exists(inFolder("three.m4a")));
    EXPECT_TRUE(fs::exists(inFolder("three.m4a`"))); // only the audio file goes
    // The remaining two files keep their newest-first order in both the model and the table.
    EXPECT_EQ(names(*list), (std::vector<std::string>{"two.m4a", "one.m4a"}));
    EXPECT_EQ(shownNames(*list), (std::vector<std::string>{"two.m4a", "one.m4a"}));

    // A file already gone: one console line, and the row stays.
    fs::remove(inFolder("one.m4a"));
    TestSupport::LogCapture log;
    // deleteCreation is called directly on row 1, whose file was removed above, so removing the
    // file fails. The model and the table must stay unchanged.
    list->deleteCreation(table, {0, 1});
    EXPECT_TRUE(log.containsPrefix("Error deleting file: "));
    EXPECT_EQ(names(*list), (std::vector<std::string>{"two.m4a", "one.m4a"}));
    EXPECT_EQ(table.numberOfRowsInSection(0), 2);
}

TEST_F(MyCreationVCTest, rowHeightFollowsTheDevice)
{
    struct Case {
        UI::DeviceIdiom idiom;
        UI::Size points;
        double scale;
        double height;
    };
    // Phones with a pixel height of 2532, 1792, 2796 or 2556 expect height / 9; the other phones
    // and the tablets expect height / 7. For example, 400x860 at scale 3 is 2580 pixels, which is
    // not among them, so the row is 860 / 7.
    const Case cases[] = {
        {UI::DeviceIdiom::Phone, {390, 844}, 3, 844.0 / 9},  // 2532 pixels: about 93.8
        {UI::DeviceIdiom::Phone, {375, 667}, 2, 667.0 / 7},  // 1334: about 95.3
        {UI::DeviceIdiom::Phone, {414, 896}, 2, 896.0 / 9},  // 1792
        {UI::DeviceIdiom::Phone, {430, 932}, 3, 932.0 / 9},  // 2796
        {UI::DeviceIdiom::Phone, {320, 568}, 2, 568.0 / 7},  // 1136
        {UI::DeviceIdiom::Phone, {393, 852}, 3, 852.0 / 9},  // 2556
        {UI::DeviceIdiom::Phone, {400, 860}, 3, 860.0 / 7},  // 2580: not listed
        {UI::DeviceIdiom::Pad, {820, 1180}, 2, 1180.0 / 7},
        {UI::DeviceIdiom::Pad, {768, 1024}, 2.5, 1024.0 / 7}, // 2560 pixels, but a tablet
    };
    for (const auto& c : cases) {
        // Each case starts from the idiom's profile and overrides only the size and scale, so
        // those alone drive the expected height.
        UI::DeviceProfile profile = c.idiom == UI::DeviceIdiom::Phone ? UI::DeviceProfile::phone() : UI::DeviceProfile::tablet();
        profile.screenSize = c.points;
        profile.scale = c.scale;
        UI::DeviceProfile::setCurrent(profile);
        // The controller is made after setCurrent, so it sees this case's profile.
        auto list = std::make_shared<MyCreationVC>();
        UI::TableView table;
        // value_or(0) turns a missing height into a failed comparison rather than an exception.
        EXPECT_NEAR(list->heightForRowAt(table, {0, 0}).value_or(0), c.height, 1e-9) << c.points.height << " @" << c.scale;
    }
}

TEST_F(MyCreationVCTest, aTapOpensThePlayerWithoutTheToastAndItsBackReturnsHere)
{
    add("3.m4a", "older.m4a");
    // This file is added last, so it is row 0 and the row tapped below.
    add("60.m4a", "boosted_Intro250%.m4a");
    AppWindow app;
    auto list = open(app);
    UI::TestDriver driver(app.window);
    auto cell = list->audiosTV->cellForRowAt({0, 0});
    ASSERT_TRUE(cell);
    ASSERT_TRUE(driver.tap(*cell));
    // This gives the push to the player enough virtual time to finish.
    TestSupport::advanceBy(0.6);
    auto player = std::dynamic_pointer_cast<PlayerVC>(app.nav->topViewController());
    ASSERT_TRUE(player);
    // The list marks the road it came by before it pushes the player.
    EXPECT_EQ(isFromMyCreation, std::optional<bool>(true));
    ASSERT_TRUE(player->songUrl);
    EXPECT_EQ(player->songUrl->path(), inFolder("boosted_Intro250%.m4a"));
    EXPECT_EQ(player->musicName->text(), "boosted_Intro250%.m4a");
    ASSERT_TRUE(player->player);
    EXPECT_EQ(player->player->rate(), 1.0f);
    // This goes past the one-second mark at which the toast appears after an export, yet no toast
    // is shown on this road.
    TestSupport::advanceBy(1.5);
    EXPECT_EQ(UI::Toast::activeToast(*player->view()), nullptr);
    // The 60 s tone reads "01:00".
    EXPECT_EQ(player->maxLbl->text(), "01:00");

    ASSERT_TRUE(driver.tap("playerBackButton"));
    TestSupport::advanceBy(0.8);
    EXPECT_EQ(app.nav->topViewController(), list);
    // The player's back sets the flag to false rather than clearing it.
    EXPECT_EQ(isFromMyCreation, std::optional<bool>(false));
    // The list is not read again on the way back.
    EXPECT_EQ(names(*list), (std::vector<std::string>{"boosted_Intro250%.m4a", "older.m4a"}));

    // The list's own back returns to the home screen beneath it.
    ASSERT_TRUE(driver.tap("creationsBackButton"));
    TestSupport::advanceBy(0.8);
    EXPECT_TRUE(app.nav->topViewController()->isKindOf<HomeVC>());
}

TEST_F(MyCreationVCTest, screenshotWithThreeFiles)
{
    const std::string saved = bannerMyCreationAdUnitID;
    // The ad unit is global, so it is set for this test and put back at the end.
    bannerMyCreationAdUnitID = "house-banner-creations";
    add("185.m4a", "boosted_Midnight City250%.m4a");
    add("60.m4a", "boosted_Intro520%.m4a");
    add("3.m4a", "boosted_Blinding Lights1000%.m4a");
    AppWindow app;
    auto list = open(app);
    ASSERT_TRUE(list->bannerView);
    EXPECT_EQ(list->bannerView->adUnitID(), "house-banner-creations");
    // One second of main-loop time lets the banner load and the bottom constraint follow it.
    Foundation::MainLoop::instance().advance(1);
    // Once an ad is shown, the space below the table is the banner's height plus 5 points instead
    // of 65.
    EXPECT_EQ(list->bottomConstraint->constant(), list->bannerView->frame().height() + 5);
    EXPECT_EQ(labelsWithText(*list->view(), "My Creation").size(), 1u) << "titled as its home card and options row";
    saveScreenshot(*app.window, "MyCreationVC");
    bannerMyCreationAdUnitID = saved;
}

TEST_F(MyCreationVCTest, screenshotWhileEmpty)
{
    AppWindow app;
    open(app);
    TestSupport::advanceBy(0.5);
    saveScreenshot(*app.window, "MyCreationVC-empty");
}

TEST_F(MyCreationVCTest, screenshotOnATablet)
{
    UI::DeviceProfile tablet = UI::DeviceProfile::tablet();
    tablet.appearance = UI::Appearance::Dark;
    UI::DeviceProfile::setCurrent(tablet);
    add("185.m4a", "boosted_Midnight City250%.m4a");
    add("60.m4a", "boosted_Intro520%.m4a");
    AppWindow app;
    auto list = open(app);
    // The tablet rule gives a row of screen height / 7, and the expected value assumes a tablet
    // profile 1180 points tall.
    EXPECT_NEAR(list->audiosTV->rectForRowAt({0, 0}).height(), 1180.0 / 7, 1e-9);
    saveScreenshot(*app.window, "MyCreationVC-tablet");
}
