/*
 * Drives a document picker for audio import through a phone-sized test window and checks what it
 * lists, the messages it shows, the copies it leaves in the app inbox and what its delegate hears.
 * The suite writes its Music, Home and Downloads folders once. Before each test it points the user
 * folders at them, empties the inbox and presents a fresh picker over a root controller, and after
 * each test it resets those overrides and the copy hooks. Copies run off the main thread, so tests
 * run the main loop until the picker stops importing, then advance the driver before they expect a
 * delegate call. HeldCopy blocks a copy through the progress hook, so a test can look at the
 * picker or cancel it while the copy is under way.
 */
#include "Platform/Media/DocumentPickerViewController.h"

#include "MediaFixture.h"

#include "Platform/Foundation/AppDirectories.h"
#include "Platform/Foundation/MainLoop.h"
#include "Platform/Foundation/Timer.h"
#include "Platform/UI/Screen.h"
#include "Platform/UI/SheetTheme.h"
#include "Platform/UI/TestDriver.h"
#include "Platform/UI/UserFolders.h"
#include "Platform/UI/Window.h"

#include "Files.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <sys/fsuid.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

using Media::DocumentPickerViewController;
namespace fs = std::filesystem;

namespace {

// Records every callback: each pick appends its whole URL list, so picked.size() counts pick calls
// and picked[i].size() counts the URLs in one call.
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
    // Used both by the suite setup and by the per-test dir member, so the files written once and
    // the folders set per test are the same.
    static std::string folder() { return TestSupport::temporaryRoot() + "/picker-folders"; }
    std::string dir = folder();
    // A 390 by 844 window gives the driver a phone-sized surface for taps and screenshots.
    std::shared_ptr<UI::Window> window = std::make_shared<UI::Window>(UI::Rect(0, 0, 390, 844));
    UI::TestDriver driver{window};
    std::shared_ptr<UI::ViewController> root = std::make_shared<UI::ViewController>();
    std::shared_ptr<Delegate> delegate = std::make_shared<Delegate>();
    // Made in SetUp; the cancel test replaces it with a new picker after the old one is dismissed.
    std::shared_ptr<DocumentPickerViewController> picker;

    static void SetUpTestSuite()
    {
        std::string dir = folder();
        // Clears an earlier run so the listings hold exactly the files written below.
        fs::remove_all(dir);
        MediaFixture::writeTone(dir + "/Music/Morning Run.mp3", 0.5, {"Morning Run", "The Louds", {}});
        MediaFixture::writeTone(dir + "/Music/Albums/Night Drive.wav", 0.5, {});
        // The hidden tone, the text file named notes.mp3 and lyrics.txt are all left out of the
        // listing the first test expects.
        MediaFixture::writeTone(dir + "/Music/.hidden.mp3", 0.5, {});
        MediaFixture::writeText(dir + "/Music/notes.mp3", "not audio at all");
        MediaFixture::writeText(dir + "/Music/lyrics.txt", "la la la");
        // Also creates Home, so that Home lists one folder; Downloads stays empty.
        fs::create_directories(dir + "/Home/Projects");
        fs::create_directories(dir + "/Downloads");
    }

    void SetUp() override
    {
        // The tests expect the picker to open in the Music folder given here.
        UI::UserFolders::setForTesting(dir + "/Home", dir + "/Music", dir + "/Downloads");
        // The temporary root is shared across tests, so removing the inbox makes the free-name and
        // emptiness checks start from nothing.
        fs::remove_all(Foundation::AppDirectories::inbox());
        root->view()->setBackgroundColor(UI::SheetTheme::background());
        UI::setRootViewController(*window, root);
        picker = DocumentPickerViewController::make({"public.audio"}, Media::DocumentPickerMode::Import);
        picker->setDelegate(delegate);
        // The presentation is animated; advancing half a second lets it finish before a test taps.
        root->present(picker, true);
        driver.advance(0.5);
    }
    void TearDown() override
    {
        // Empty paths undo the folder override, so later suites see the default folders.
        UI::UserFolders::setForTesting("", "", "");
        UI::UserFolders::setCopyWriteLimitForTesting(std::nullopt);
        UI::UserFolders::setCopyProgressHookForTesting({});
    }

    // Runs the main loop until the copy under way has ended and said so on the main thread.
    void finishImport()
    {
        // An ASSERT inside a helper only returns from the helper, so callers wrap this in
        // ASSERT_NO_FATAL_FAILURE to stop the test as well.
        ASSERT_TRUE(Foundation::MainLoop::instance().runUntil([this] { return !picker->isImporting(); }));
    }

    std::vector<std::string> names()
    {
        std::vector<std::string> out;
        // Keeps the picker's own order, so comparisons check the order as well as the set.
        for (const auto& e : picker->entries()) out.push_back(e.name);
        return out;
    }
};

} // namespace

TEST_F(DocumentPickerTest, ListsFoldersAndDecodableFilesOnlyAndIsFullScreen)
{
    EXPECT_EQ(picker->modalPresentationStyle(), UI::ModalPresentationStyle::FullScreen);
    EXPECT_EQ(picker->currentFolder(), dir + "/Music");
    // The hidden tone, the text file named notes.mp3 and lyrics.txt are all missing from this
    // list.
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

    // Saved at scale 2; the folder is created first because it may not exist yet.
    fs::create_directories(THRUMBELT_SCREENSHOT_DIR);
    driver.saveScreenshot(std::string(THRUMBELT_SCREENSHOT_DIR) + "/document-picker.png", 2);
}

TEST_F(DocumentPickerTest, ImportCopiesIntoTheInboxUnderAFreeNameAndLeavesTheOriginal)
{
    std::string original = dir + "/Music/Morning Run.mp3";
    std::string bytes = TestSupport::readFile(original);
    // Holds the file's own name, so the import has to take the next free name, Morning Run 2.mp3,
    // and leave this file as it is.
    TestSupport::writeFile(Foundation::AppDirectories::inbox() + "/Morning Run.mp3", "an earlier import");

    ASSERT_TRUE(driver.tap("documentPicker.file.Morning Run.mp3"));
    EXPECT_TRUE(delegate->picked.empty()); // on a later pass, after the picker has gone
    ASSERT_NO_FATAL_FAILURE(finishImport());
    // Advances past the dismissal, after which the delegate is told.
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
    // Limits the copy's writes to 1000 bytes, so writing the tone fails with the error a full disk
    // gives.
    UI::UserFolders::setCopyWriteLimitForTesting(1000);
    ASSERT_TRUE(picker->importFile(original)); // the copy starts, and fails on its own thread
    ASSERT_NO_FATAL_FAILURE(finishImport());
    // The limit is lifted at once so that the retry below has room.
    UI::UserFolders::setCopyWriteLimitForTesting(std::nullopt);
    EXPECT_EQ(picker->message(), "\u201CMorning Run.mp3\u201D couldn\u2019t be imported: No space left on device.");
    // Neither a partial file in the inbox nor a copy temporary in tmp may be left behind.
    EXPECT_TRUE(fs::is_empty(Foundation::AppDirectories::inbox()));
    for (const auto& entry : fs::directory_iterator(Foundation::AppDirectories::tmp()))
        EXPECT_FALSE(UI::UserFolders::kCopyTemporaryName.matches(entry.path().filename().string())) << entry.path();
    // After a failure the picker stays up so the user can try again.
    EXPECT_EQ(root->presentedViewController(), picker);

    // A retry with room takes the file's own name: nothing half-written holds it.
    ASSERT_TRUE(picker->importFile(original));
    ASSERT_NO_FATAL_FAILURE(finishImport());
    driver.advance(0.6);
    ASSERT_EQ(delegate->picked.size(), 1u);
    EXPECT_EQ(delegate->picked[0][0].path(), Foundation::AppDirectories::inbox() + "/Morning Run.mp3");
    EXPECT_EQ(TestSupport::readFile(delegate->picked[0][0].path()), TestSupport::readFile(original));
}

TEST_F(DocumentPickerTest, ASongWithALongestNameImportsAgainUnderAShortenedName)
{
    // 255 bytes, the most a name may hold; the cut for " 2" falls inside a three-byte character.
    const std::string note = "\xE9\x9F\xB3";
    // 245 + 3 + 3 + 4 = 255 bytes.
    const std::string name = std::string(245, 'a') + note + note + ".mp3";
    ASSERT_EQ(name.size(), 255u);
    const std::string original = dir + "/Home/" + name;
    MediaFixture::writeTone(original, 0.5, {});
    // Holds the name, so the copy needs " 2", which would make 257 bytes; the stem must lose two
    // bytes, that cut would split the last three-byte character, so the whole character goes: 245
    // + 3 + 2 + 4 = 254 bytes.
    TestSupport::writeFile(Foundation::AppDirectories::inbox() + "/" + name, "an earlier import");

    ASSERT_TRUE(picker->importFile(original)) << picker->message();
    ASSERT_NO_FATAL_FAILURE(finishImport());
    driver.advance(0.6);
    ASSERT_EQ(delegate->picked.size(), 1u);
    const std::string copy = delegate->picked[0][0].path();
    EXPECT_EQ(copy, Foundation::AppDirectories::inbox() + "/" + std::string(245, 'a') + note + " 2.mp3");
    EXPECT_EQ(TestSupport::readFile(copy), TestSupport::readFile(original));
    // The suite files are written only once, so this file is removed to leave Home holding only
    // Projects for the other tests.
    fs::remove(original);
}

TEST_F(DocumentPickerTest, RefusesAFileThatIsNotAudio)
{
    // notes.mp3 has an audio suffix but text content; lyrics.txt has neither; both get the same
    // refusal.
    for (std::string name : {"notes.mp3", "lyrics.txt"}) {
        EXPECT_FALSE(picker->importFile(dir + "/Music/" + name)) << name;
        EXPECT_NE(picker->message().find("not an audio file"), std::string::npos);
        EXPECT_TRUE(driver.isVisible("documentPicker.message"));
    }
    fs::create_directories(THRUMBELT_SCREENSHOT_DIR);
    driver.saveScreenshot(std::string(THRUMBELT_SCREENSHOT_DIR) + "/document-picker-refused.png", 2);
    // A path that does not exist is refused too.
    EXPECT_FALSE(picker->importFile(dir + "/Music/missing.mp3"));
    driver.advance(0.6);
    EXPECT_TRUE(delegate->picked.empty());
    // SetUp removed the inbox, so the check passes if it is absent or if it is empty.
    EXPECT_FALSE(fs::exists(Foundation::AppDirectories::inbox()) && !fs::is_empty(Foundation::AppDirectories::inbox()));
    EXPECT_EQ(root->presentedViewController(), picker);
    EXPECT_EQ(TestSupport::readFile(dir + "/Music/notes.mp3"), "not audio at all");
}

TEST_F(DocumentPickerTest, CancelClosesAndTellsTheDelegate)
{
    // A cancel, like a pick, reaches the delegate only after the dismissal has run.
    ASSERT_TRUE(driver.tap("documentPicker.cancel"));
    EXPECT_EQ(delegate->cancelled, 0);
    driver.advance(0.6);
    EXPECT_EQ(delegate->cancelled, 1);
    EXPECT_TRUE(delegate->picked.empty());
    EXPECT_EQ(root->presentedViewController(), nullptr);
}

namespace {

// A copy that stops after its first piece until the test lets it go on (or, so that nothing
// hangs, a few seconds have passed).
class HeldCopy {
public:
    HeldCopy()
    {
        // Runs on the copying thread with the bytes copied so far: it marks the copy as started
        // and, until release, blocks that thread for up to three seconds per call, noting a
        // timeout if the wait runs out.
        UI::UserFolders::setCopyProgressHookForTesting([this](std::uintmax_t) {
            std::unique_lock lock(mutex_);
            started_ = true;
            if (!released_ && !changed_.wait_for(lock, std::chrono::seconds(3), [this] { return released_; }))
                timedOut_ = true;
        });
    }
    // Releasing before clearing the hook lets a blocked copy thread go on, so no copy is left
    // waiting on this object once it is destroyed.
    ~HeldCopy()
    {
        release();
        UI::UserFolders::setCopyProgressHookForTesting({});
    }
    void release()
    {
        std::lock_guard lock(mutex_);
        released_ = true;
        // Notifying while the lock is held wakes the waiting hook, and the hook then sees
        // released_ set.
        changed_.notify_all();
    }
    bool started()
    {
        std::lock_guard lock(mutex_);
        return started_;
    }
    // Whether the copy is held right now.
    bool held()
    {
        std::lock_guard lock(mutex_);
        // False once the copy is released or has timed out, so a tick that saw it held proves the
        // copy thread was still blocked.
        return started_ && !released_ && !timedOut_;
    }
    bool timedOut()
    {
        std::lock_guard lock(mutex_);
        return timedOut_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    // All three flags are read and written only under mutex_, because the hook runs on the copy
    // thread.
    bool started_ = false, released_ = false, timedOut_ = false;
};

// Uses the error_code overloads, so a folder that is missing or cannot be read gives an empty or
// partial list instead of throwing.
std::vector<std::string> leftIn(const std::string& folder)
{
    std::vector<std::string> out;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        out.push_back(it->path().filename().string());
    return out;
}

// Picks out the names in tmp that match the copy's temporary-name pattern.
std::vector<std::string> copyTemporaries()
{
    std::vector<std::string> out;
    for (const auto& name : leftIn(Foundation::AppDirectories::tmp()))
        if (UI::UserFolders::kCopyTemporaryName.matches(name)) out.push_back(name);
    return out;
}

} // namespace

TEST_F(DocumentPickerTest, TheMainLoopKeepsTurningWhileALargeFileIsCopied)
{
    // Installed before the tap, so the copy's first progress call already blocks.
    HeldCopy copy;
    auto& loop = Foundation::MainLoop::instance();
    ASSERT_TRUE(driver.tap("documentPicker.file.Morning Run.mp3"));
    // Waits until the copy thread is blocked in the hook.
    ASSERT_TRUE(loop.runUntil([&] { return copy.started(); }));

    // A 50 ms timer fires on time, each time while the copy is still under way.
    std::vector<double> firedAt;
    std::vector<bool> firedWhileCopying;
    const double start = loop.now();
    // A repeating 0.05 s timer; each tick notes its time since start and whether the copy was
    // still blocked and the picker still importing.
    auto timer = Foundation::Timer::scheduled(0.05, true, [&](Foundation::Timer&) {
        firedAt.push_back(loop.now() - start);
        firedWhileCopying.push_back(copy.held() && picker->isImporting());
    });
    // Six advances of 0.05 s each move the clock 0.3 s, so six ticks are expected.
    for (int i = 0; i < 6; ++i) driver.advance(0.05, 0.05);
    timer->invalidate();
    ASSERT_EQ(firedAt.size(), 6u);
    for (std::size_t i = 0; i < firedAt.size(); ++i) {
        // Tick i is due at 0.05 × (i + 1): for i = 5 that is 0.30 s, within a microsecond.
        EXPECT_NEAR(firedAt[i], 0.05 * static_cast<double>(i + 1), 1e-6);
        EXPECT_TRUE(firedWhileCopying[i]) << "tick " << i;
    }

    // The picker shows that it is busy; its rows wait, its Cancel does not.
    EXPECT_EQ(driver.text("documentPicker.message"), "Importing \u201CMorning Run.mp3\u201D\u2026");
    EXPECT_TRUE(driver.isVisible("documentPicker.message"));
    // A second import while one is running is refused.
    EXPECT_FALSE(picker->importFile(dir + "/Music/Morning Run.mp3"));
    EXPECT_EQ(root->presentedViewController(), picker);
    EXPECT_TRUE(delegate->picked.empty());
    fs::create_directories(THRUMBELT_SCREENSHOT_DIR);
    driver.saveScreenshot(std::string(THRUMBELT_SCREENSHOT_DIR) + "/document-picker-importing.png", 2);

    copy.release();
    ASSERT_NO_FATAL_FAILURE(finishImport());
    // No timeout shows that release, not the three-second limit, let the copy finish.
    EXPECT_FALSE(copy.timedOut());
    driver.advance(0.6);
    ASSERT_EQ(delegate->picked.size(), 1u);
    // The inbox was empty, so the copy keeps the file's own name.
    EXPECT_EQ(delegate->picked[0][0].path(), Foundation::AppDirectories::inbox() + "/Morning Run.mp3");
    EXPECT_EQ(TestSupport::readFile(delegate->picked[0][0].path()), TestSupport::readFile(dir + "/Music/Morning Run.mp3"));
    EXPECT_EQ(root->presentedViewController(), nullptr);
}

TEST_F(DocumentPickerTest, ACancelDuringTheCopyLeavesNothingBehind)
{
    auto& loop = Foundation::MainLoop::instance();
    const struct {
        const char* label;
        // Two cases: one cancels while the hook still blocks the copy, the other after the file is
        // in the inbox but before the main thread has handled the copy's end.
        bool copyLandedFirst; // the copy had reached the Inbox before its end was heard
    } cases[] = {{"while the bytes are copied", false}, {"after the copy landed", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        HeldCopy copy;
        ASSERT_TRUE(picker->importFile(dir + "/Music/Morning Run.mp3"));
        ASSERT_TRUE(loop.runUntil([&] { return copy.started(); }));
        if (c.copyLandedFirst) {
            // Let the copy end, but keep its hand-back waiting on the main queue.
            const std::size_t pending = loop.pendingCount();
            copy.release();
            // Ten seconds bounds the wait so the test cannot spin for ever if nothing is posted.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (loop.pendingCount() == pending && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            // The finished copy is already in the inbox, so the cancel has to remove it.
            ASSERT_FALSE(leftIn(Foundation::AppDirectories::inbox()).empty());
        }
        ASSERT_TRUE(driver.tap("documentPicker.cancel"));
        // In the first case the copy is still held at the tap and this lets it go on; in the
        // second it was already released and nothing changes.
        copy.release();
        ASSERT_NO_FATAL_FAILURE(finishImport());
        driver.advance(0.6);
        EXPECT_EQ(delegate->cancelled, 1);
        EXPECT_TRUE(delegate->picked.empty());
        EXPECT_EQ(root->presentedViewController(), nullptr);
        // Neither the copied file nor a copy temporary is left after the cancel.
        EXPECT_TRUE(leftIn(Foundation::AppDirectories::inbox()).empty());
        EXPECT_TRUE(copyTemporaries().empty());

        // Again, on a new picker.
        delegate->cancelled = 0;
        picker = DocumentPickerViewController::make({"public.audio"}, Media::DocumentPickerMode::Import);
        picker->setDelegate(delegate);
        root->present(picker, true);
        driver.advance(0.5);
    }
}

TEST_F(DocumentPickerTest, ARefusalSaysItsRealCause)
{
    // A folder others may enter, so that a user without root's access can look into it.
    char pattern[] = "/tmp/thrumbelt-picker-XXXXXX";
    // mkdtemp replaces the X characters in place, so pattern then holds the folder's path.
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string odd = pattern;
    // Removes the folder even when an ASSERT leaves the test early.
    struct RemoveAtEnd {
        std::string path;
        ~RemoveAtEnd()
        {
            std::error_code ec;
            fs::remove_all(path, ec);
        }
    } removeAtEnd{odd};
    ::chmod(odd.c_str(), 0755);
    // A folder with an audio name.
    fs::create_directories(odd + "/Album.mp3");
    ASSERT_EQ(::mkfifo((odd + "/pipe.mp3").c_str(), 0600), 0);
    // The expected message for this name is the one for a device, so the picker judges the link by
    // /dev/null, its target.
    fs::create_symlink("/dev/null", odd + "/device.mp3");
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socketPath = odd + "/socket.mp3";
    // The path must fit sun_path with its terminating null before strcpy copies it.
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    std::strcpy(address.sun_path, socketPath.c_str());
    // Binding creates the socket file at that path.
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    MediaFixture::writeTone(odd + "/locked.mp3", 0.5, {});
    ::chmod((odd + "/locked.mp3").c_str(), 0600);
    // Root ignores file modes, so without root the tone is made unreadable with mode 0, and with
    // root file access is lowered around each import instead.
    const bool asRoot = ::geteuid() == 0;
    if (!asRoot) ::chmod((odd + "/locked.mp3").c_str(), 0);

    const struct {
        const char* name;
        std::string message;
    } cases[] = {
        {"gone.mp3", "\u201Cgone.mp3\u201D is no longer there."},
        {"Album.mp3", "\u201CAlbum.mp3\u201D can\u2019t be imported: it is a folder."},
        {"pipe.mp3", "\u201Cpipe.mp3\u201D can\u2019t be imported: it is a named pipe."},
        {"device.mp3", "\u201Cdevice.mp3\u201D can\u2019t be imported: it is a device."},
        {"socket.mp3", "\u201Csocket.mp3\u201D can\u2019t be imported: it is a socket."},
        {"locked.mp3", "\u201Clocked.mp3\u201D couldn\u2019t be imported: Permission denied."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Root reads everything: the picker looks with an unprivileged user's file access
        // (file access is per thread, and the picker decides on this one).
        if (asRoot) {
            ::setfsuid(65534);
            ::setfsgid(65534);
        }
        // Only this call runs with the lowered file ids; they are set back right after so the rest
        // of the test acts with full access.
        const bool started = picker->importFile(odd + "/" + c.name);
        if (asRoot) {
            ::setfsuid(0);
            ::setfsgid(0);
        }
        EXPECT_FALSE(started);
        EXPECT_EQ(picker->message(), c.message);
        EXPECT_EQ(driver.text("documentPicker.message"), c.message);
        // Each refusal is decided before any copy starts.
        EXPECT_FALSE(picker->isImporting());
    }
    ::close(listener);
    // No refused import left a file in the inbox.
    EXPECT_TRUE(leftIn(Foundation::AppDirectories::inbox()).empty());

    // Once it can be read, the same file is audio and imports: a probe that could not read it
    // was not taken for its content.
    if (asRoot) {
        ::setfsuid(65534);
        ::setfsgid(65534);
    }
    // Checked with the same lowered access, so the tone cannot be read here and is not accepted.
    EXPECT_FALSE(picker->accepts(odd + "/locked.mp3"));
    if (asRoot) {
        ::setfsuid(0);
        ::setfsgid(0);
    } else {
        ::chmod((odd + "/locked.mp3").c_str(), 0600);
    }
    EXPECT_TRUE(picker->accepts(odd + "/locked.mp3"));
    ASSERT_TRUE(picker->importFile(odd + "/locked.mp3")) << picker->message();
    ASSERT_NO_FATAL_FAILURE(finishImport());
    driver.advance(0.6);
    ASSERT_EQ(delegate->picked.size(), 1u);
    // Nothing earlier reached the inbox, so the copy keeps its own name.
    EXPECT_EQ(delegate->picked[0][0].path(), Foundation::AppDirectories::inbox() + "/locked.mp3");
}
