#include "Platform/Media/DocumentPickerViewController.h"

#include "MediaFixture.h"

#include "Platform/Foundation/AppDirectories.h"
#include "Platform/UI/Screen.h"
#include "Platform/UI/SheetTheme.h"
#include "Platform/UI/TestDriver.h"
#include "Platform/UI/UserFolders.h"
#include "Platform/UI/Window.h"

#include "Files.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

using Media::DocumentPickerViewController;
namespace fs = std::filesystem;

namespace {

struct Delegate : Media::DocumentPickerDelegate {
    std::vector<std::vector<Foundation::URL>> picked;
    int cancelled = 0;
    void documentPickerDidPickDocumentsAt(DocumentPickerViewController&, const std::vector<Foundation::URL>& urls) override
    {
        picked.push_back(urls);
    }
    void documentPickerWasCancelled(DocumentPickerViewController&) override { ++cancelled; }
};

// Music/ holds a tone, a text file disguised as audio, a hidden tone and a sub-folder with one
// more tone; Home/ and Downloads/ sit beside it.
class DocumentPickerTest : public ::testing::Test {
protected:
    static std::string folder() { return TestSupport::temporaryRoot() + "/picker-folders"; }
    std::string dir = folder();
    std::shared_ptr<UI::Window> window = std::make_shared<UI::Window>(UI::Rect(0, 0, 390, 844));
    UI::TestDriver driver{window};
    std::shared_ptr<UI::ViewController> root = std::make_shared<UI::ViewController>();
    std::shared_ptr<Delegate> delegate = std::make_shared<Delegate>();
    std::shared_ptr<DocumentPickerViewController> picker;

    static void SetUpTestSuite()
    {
        std::string dir = folder();
        fs::remove_all(dir);
        MediaFixture::writeTone(dir + "/Music/Morning Run.mp3", 0.5, {"Morning Run", "The Louds", {}});
        MediaFixture::writeTone(dir + "/Music/Albums/Night Drive.wav", 0.5, {});
        MediaFixture::writeTone(dir + "/Music/.hidden.mp3", 0.5, {});
        MediaFixture::writeText(dir + "/Music/notes.mp3", "not audio at all");
        MediaFixture::writeText(dir + "/Music/lyrics.txt", "la la la");
        fs::create_directories(dir + "/Home/Projects");
        fs::create_directories(dir + "/Downloads");
    }

    void SetUp() override
    {
        UI::UserFolders::setForTesting(dir + "/Home", dir + "/Music", dir + "/Downloads");
        fs::remove_all(Foundation::AppDirectories::inbox());
        root->view()->setBackgroundColor(UI::SheetTheme::background());
        UI::setRootViewController(*window, root);
        picker = DocumentPickerViewController::make({"public.audio"}, Media::DocumentPickerMode::Import);
        picker->setDelegate(delegate);
        root->present(picker, true);
        driver.advance(0.5);
    }
    void TearDown() override
    {
        UI::UserFolders::setForTesting("", "", "");
        UI::UserFolders::setCopyWriteLimitForTesting(std::nullopt);
    }

    std::vector<std::string> names()
    {
        std::vector<std::string> out;
        for (const auto& e : picker->entries()) out.push_back(e.name);
        return out;
    }
};

} // namespace

TEST_F(DocumentPickerTest, ListsFoldersAndDecodableFilesOnlyAndIsFullScreen)
{
    EXPECT_EQ(picker->modalPresentationStyle(), UI::ModalPresentationStyle::FullScreen);
    EXPECT_EQ(picker->currentFolder(), dir + "/Music");
    EXPECT_EQ(names(), (std::vector<std::string>{"Albums", "Morning Run.mp3"}));
    EXPECT_EQ(driver.text("documentPicker.title"), "Music");

    ASSERT_TRUE(driver.tap("documentPicker.folder.Albums"));
    EXPECT_EQ(names(), std::vector<std::string>{"Night Drive.wav"});
    EXPECT_EQ(driver.text("documentPicker.title"), "Albums");
    ASSERT_TRUE(driver.tap("documentPicker.up"));
    EXPECT_EQ(picker->currentFolder(), dir + "/Music");

    ASSERT_TRUE(driver.tap("documentPicker.location.Home"));
    EXPECT_EQ(names(), std::vector<std::string>{"Projects"});
    // Nothing above a location's own folder.
    EXPECT_FALSE(picker->showFolder(dir));
    ASSERT_TRUE(driver.tap("documentPicker.location.Music"));

    fs::create_directories(THRUMBELT_SCREENSHOT_DIR);
    driver.saveScreenshot(std::string(THRUMBELT_SCREENSHOT_DIR) + "/document-picker.png", 2);
}

TEST_F(DocumentPickerTest, ImportCopiesIntoTheInboxUnderAFreeNameAndLeavesTheOriginal)
{
    std::string original = dir + "/Music/Morning Run.mp3";
    std::string bytes = TestSupport::readFile(original);
    TestSupport::writeFile(Foundation::AppDirectories::inbox() + "/Morning Run.mp3", "an earlier import");

    ASSERT_TRUE(driver.tap("documentPicker.file.Morning Run.mp3"));
    EXPECT_TRUE(delegate->picked.empty()); // on a later pass, after the picker has gone
    driver.advance(0.6);
    ASSERT_EQ(delegate->picked.size(), 1u);
    ASSERT_EQ(delegate->picked[0].size(), 1u);
    Foundation::URL copy = delegate->picked[0][0];
    EXPECT_EQ(copy.path(), Foundation::AppDirectories::inbox() + "/Morning Run 2.mp3");
    EXPECT_EQ(TestSupport::readFile(copy.path()), bytes);
    EXPECT_EQ(TestSupport::readFile(original), bytes);
    EXPECT_EQ(TestSupport::readFile(Foundation::AppDirectories::inbox() + "/Morning Run.mp3"), "an earlier import");
    EXPECT_EQ(root->presentedViewController(), nullptr);
    EXPECT_EQ(delegate->cancelled, 0);
}

TEST_F(DocumentPickerTest, AnImportOntoAFullDiskSaysWhyAndLeavesNoHalfCopy)
{
    const std::string original = dir + "/Music/Morning Run.mp3";
    UI::UserFolders::setCopyWriteLimitForTesting(1000);
    EXPECT_FALSE(picker->importFile(original));
    UI::UserFolders::setCopyWriteLimitForTesting(std::nullopt);
    EXPECT_EQ(picker->message(), "\u201CMorning Run.mp3\u201D couldn\u2019t be imported: No space left on device.");
    EXPECT_TRUE(fs::is_empty(Foundation::AppDirectories::inbox()));
    for (const auto& entry : fs::directory_iterator(Foundation::AppDirectories::tmp()))
        EXPECT_FALSE(UI::UserFolders::kCopyTemporaryName.matches(entry.path().filename().string())) << entry.path();
    EXPECT_EQ(root->presentedViewController(), picker);

    // A retry with room takes the file's own name: nothing half-written holds it.
    ASSERT_TRUE(picker->importFile(original));
    driver.advance(0.6);
    ASSERT_EQ(delegate->picked.size(), 1u);
    EXPECT_EQ(delegate->picked[0][0].path(), Foundation::AppDirectories::inbox() + "/Morning Run.mp3");
    EXPECT_EQ(TestSupport::readFile(delegate->picked[0][0].path()), TestSupport::readFile(original));
}

TEST_F(DocumentPickerTest, ASongWithALongestNameImportsAgainUnderAShortenedName)
{
    // 255 bytes, the most a name may hold; the cut for " 2" falls inside a three-byte character.
    const std::string note = "\xE9\x9F\xB3";
    const std::string name = std::string(245, 'a') + note + note + ".mp3";
    ASSERT_EQ(name.size(), 255u);
    const std::string original = dir + "/Home/" + name;
    MediaFixture::writeTone(original, 0.5, {});
    TestSupport::writeFile(Foundation::AppDirectories::inbox() + "/" + name, "an earlier import");

    ASSERT_TRUE(picker->importFile(original)) << picker->message();
    driver.advance(0.6);
    ASSERT_EQ(delegate->picked.size(), 1u);
    const std::string copy = delegate->picked[0][0].path();
    EXPECT_EQ(copy, Foundation::AppDirectories::inbox() + "/" + std::string(245, 'a') + note + " 2.mp3");
    EXPECT_EQ(TestSupport::readFile(copy), TestSupport::readFile(original));
    fs::remove(original);
}

TEST_F(DocumentPickerTest, RefusesAFileThatIsNotAudio)
{
    for (std::string name : {"notes.mp3", "lyrics.txt"}) {
        EXPECT_FALSE(picker->importFile(dir + "/Music/" + name)) << name;
        EXPECT_NE(picker->message().find("not an audio file"), std::string::npos);
        EXPECT_TRUE(driver.isVisible("documentPicker.message"));
    }
    fs::create_directories(THRUMBELT_SCREENSHOT_DIR);
    driver.saveScreenshot(std::string(THRUMBELT_SCREENSHOT_DIR) + "/document-picker-refused.png", 2);
    EXPECT_FALSE(picker->importFile(dir + "/Music/missing.mp3"));
    driver.advance(0.6);
    EXPECT_TRUE(delegate->picked.empty());
    EXPECT_FALSE(fs::exists(Foundation::AppDirectories::inbox()) && !fs::is_empty(Foundation::AppDirectories::inbox()));
    EXPECT_EQ(root->presentedViewController(), picker);
    EXPECT_EQ(TestSupport::readFile(dir + "/Music/notes.mp3"), "not audio at all");
}

TEST_F(DocumentPickerTest, CancelClosesAndTellsTheDelegate)
{
    ASSERT_TRUE(driver.tap("documentPicker.cancel"));
    EXPECT_EQ(delegate->cancelled, 0);
    driver.advance(0.6);
    EXPECT_EQ(delegate->cancelled, 1);
    EXPECT_TRUE(delegate->picked.empty());
    EXPECT_EQ(root->presentedViewController(), nullptr);
}
