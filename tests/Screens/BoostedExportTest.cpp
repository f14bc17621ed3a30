// The boosted-file export: names, levels and gains, bars, the rendered sound, the output folder,
// the engine check, success and failure on the main thread, and the guards around them.
#include "BoostTestSupport.h"
#include "../Platform/Audio/AacQuality.h"

#include "AppShell/Home/HomeVC.h"
#include "Platform/Foundation/TemporaryFile.h"
#include "Platform/UI/AlertController.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/TestDriver.h"
#include "Platform/UI/Window.h"
#include "Screens/Export/BoostLevel.h"
#include "Screens/Export/BoostedExport.h"
#include "Screens/Export/BoostedFileName.h"
#include "Screens/Common/PlaybackSliderRange.h"
#include "Screens/PlaybackTime.h"

#include <cerrno>
#include <cstring>
#include <limits>
#include <sys/mount.h>
#include <unistd.h>

using namespace BoostTest;

namespace {

// Shorthand for the main run loop, where the export hands back its result and shows its alerts.
Foundation::MainLoop& loop() { return Foundation::MainLoop::instance(); }

// A screen that exports: records what the export asks of it.
class ExportingScreen : public UI::ViewController, public BoostExportHost {
public:
    // The song the export reads; tests leave it empty or point it at a missing file to make the
    // export fail.
    std::optional<Foundation::URL> source;
    // Handed to the export, which builds the file name from it: "Intro" at gain 5 gives
    // boosted_Intro500%.m4a.
    std::string title = "Intro";
    // One counter per host callback, so a test can check how often the export asked for each;
    // indicatorRemoved is reset by hand when a test saves more than once.
    int indicatorShown = 0, indicatorRemoved = 0, pauses = 0, willStart = 0, interstitials = 0;
    // Stands for the player's state; only pauseForExport changes it.
    bool playing = true;
    // One entry for each completion the export reports; the tests expect exactly one per export
    // that starts.
    std::vector<ExportResult> results;

    UI::ViewController& exportScreen() override { return *this; }
    std::optional<Foundation::URL> exportSourceURL() const override { return source; }
    std::string exportTitle() const override { return title; }
    void showExportWaitingIndicator() override { ++indicatorShown; }
    void removeExportWaitingIndicator() override { ++indicatorRemoved; }
    // On success this is called twice: once when the save starts and once more before the player
    // opens.
    void pauseForExport() override
    {
        ++pauses;
        playing = false;
    }
    void exportWillStart() override { ++willStart; }
    // Only counts the offer; nothing is presented.
    void presentHeldInterstitialForExport() override { ++interstitials; }

    // The host pointer comes from shared_from_this, so the screen must already be owned by a
    // shared_ptr (the fixture's make_shared) before save is called.
    void save(float gain)
    {
        auto self = std::dynamic_pointer_cast<BoostExportHost>(shared_from_this());
        // The completion records the result and also logs it, so a test can check both the result
        // and the captured log.
        exportBoostedAudio(self, appFolderName, gain, [this](const ExportResult& r) {
            results.push_back(r);
            logExportResult(r);
        });
    }
};

// An ExportingScreen pushed over home in a phone-sized window, with a two-second 44.1 kHz stereo
// tone as its source.
class BoostedExportTest : public BoostFixture {
protected:
    void SetUp() override
    {
        BoostFixture::SetUp();
        screen->source = toneFile("export-stereo-44k.wav", 44100, 2.0, 2);
        nav = UI::NavigationController::make(std::make_shared<HomeVC>());
        nav->pushViewController(screen, false);
        UI::setRootViewController(*window, nav);
        // Lets the push settle before any test saves.
        driver.advance(0.1);
    }
    void TearDown() override
    {
        // Let what is still moving finish and close what is presented, so nothing is left holding
        // the screens once the window lets go of them.
        driver.advance(1.0);
        if (nav && nav->presentedViewController()) {
            nav->dismiss(false);
            driver.advance(0.5);
        }
        // The window lets go first, and then the fixture drops its own references, so nothing
        // holds the screen when the loop drains.
        UI::setRootViewController(*window, nullptr);
        nav.reset();
        screen.reset();
        loop().runUntilIdle();
        BoostFixture::TearDown();
    }
    // Runs the main queue until the export's result is in (or its failure handled).
    void finish()
    {
        // runUntil waits without moving the test clock; the assertion turns a stuck export into a
        // fatal failure, which callers catch with ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE(loop().runUntil([this] { return !screen->isExporting(); }));
        // Lets main-queue work queued after the result, such as pushing the player, happen before
        // the test looks.
        loop().runUntilIdle();
    }
    // The alert presented over the stack, or null when nothing, or something other than an alert,
    // is presented.
    std::shared_ptr<UI::AlertController> alert() const
    {
        return std::dynamic_pointer_cast<UI::AlertController>(nav->presentedViewController());
    }
    std::string destination(const std::string& name) const { return outputFolder() + "/" + name; }

    std::shared_ptr<UI::Window> window = std::make_shared<UI::Window>(UI::Rect(0, 0, 390, 844));
    UI::TestDriver driver{window};
    std::shared_ptr<UI::NavigationController> nav;
    std::shared_ptr<ExportingScreen> screen = std::make_shared<ExportingScreen>();
};

} // namespace

// ---- Names, levels, bars ----

TEST(BoostedFileName, FollowsTitleAndSinglePrecisionPercentage)
{
    struct Case {
        std::string title;
        float gain;
        std::string name;
    };
    // Level 53 names 52% because the name follows the single-precision gain, not the level.
    // Slashes and NUL bytes become underscores, an empty title becomes Untitled, and dots and
    // spaces are kept.
    const Case cases[] = {
        {"Intro", 2.5f, "boosted_Intro250%.m4a"},
        {"Intro", 1.0f, "boosted_Intro100%.m4a"},
        {"Intro", boostGainForLevel(53), "boosted_Intro52%.m4a"},
        {"Intro", boostGainForLevel(2), "boosted_Intro2%.m4a"},
        {"Intro", boostGainForLevel(29), "boosted_Intro29%.m4a"},
        {"Intro", boostGainForLevel(1000), "boosted_Intro1000%.m4a"},
        {"tune.mp3", 2.0f, "boosted_tune.mp3200%.m4a"},
        {"AC/DC", 2.5f, "boosted_AC_DC250%.m4a"},
        {std::string("a\0b", 3), 1.0f, "boosted_a_b100%.m4a"},
        {"", 1.0f, "boosted_Untitled100%.m4a"},
        {" spaced ", 1.0f, "boosted_ spaced 100%.m4a"},
    };
    for (const auto& c : cases) {
        // Each failure is labelled with its expected file name.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(boostedFileName(c.title, c.gain), c.name);
    }
}

TEST(BoostedFileName, LongTitlesAreCutOnACharacterBoundaryToFit255Bytes)
{
    // With the 8 bytes of "boosted_" and the 8 bytes of "250%.m4a", 239 x's fit into 255 bytes;
    // the ends_with check shows that at least one x is kept.
    const std::string ascii(300, 'x');
    const std::string name = boostedFileName(ascii, 2.5f);
    EXPECT_EQ(name.size(), 255u);
    EXPECT_EQ(name.substr(0, 8), "boosted_");
    EXPECT_TRUE(name.ends_with("x250%.m4a"));

    // After the 8-byte prefix and the 9-byte "1000%.m4a", 238 bytes are left, room for at most 119
    // two-byte characters; an even title length shows that no character was split.
    std::string accented;
    for (int i = 0; i < 150; ++i) accented += "\xC3\xA9"; // é, two bytes each: 300 bytes
    const std::string cut = boostedFileName(accented, 10.0f);
    EXPECT_LE(cut.size(), 255u);
    EXPECT_TRUE(cut.ends_with("\xC3\xA9" "1000%.m4a")) << "no character is split";
    const std::string title = cut.substr(8, cut.size() - 8 - std::string("1000%.m4a").size());
    EXPECT_EQ(title.size() % 2, 0u);

    // A title that fits is kept whole.
    const std::string fits(255 - std::string("boosted_100%.m4a").size(), 'y');
    // 255 minus the 16 bytes of "boosted_100%.m4a" leaves 239 y's, a name of exactly 255 bytes,
    // which must come back uncut.
    EXPECT_EQ(boostedFileName(fits, 1.0f), "boosted_" + fits + "100%.m4a");
}

TEST(BoostLevel, GainTableInSinglePrecision)
{
    // Levels 0 and 1 both give gain 1.0, while from 2 up the gain is level / 100: 2 gives 0.02 and
    // 1000 gives 10.
    const std::pair<int, float> table[] = {{0, 1.0f},   {1, 1.0f},    {2, 0.02f},  {50, 0.5f},
                                           {99, 0.99f}, {100, 1.0f}, {250, 2.5f}, {1000, 10.0f}};
    for (auto [level, gain] : table) {
        SCOPED_TRACE(level);
        // Floats are compared exactly, so each gain must equal its float literal bit for bit.
        EXPECT_EQ(boostGainForLevel(level), gain);
    }
}

TEST(BoostLevel, LevelIsProgressTimesHundredTruncated)
{
    // 2.5 times 100 is 250; 2.4999 gives 249.99, which is truncated to 249, not rounded; NaN and
    // negative progress both give level 0.
    EXPECT_EQ(boostLevelForProgress(2.5), 250);
    EXPECT_EQ(boostLevelForProgress(0), 0);
    EXPECT_EQ(boostLevelForProgress(0.01), 1);
    EXPECT_EQ(boostLevelForProgress(0.02), 2);
    EXPECT_EQ(boostLevelForProgress(2.4999), 249);
    EXPECT_EQ(boostLevelForProgress(10), 1000);
    EXPECT_EQ(boostLevelForProgress(std::nan("")), 0);
    EXPECT_EQ(boostLevelForProgress(-1), 0);
}

TEST(BoostLevel, BarsLightFromTheirThresholds)
{
    // Thresholds 100, 250, 400, 500, 670, 800 and 980 each light one more bar, up to seven; 979
    // still shows six.
    const std::pair<int, int> table[] = {{0, 0},   {99, 0},  {100, 1}, {249, 1}, {250, 2}, {400, 3},
                                         {500, 4}, {670, 5}, {800, 6}, {979, 6}, {980, 7}, {1000, 7}};
    for (auto [level, lit] : table) {
        SCOPED_TRACE(level);
        EXPECT_EQ(litBoostBarCount(level), lit);
    }
}

TEST(BoostedExportSamples, ScaledWithoutClipping)
{
    // 0.5 and 1.0 become 2.5 and 5.0, past full scale, so nothing is clamped; -0.0 compares equal
    // to 0.0.
    std::vector<float> left{-0.4f, 0.0f, 0.5f}, right{0.25f, -0.0f, 1.0f};
    float* channels[] = {left.data(), right.data()};
    // Two channels of three frames each, scaled in place by gain 5.
    scaleSamples(channels, 2, 3, 5.0f);
    EXPECT_EQ(left, (std::vector<float>{-2.0f, 0.0f, 2.5f}));
    EXPECT_EQ(right, (std::vector<float>{1.25f, 0.0f, 5.0f}));
}

// ---- The export ----

TEST_F(BoostedExportTest, WritesTheBoostedSongAndOpensThePlayerOnIt)
{
    // Gain 5 on the default 0.4-amplitude tone, whose lowest sample is -0.4.
    screen->save(5.0f);
    EXPECT_EQ(screen->indicatorShown, 1);
    // The indicator, the pause and exportWillStart all happen inside save, before the loop runs.
    EXPECT_EQ(screen->pauses, 1) << "the player is paused at once";
    EXPECT_EQ(screen->willStart, 1);
    ASSERT_NO_FATAL_FAILURE(finish());

    const std::string path = destination("boosted_Intro500%.m4a");
    ASSERT_EQ(filesIn(outputFolder()), std::vector<std::string>{"boosted_Intro500%.m4a"});
    EXPECT_TRUE(temporaryFiles().empty()) << "nothing left in tmp";
    const Decoded source = decode(screen->source->path());
    const Decoded out = decode(path);
    EXPECT_EQ(out.channels, 2);
    EXPECT_EQ(out.sampleRate, 44100);
    // An AAC encode may add or trim priming and padding frames, so the length only has to come
    // within 2048 frames.
    EXPECT_NEAR(double(out.frames()), double(source.frames()), 2048);
    // rms skips the edge tenths of both files, so the ratio reflects the gain of 5.
    EXPECT_NEAR(rms(out) / rms(source), 5.0, 0.1);
    EXPECT_NEAR(minimum(out), -2.0f, 0.1f) << "a sample of -0.4 becomes about -2.0, not clipped";

    EXPECT_EQ(screen->indicatorRemoved, 1);
    // Success offers the held interstitial, pauses a second time and pushes the player scene with
    // the written file.
    EXPECT_EQ(screen->interstitials, 1) << "a held interstitial is offered first";
    EXPECT_EQ(screen->pauses, 2);
    EXPECT_FALSE(screen->playing);
    auto player = std::dynamic_pointer_cast<StubPlayerVC>(nav->topViewController());
    ASSERT_NE(player, nullptr);
    ASSERT_TRUE(player->songUrl);
    EXPECT_EQ(player->songUrl->path(), path);
    ASSERT_EQ(screen->results.size(), 1u);
    EXPECT_TRUE(screen->results[0].succeeded());
    EXPECT_TRUE(log.contains("Boosted audio saved to: " + path));
    EXPECT_TRUE(log.contains("Audio successfully exported to: " + Foundation::URL::fileURL(path).absoluteString()));
    EXPECT_FALSE(screen->isExporting());
}

TEST_F(BoostedExportTest, HeadroomOnlyWhenTheBoostedSongNeedsIt)
{
    // A song that stays under full scale is an ordinary stereo file (channel configuration 2);
    // one boosted past it keeps its samples through the writer's headroom, still one channel pair.
    screen->save(1.0f);
    ASSERT_NO_FATAL_FAILURE(finish());
    const auto plain = AacQuality::audioSpecificConfig(destination("boosted_Intro100%.m4a"));
    EXPECT_EQ(AacQuality::channelConfiguration(plain), 2);
    // A second save after the first one has finished; the guard against overlapping saves no
    // longer holds it back.
    screen->save(5.0f);
    ASSERT_NO_FATAL_FAILURE(finish());
    const auto boosted = AacQuality::audioSpecificConfig(destination("boosted_Intro500%.m4a"));
    EXPECT_EQ(AacQuality::channelConfiguration(boosted), 2);
    EXPECT_EQ(boosted.size(), 2u);
    EXPECT_NEAR(minimum(decode(destination("boosted_Intro500%.m4a"))), -2.0f, 0.1f);
}

TEST_F(BoostedExportTest, AtGainOneAQuietSongKeepsFFmpegsOwnQuality)
{
    // A song peaking at 0.5 needs no headroom at gain 1: the export's peak pass tells the writer
    // so, and the file is as good as FFmpeg's own encode of the song (with the headroom kept for
    // an unknown peak it would lose several dB).
    const AacQuality::Signal song = AacQuality::music(2, 0.3, 0.5f, 3);
    // Written as a WAV the export can read, beside the generated tones under the temporary root.
    const std::string wav = (fs::path(TestSupport::temporaryRoot()) / "boost-tones" / "quiet-song.wav").string();
    fs::create_directories(fs::path(wav).parent_path());
    AacQuality::writeWav(wav, song);
    screen->source = Foundation::URL::fileURL(wav);
    screen->title = "Quiet";
    screen->save(1.0f);
    finish();

    // Our file is decoded by the external tool into two channels and measured against the original
    // signal.
    const AacQuality::Measure ours = AacQuality::measure(song, AacQuality::decodeWithTool(destination("boosted_Quiet100%.m4a"), 2));
    const std::string tool = (fs::path(TestSupport::temporaryRoot()) / "boost-tones" / "quiet-song-tool.m4a").string();
    // The reference encode at 128000 bits per second per channel, 256000 for stereo.
    ASSERT_TRUE(AacQuality::encodeWithTool(wav, tool, 128000 * 2));
    const AacQuality::Measure theirs = AacQuality::measure(song, AacQuality::decodeWithTool(tool, 2));
    ASSERT_GT(ours.frames, 100000u);
    EXPECT_EQ(ours.lag, 0);
    // A lag of 0 means the decoded file lines up with the source; our SNR may fall at most 1 dB
    // short of the tool's.
    EXPECT_GT(ours.snrDb, theirs.snrDb - 1.0) << "FFmpeg's own encode: " << theirs.snrDb << " dB";
}

TEST_F(BoostedExportTest, MonoStaysMonoAtItsOwnRate)
{
    // 48 kHz mono, to show that neither the channel count nor the rate is converted.
    screen->source = toneFile("export-mono-48k.wav", 48000, 1.0, 1);
    screen->title = "Mono";
    screen->save(2.0f);
    ASSERT_NO_FATAL_FAILURE(finish());
    const Decoded out = decode(destination("boosted_Mono200%.m4a"));
    EXPECT_EQ(out.channels, 1);
    EXPECT_EQ(out.sampleRate, 48000);
    EXPECT_NEAR(rms(out) / rms(decode(screen->source->path())), 2.0, 0.05);
}

TEST_F(BoostedExportTest, CreatesTheMissingOutputFolder)
{
    // SetUp removed the output folder, so the export has to create it.
    ASSERT_FALSE(fs::exists(outputFolder()));
    screen->save(1.0f);
    ASSERT_NO_FATAL_FAILURE(finish());
    EXPECT_TRUE(fs::is_directory(outputFolder()));
    EXPECT_TRUE(fs::exists(destination("boosted_Intro100%.m4a")));
}

TEST_F(BoostedExportTest, TitleWithASlashStaysInTheOutputFolder)
{
    screen->title = "AC/DC";
    screen->save(2.5f);
    ASSERT_NO_FATAL_FAILURE(finish());
    // The slash becomes an underscore, so the file lands directly in the folder and not in an AC
    // subfolder.
    EXPECT_EQ(filesIn(outputFolder()), std::vector<std::string>{"boosted_AC_DC250%.m4a"});
}

TEST_F(BoostedExportTest, EngineCheckFailureShowsTheAlertAfterOneSecondAndWritesNothing)
{
    // Every engine start in this test fails with this error.
    Audio::Engine::setStartFailureForTesting(Foundation::Error(Audio::Engine::errorDomain, Audio::Engine::CannotStart,
                                                               "The output could not be started."));
    screen->save(2.5f);
    // The failure is logged and the indicator removed once the queue drains, but the alert waits:
    // none at 0.9 s, one by 1.1 s.
    loop().runUntilIdle();
    EXPECT_TRUE(log.contains("Error setting up audio engine: The output could not be started."));
    EXPECT_EQ(screen->indicatorRemoved, 1);
    EXPECT_EQ(alert(), nullptr);
    driver.advance(0.9);
    EXPECT_EQ(alert(), nullptr) << "not before one second";
    driver.advance(0.2);
    ASSERT_NE(alert(), nullptr);
    EXPECT_EQ(alert()->message(), std::optional<std::string>("Please try again after some time"));
    EXPECT_EQ(nav->topViewController(), screen) << "nothing pushed";
    EXPECT_TRUE(filesIn(outputFolder()).empty());
    EXPECT_TRUE(temporaryFiles().empty());
    EXPECT_FALSE(screen->isExporting());
}

TEST_F(BoostedExportTest, FailedRenderKeepsTheEarlierFileAndLeavesNoTemporaryFile)
{
    fs::create_directories(outputFolder());
    const std::string earlier = destination("boosted_Intro250%.m4a");
    TestSupport::writeFile(earlier, "an earlier export");
    // The render's buffer is made to fail; the earlier file with the same name has to survive
    // untouched.
    setExportBufferFailureForTesting(true);
    screen->save(2.5f);
    ASSERT_NO_FATAL_FAILURE(finish());
    setExportBufferFailureForTesting(false);

    ASSERT_EQ(screen->results.size(), 1u);
    ASSERT_TRUE(screen->results[0].error);
    // The error carries domain BufferCreationError, code -1 and no user info.
    EXPECT_EQ(screen->results[0].error->domain(), "BufferCreationError");
    EXPECT_EQ(screen->results[0].error->code(), -1);
    EXPECT_TRUE(screen->results[0].error->userInfo().empty());
    EXPECT_TRUE(log.containsPrefix("Error exporting boosted audio: "));
    EXPECT_EQ(TestSupport::readFile(earlier), "an earlier export");
    EXPECT_TRUE(temporaryFiles().empty());
    EXPECT_EQ(nav->topViewController(), screen);
    // The alert comes after the same one-second delay as the engine failure.
    driver.advance(1.1);
    EXPECT_NE(alert(), nullptr);
}

TEST_F(BoostedExportTest, AFullDiskSaysItsCauseOnce)
{
    // The data root's tmp folder, where the song is rendered, on a disk of two pages.
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to mount a small tmpfs for the full disk";
    const std::string tmp = Foundation::AppDirectories::tmp();
    fs::create_directories(tmp);
    // An 8 KiB tmpfs is laid over the tmp folder where the render is written, so the write runs
    // out of space; both skips keep the test from failing where mounting is not allowed.
    if (::mount("tmpfs", tmp.c_str(), "tmpfs", 0, "size=8k") != 0)
        GTEST_SKIP() << "cannot mount a small tmpfs (" << std::strerror(errno) << ")";
    // Detaches the tmpfs whenever the test returns, including after a failed ASSERT; MNT_DETACH
    // keeps files still open from blocking it.
    struct Unmount {
        std::string path;
        ~Unmount() { ::umount2(path.c_str(), MNT_DETACH); }
    } unmount{tmp};

    screen->save(2.5f);
    ASSERT_NO_FATAL_FAILURE(finish());
    ASSERT_EQ(screen->results.size(), 1u);
    ASSERT_TRUE(screen->results[0].error);
    const std::string description = screen->results[0].error->localizedDescription();
    // rfind(..., 0) == 0 is a prefix check: the description opens with the quoted path inside tmp.
    EXPECT_EQ(description.rfind("The audio file \"" + tmp + "/", 0), 0u) << description;
    const std::string cause = "\" could not be written: No space left on device.";
    ASSERT_GE(description.size(), cause.size());
    EXPECT_EQ(description.substr(description.size() - cause.size()), cause) << description;
    // find and rfind agree only when "could not be written" occurs once, so the cause is not
    // repeated.
    EXPECT_EQ(description.find("could not be written"), description.rfind("could not be written")) << description;
    EXPECT_TRUE(log.contains("Error exporting boosted audio: " + description));
    EXPECT_TRUE(temporaryFiles().empty());
    EXPECT_TRUE(filesIn(outputFolder()).empty());
}

TEST_F(BoostedExportTest, SecondExportReplacesTheEarlierFile)
{
    fs::create_directories(outputFolder());
    TestSupport::writeFile(destination("boosted_Intro250%.m4a"), "an earlier export");
    screen->save(2.5f);
    ASSERT_NO_FATAL_FAILURE(finish());
    // The old content is gone and the new file decodes.
    EXPECT_NE(TestSupport::readFile(destination("boosted_Intro250%.m4a")), "an earlier export");
    EXPECT_NO_THROW(decode(destination("boosted_Intro250%.m4a")));
}

TEST_F(BoostedExportTest, TheSavedFileHasTheModeOfANewFileOfTheUser)
{
    // The file's mode is 0666 with the umask bits cleared, as for any new file: 022 gives 0644,
    // 027 gives 0640 and 002 gives 0664.
    const struct {
        mode_t umask;
        int mode;
    } cases[] = {{022, 0644}, {027, 0640}, {002, 0664}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.umask);
        TestSupport::ScopedUmask umask(c.umask);
        screen->save(2.5f);
        ASSERT_NO_FATAL_FAILURE(finish());
        // Lets the player screen that the save opens finish coming in before the next round.
        driver.advance(1); // the player screen the save opens has come in
        ASSERT_EQ(screen->results.size(), 1u);
        EXPECT_TRUE(screen->results[0].succeeded());
        EXPECT_EQ(TestSupport::permissionsOf(destination("boosted_Intro250%.m4a")), c.mode);
        // Cleared so that the next round's size check counts only its own result; every round
        // rewrites the same file.
        screen->results.clear();
    }
}

TEST_F(BoostedExportTest, AnExportInProgressSurvivesAnotherInstancesLaunchCleanUp)
{
    // Another instance launching while this one writes: its clean-up runs again and again, and
    // must never take the file being written.
    screen->save(2.5f);
    // Only reported in the failure message, to show how many clean-ups ran during the export.
    int cleanUps = 0;
    while (screen->isExporting()) {
        // Each pass runs the clean-up over tmp, given kExportTemporaryName, and then lets the main
        // queue move the export on.
        Foundation::removeAbandonedTemporaries(Foundation::AppDirectories::tmp(), {kExportTemporaryName});
        ++cleanUps;
        loop().runUntilIdle();
    }
    ASSERT_EQ(screen->results.size(), 1u);
    EXPECT_TRUE(screen->results[0].succeeded())
        << (screen->results[0].error ? screen->results[0].error->localizedDescription() : "") << " after "
        << cleanUps << " clean-ups";
    EXPECT_NO_THROW(decode(destination("boosted_Intro250%.m4a")));
    EXPECT_TRUE(temporaryFiles().empty());
}

TEST_F(BoostedExportTest, MissingOrUnreadableSourceFails)
{
    // Two failing sources, none at all and a path that does not exist; each must end with the
    // indicator removed, no export running and an alert by 1.1 s.
    for (auto source : {std::optional<Foundation::URL>{}, std::optional(Foundation::URL::fileURL("/nonexistent/song.mp3"))}) {
        screen->source = source;
        // Reset so that each round's count is checked on its own.
        screen->indicatorRemoved = 0;
        screen->save(2.0f);
        loop().runUntilIdle();
        EXPECT_EQ(screen->indicatorRemoved, 1);
        EXPECT_FALSE(screen->isExporting());
        driver.advance(1.1);
        ASSERT_NE(alert(), nullptr);
        // Dismissed so that the next round's alert() finds the new alert.
        alert()->dismiss(false);
        driver.advance(0.5);
    }
    EXPECT_TRUE(filesIn(outputFolder()).empty());
}

TEST_F(BoostedExportTest, SaveWhileAnExportRunsIsIgnored)
{
    // The second and third saves arrive while the first one runs and are dropped: one indicator,
    // one result and only the 200% file.
    screen->save(2.0f);
    screen->save(3.0f);
    screen->save(3.0f);
    EXPECT_EQ(screen->indicatorShown, 1);
    ASSERT_NO_FATAL_FAILURE(finish());
    EXPECT_EQ(filesIn(outputFolder()), std::vector<std::string>{"boosted_Intro200%.m4a"});
    EXPECT_EQ(screen->results.size(), 1u);
    // Once it is over, a new Save works again.
    screen->save(3.0f);
    ASSERT_NO_FATAL_FAILURE(finish());
    EXPECT_EQ(screen->results.size(), 2u);
}

TEST_F(BoostedExportTest, WithoutAPlayerSceneNothingIsPushed)
{
    // Main keeps only the home and boost scenes, so after success there is no player scene to
    // push; the file is still written and the result succeeds.
    defineMain(false);
    screen->save(2.0f);
    ASSERT_NO_FATAL_FAILURE(finish());
    EXPECT_EQ(nav->topViewController(), screen);
    EXPECT_TRUE(fs::exists(destination("boosted_Intro200%.m4a")));
    ASSERT_EQ(screen->results.size(), 1u);
    EXPECT_TRUE(screen->results[0].succeeded());
}

// ---- Playback display helpers of the boost screens ----

TEST(BoostPlaybackDisplay, SliderMaximumForADuration)
{
    // A finite positive duration is the maximum as it stands; infinity and NaN give 0, while zero
    // and negative durations give no value at all.
    EXPECT_EQ(playbackSliderMaximum(185.5), 185.5);
    EXPECT_EQ(playbackSliderMaximum(std::numeric_limits<double>::infinity()), 0.0);
    EXPECT_EQ(playbackSliderMaximum(std::nan("")), 0.0);
    EXPECT_EQ(playbackSliderMaximum(0), std::nullopt);
    EXPECT_EQ(playbackSliderMaximum(-1), std::nullopt);
}
