// The picked-song boost screen: title from the opener or the file name, levels from the picker,
// play and pause following the player, seeking, leaving, and saving the boosted copy.
#include "BoostTestSupport.h"
#include "CapturedOutput.h"

#include "AppShell/Home/HomeVC.h"
#include "Platform/UI/AlertController.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/TestDriver.h"
#include "Platform/UI/Window.h"
#include "Screens/MusicControl/MusicControlVC.h"
#include "Screens/VolumeBoost/VolumeBoostVC.h"

#include <numbers>

using namespace BoostTest;

namespace {

// Stands in for the level picker scene: remembers that it was presented.
class StubLevelPicker : public UI::ViewController {};

class MusicControlVCTest : public BoostScreenFixture<MusicControlVC> {
protected:
    void open(std::optional<Foundation::URL> url, std::optional<bool> fromMusic, std::optional<std::string> name)
    {
        push([&](MusicControlVC& s) {
            s.songUrl = url;
            s.fromMusic = fromMusic;
            s.nameMusic = name;
        });
    }
    void openSong() { open(toneFile("control-song.wav", 44100, 8.0, 2, 0.2), true, std::string("Picked Song")); }
    // What one progress tick shows now.
    double shown()
    {
        screen->refreshProgress(nullptr);
        driver.runUntilIdle();
        return screen->musicSlider->value();
    }
    // Drags the position slider's thumb to the middle of its track (a seek at the lift).
    void seekToMiddle()
    {
        auto& slider = *screen->musicSlider;
        const UI::Rect track = slider.bounds();
        const double startX = slider.thumbView()->frame().midX();
        ASSERT_TRUE(driver.drag(slider, {startX, track.height() / 2}, {track.width() / 2, track.height() / 2}, 6));
        driver.runUntilIdle();
    }
};

// An 8 s song that says where it stands: a 441 Hz sine whose amplitude is 0.02 x (1 + t), t its
// time in seconds, so the level of a short stretch of what is heard tells its place in the song.
constexpr double kPlaceSongSeconds = 8.0;
constexpr double kPlaceSongStep = 0.02;

Foundation::URL placeSong()
{
    const auto url = Foundation::URL::fileURL(TestSupport::temporaryRoot() + "/control-place-song.wav");
    if (fs::exists(url.path())) return url;
    Audio::AudioSettings settings;
    settings.sampleRate = 44100;
    settings.channelCount = 2;
    settings.sampleFormat = Audio::SampleFormat::Float32;
    auto file = Audio::AudioFile::createForWriting(url, settings);
    const auto total = static_cast<Audio::FrameCount>(44100 * kPlaceSongSeconds);
    Audio::PCMBuffer buffer(Audio::AudioFormat(44100, 2), total);
    for (Audio::FrameCount i = 0; i < total; ++i) {
        const double t = static_cast<double>(i) / 44100;
        const auto v = static_cast<float>(kPlaceSongStep * (1 + t) * std::sin(2 * std::numbers::pi * 441 * t));
        buffer.channelData(0)[i] = buffer.channelData(1)[i] = v;
    }
    buffer.setFrameLength(total);
    file->write(buffer);
    file->close();
    return url;
}

// The place in placeSong() of what was heard over the last 0.1 s at `gain`; about its middle.
double heardPlace(const TestSupport::CapturedOutput& output, float gain)
{
    const Audio::FrameCount end = output.frames();
    const double amplitude = output.level(end - 4410, end) * std::sqrt(2.0) / gain;
    return amplitude / kPlaceSongStep - 1 + 0.05;
}

} // namespace

TEST(MusicControlTitle, FileNamePatternTable)
{
    const std::pair<std::string, std::optional<std::string>> table[] = {
        {"My Song (Official Video).mp3", "My Song"},
        {"My Song (Remix) (Live).mp3", "My Song"},
        {"My Song(Live).mp3", "My Song"},
        {"Track.mp3", std::nullopt},
        {"Track (x).MP3", std::nullopt},
        {"Track (x).mp3.wav", std::nullopt},
        {"(x).mp3", std::nullopt},
    };
    for (const auto& [name, title] : table) {
        SCOPED_TRACE(name);
        EXPECT_EQ(MusicControlVC::titleFromFileName(name), title);
    }
}

TEST_F(MusicControlVCTest, OpensPlayingWithTheOpenersTitle)
{
    openSong();
    EXPECT_EQ(screen->songNameLbl->text(), "Picked Song");
    expectPlaying(true, *screen->playbtn);
    EXPECT_EQ(screen->maxLbl->text(), "00:08");
    EXPECT_EQ(screen->bottomConstaion->constant(), 65);
    ASSERT_TRUE(screen->timer && screen->timer->isValid());
    EXPECT_EQ(screen->audioBoostPercentage, 1.0f);
}

TEST_F(MusicControlVCTest, TitleFromTheFileNameOrLeftAsItIs)
{
    const auto source = toneFile("control-song.wav", 44100, 8.0, 2, 0.2);
    const std::string folder = fs::path(source.path()).parent_path().string();
    fs::copy_file(source.path(), folder + "/My Song (Official Video).mp3", fs::copy_options::overwrite_existing);
    open(Foundation::URL::fileURL(folder + "/My Song (Official Video).mp3"), false, std::nullopt);
    EXPECT_EQ(screen->songNameLbl->text(), "My Song");
    TearDown();
    SetUp();
    open(source, false, std::nullopt);
    EXPECT_EQ(screen->songNameLbl->text(), "Now playing") << "the scene's own text stays";
    TearDown();
    SetUp();
    open(source, true, std::nullopt);
    EXPECT_EQ(screen->songNameLbl->text(), "");
}

TEST_F(MusicControlVCTest, LevelsFromThePicker)
{
    openSong();
    EXPECT_EQ(screen->speedBtn->currentTitle(), std::optional<std::string>("Boost level"));
    const std::pair<int, float> table[] = {{0, 1.0f}, {1, 1.0f}, {2, 0.02f}, {99, 0.99f}, {250, 2.5f}, {1000, 10.0f}};
    for (auto [level, gain] : table) {
        SCOPED_TRACE(level);
        screen->didSelectBoostLevel(level);
        EXPECT_EQ(screen->audioBoostPercentage, gain);
        EXPECT_EQ(screen->playerNode->volume(), gain);
    }
    EXPECT_EQ(screen->speedBtn->currentTitle(), std::optional<std::string>("Boost level"))
        << "the level button keeps naming its action";
}

TEST_F(MusicControlVCTest, PlayPauseAndALevelWhilePausedKeepTheButtonWithThePlayer)
{
    openSong();
    ASSERT_TRUE(driver.tap("playbtn"));
    expectPlaying(false, *screen->playbtn);
    screen->didSelectBoostLevel(250);
    EXPECT_TRUE(screen->playerNode->isPlaying());
    EXPECT_TRUE(screen->playbtn->isSelected()) << "a confirmed level starts playback and the button shows it";
    ASSERT_TRUE(driver.tap("playbtn"));
    EXPECT_FALSE(screen->playbtn->isSelected());
    ASSERT_TRUE(driver.tap("playbtn"));
    expectPlaying(true, *screen->playbtn);
}

TEST_F(MusicControlVCTest, SeekOnReleaseAndTheTimeCountsFromTheSeekPoint)
{
    openSong();
    driver.advance(1.0);
    auto& slider = *screen->musicSlider;
    const UI::Rect track = slider.bounds();
    // Drag the thumb to the middle: paused while the finger is down, moved at the lift.
    const double startX = slider.thumbView()->frame().midX();
    ASSERT_TRUE(driver.drag(slider, {startX, track.height() / 2}, {track.width() / 2, track.height() / 2}, 6));
    driver.runUntilIdle();
    EXPECT_NEAR(screen->seekOffset, 4.0, 0.6);
    EXPECT_TRUE(screen->playerNode->isPlaying());
    const double from = screen->seekOffset;
    driver.advance(2.05);
    EXPECT_GE(screen->musicSlider->value(), from + 1.0) << "counts from the seek point, not from zero";
    EXPECT_LE(screen->musicSlider->value(), from + 2.2);
}

// Each confirmed level queues the whole song behind what plays, and a seek plays a segment: the
// shown time goes through them in order, from the seek point in the segment, then from 0 in each
// copy.
TEST_F(MusicControlVCTest, TheShownTimeGoesOnThroughTheSongsQueuedByLevels)
{
    openSong(); // 8 s
    // What one progress tick shows now.
    auto shown = [this] {
        screen->refreshProgress(nullptr);
        driver.runUntilIdle();
        return screen->musicSlider->value();
    };

    // With no seek: past the end of the first copy the time counts in the second.
    driver.advance(1.8);
    const double before = shown();
    EXPECT_NEAR(before, 2.0, 0.1);
    screen->didSelectBoostLevel(250);
    driver.advance(7.5);
    EXPECT_NEAR(shown(), before + 7.5 - 8.0, 0.1);
    EXPECT_EQ(screen->minLbl->text(), "00:01");

    // A seek starts over from its point; a level then goes on from where the segment stands.
    auto& slider = *screen->musicSlider;
    const UI::Rect track = slider.bounds();
    const double startX = slider.thumbView()->frame().midX();
    ASSERT_TRUE(driver.drag(slider, {startX, track.height() / 2}, {track.width() / 2, track.height() / 2}, 6));
    driver.runUntilIdle();
    const double from = screen->seekOffset;
    ASSERT_NEAR(from, 4.0, 0.6);
    driver.advance(2.0);
    EXPECT_NEAR(shown(), from + 2.0, 0.1);
    screen->didSelectBoostLevel(250);
    driver.advance(1.0);
    EXPECT_NEAR(shown(), from + 3.0, 0.1) << "the song goes on; it does not start again";
    // The segment ends at the song's end; the queued copy then plays from its start.
    driver.advance(8.0 - from - 3.0 + 1.5);
    EXPECT_NEAR(shown(), 1.5, 0.1);
}

// The song has played to its end while the button still shows Pause: pause, then play, hears it
// again from its start, alone in the schedule, and the time counts from 0.
TEST_F(MusicControlVCTest, PlayAfterTheSongsEndStartsItOver)
{
    TestSupport::CapturedOutput output("control-play-after-end");
    openSong(); // 8 s
    driver.advance(9.0);
    EXPECT_TRUE(screen->playbtn->isSelected()) << "the button still shows Pause";
    EXPECT_LT(output.listen([this] { driver.advance(0.5); }), 1e-4) << "silent after the end";

    ASSERT_TRUE(driver.tap("playbtn"));
    expectPlaying(false, *screen->playbtn);
    ASSERT_TRUE(driver.tap("playbtn"));
    expectPlaying(true, *screen->playbtn);
    EXPECT_GT(output.listen([this] { driver.advance(1.05); }), 0.1) << "heard again";
    ASSERT_EQ(screen->scheduledSinceStop.size(), 1u);
    EXPECT_EQ(screen->scheduledSinceStop[0].start, 0.0);
    EXPECT_EQ(screen->scheduledSinceStop[0].length, 8.0);
    EXPECT_NEAR(screen->musicSlider->value(), 1.0, 0.1) << "the time counts from 0";
    EXPECT_TRUE(screen->minLbl->text() == "00:00" || screen->minLbl->text() == "00:01") << screen->minLbl->text();

    // Before the end a pause and a play go on from where the song stood.
    ASSERT_TRUE(driver.tap("playbtn"));
    driver.advance(2.0);
    ASSERT_TRUE(driver.tap("playbtn"));
    driver.advance(1.0);
    EXPECT_NEAR(shown(), 2.05, 0.1);
    EXPECT_EQ(screen->scheduledSinceStop.size(), 1u);
}

// The time shown agrees with what is heard after a level: with no seek (the level's copy reached
// past the first), after a seek, and after the song had ended and time went by.
TEST_F(MusicControlVCTest, TheShownTimeIsWhatIsHeardAfterALevel)
{
    struct Run {
        const char* name;
        std::function<void()> steps;
        std::function<double()> heard; // where the song should stand at the end of the steps
    };
    double seekPoint = 0;
    const Run runs[] = {
        {"no seek, then a level past the first copy",
         [this] {
             driver.advance(1.8);
             screen->didSelectBoostLevel(300);
             driver.advance(7.5);
         },
         [] { return 1.3; }},
        {"a seek, then a level",
         [this, &seekPoint] {
             driver.advance(1.0);
             ASSERT_NO_FATAL_FAILURE(seekToMiddle());
             seekPoint = screen->seekOffset;
             driver.advance(1.0);
             screen->didSelectBoostLevel(300);
             driver.advance(1.0);
         },
         [&seekPoint] { return seekPoint + 2.0; }},
        {"the end, a wait, then a level",
         [this] {
             driver.advance(kPlaceSongSeconds + 15.0);
             screen->didSelectBoostLevel(300);
             driver.advance(2.0);
         },
         [] { return 2.0; }},
    };
    for (const auto& run : runs) {
        SCOPED_TRACE(run.name);
        {
            TestSupport::CapturedOutput output("control-shown-heard");
            open(placeSong(), true, std::string("Placed Song"));
            run.steps();
            const double heard = heardPlace(output, screen->playerNode->volume());
            EXPECT_NEAR(heard, run.heard(), 0.3) << "the song is heard where the steps put it";
            EXPECT_NEAR(shown(), heard, 0.5);
        }
        TearDown();
        SetUp();
    }
}

TEST_F(MusicControlVCTest, BackStopsTheTimerAndTheEngine)
{
    openSong();
    expectBackStopsPlayback("musicControl.back");
}

TEST_F(MusicControlVCTest, LevelButtonPresentsThePickerFullScreen)
{
    UI::Storyboard::define("Main").scene("VolumeBoostVC", [](UI::Storyboard&) { return std::make_shared<StubLevelPicker>(); });
    openSong();
    ASSERT_TRUE(driver.tap("speedBtn"));
    driver.advance(0.8);
    auto picker = std::dynamic_pointer_cast<StubLevelPicker>(nav->presentedViewController());
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->modalPresentationStyle(), UI::ModalPresentationStyle::FullScreen);
    EXPECT_TRUE(screen->playerNode->isPlaying()) << "the song keeps playing under the picker";
    EXPECT_TRUE(screen->timer->isValid());
}

TEST_F(MusicControlVCTest, SaveWritesTheBoostedCopyAndOpensThePlayer)
{
    openSong();
    screen->didSelectBoostLevel(250);
    driver.advance(3.0);
    screenshot("MusicControlVC.png", 3);
    ASSERT_TRUE(driver.tap("saveBtn"));
    driver.advance(0.5);
    auto wait = std::dynamic_pointer_cast<UI::AlertController>(nav->presentedViewController());
    ASSERT_NE(wait, nullptr);
    EXPECT_EQ(wait->message(), std::optional<std::string>("Please wait"));
    EXPECT_FALSE(screen->playbtn->isSelected());
    ASSERT_TRUE(finishExport(0.6));
    const std::string path = outputFolder() + "/boosted_Picked Song250%.m4a";
    ASSERT_TRUE(fs::exists(path));
    EXPECT_NEAR(rms(decode(path)) / rms(decode(screen->songUrl->path())), 2.5, 0.05);
    auto player = std::dynamic_pointer_cast<StubPlayerVC>(nav->topViewController());
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->songUrl->path(), path);
    EXPECT_EQ(nav->presentedViewController(), nullptr) << "the waiting alert is gone";
}

TEST_F(MusicControlVCTest, ImmediateSaveAfterLevelZeroIsNamedHundred)
{
    openSong();
    screen->didSelectBoostLevel(0);
    screen->saveBoostedAudio();
    driver.advance(0.3);
    ASSERT_TRUE(finishExport(0.6));
    EXPECT_TRUE(fs::exists(outputFolder() + "/boosted_Picked Song100%.m4a"));
}

TEST_F(MusicControlVCTest, TheLevelPickerHandsItsLevelBackWhileTheSongPlays)
{
    openSong();
    savedSliderHeight = 100;
    savedSliderProgress = 2.5;
    savedLastDragValue = 100;
    ASSERT_TRUE(driver.tap("speedBtn"));
    driver.advance(0.8);
    ASSERT_NE(std::dynamic_pointer_cast<VolumeBoostVC>(nav->presentedViewController()), nullptr);
    EXPECT_TRUE(screen->playerNode->isPlaying()) << "the song keeps playing under the picker";
    ASSERT_TRUE(driver.tap("boostAudioButton"));
    driver.advance(1.0);
    EXPECT_EQ(nav->presentedViewController(), nullptr);
    EXPECT_EQ(screen->audioBoostPercentage, 2.5f);
    EXPECT_EQ(screen->playerNode->volume(), 2.5f);
    EXPECT_TRUE(screen->playbtn->isSelected());
}

TEST_F(MusicControlVCTest, TheHeldInterstitialIsShownAfterASave)
{
    serveAds();
    openSong();
    driver.advance(0.5);
    ASSERT_NE(screen->interstitial, nullptr);
    screen->saveBoostedAudio();
    driver.advance(0.5);
    ASSERT_TRUE(finishExport(0.1));
    EXPECT_NE(std::dynamic_pointer_cast<Services::FullScreenAdViewController>(nav->presentedViewController()), nullptr);
    driver.advance(1.0);
    EXPECT_NE(std::dynamic_pointer_cast<StubPlayerVC>(nav->topViewController()), nullptr);
}

TEST_F(MusicControlVCTest, ReleasingTheScreenStopsTheTimerAndTheEngine)
{
    openSong();
    expectReleaseStopsPlayback();
}
