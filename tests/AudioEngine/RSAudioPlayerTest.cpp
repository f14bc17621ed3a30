/*
 * Tests RSAudioPlayer on the AudioCoreTest fixture. In that fixture, toneFile writes WAV tones,
 * and play(seconds) moves playback on by that many seconds, as the time checks show. Each test
 * gets a fresh player from SetUp. It reaches through the player's engine manager to the custom
 * node and the engine, to check state the player does not report itself. The cases cover creation
 * and the shared instance, loading, playing and the reported time, pausing and route changes, what
 * a play does after the file's end, load and engine-start failures, the surround timer, and stereo
 * levels captured from the output device.
 */
#include "AudioEngine/RSAudioPlayer.h"

#include "CapturedOutput.h"
#include "CustomAudioTestSupport.h"

#include "Platform/Audio/AudioSession.h"
#include "Platform/Audio/OutputDevice.h"
#include "Platform/Foundation/Timer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>

using CustomAudioTest::play;
using CustomAudioTest::toneFile;

namespace {

// Gives every test its own player, so state left by one test never reaches the next; the
// process-wide instance is only looked at in the test written for it.
class RSAudioPlayerTest : public CustomAudioTest::AudioCoreTest {
protected:
    void SetUp() override
    {
        AudioCoreTest::SetUp();
        player = std::make_shared<RSAudioPlayer>();
    }

    // Both accessors dereference the manager's members without checks, so they need player to be
    // set.
    CustomAudioNode& node() { return *player->audioEngineManager->audioPlayerNode; }
    Audio::Engine& engine() { return *player->audioEngineManager->audioEngineObj->audioEngine; }

    std::shared_ptr<RSAudioPlayer> player;
};

TEST_F(RSAudioPlayerTest, StartsWithItsOwnManagerAndNothingLoaded)
{
    EXPECT_FALSE(player->audioAssetURL);
    ASSERT_TRUE(player->audioEngineManager);
    EXPECT_FALSE(player->surroundSoundTimer);
    EXPECT_EQ(player->surroundSoundStartingAngle, 0.0f);
    // A second player built next to the fixture's one must get an engine of its own, which shows
    // that engines are not shared between players.
    auto other = std::make_shared<RSAudioPlayer>();
    EXPECT_NE(other->audioEngineManager->audioEngineObj->audioEngine,
              player->audioEngineManager->audioEngineObj->audioEngine);
}

TEST_F(RSAudioPlayerTest, SharedIsOneProcessWideInstance)
{
    const auto& shared = RSAudioPlayer::shared();
    ASSERT_TRUE(shared);
    // Two calls must return the same object, and it must differ from the fixture's player, which
    // SetUp builds with make_shared rather than through shared().
    EXPECT_EQ(shared.get(), RSAudioPlayer::shared().get());
    EXPECT_NE(shared.get(), player.get());
    ASSERT_TRUE(shared->audioEngineManager);
    EXPECT_TRUE(shared->audioEngineManager->audioPlayerNode);
}

TEST_F(RSAudioPlayerTest, LoadsPlaysAndReportsTheTimeInSeconds)
{
    // At 48000 Hz, 1.5 s is 72000 frames, so a reading near 1.5 shows the time is turned into
    // seconds with the file's own rate.
    const auto url = toneFile("three-seconds-48000.wav", 48000, 3.0);
    player->loadAudio(url);
    EXPECT_EQ(player->audioAssetURL, url);
    EXPECT_EQ(node().audioFileURL, url);
    // Loading hands the URL to the node but leaves it stopped until playAudio.
    EXPECT_FALSE(node().audioPlayerNode->isPlaying());

    player->playAudio();
    EXPECT_TRUE(node().audioPlayerNode->isPlaying());
    play(1.5);
    EXPECT_NEAR(player->currentPlaybackTime(), 1.5, 0.02);

    // The time query finds the end of the file: the player stops and reads 0.
    play(2.0);
    // 1.5 s plus 2.0 s is 3.5 s on a 3 s file, so the query lands past the end and reads exactly
    // zero.
    EXPECT_EQ(player->currentPlaybackTime(), 0.0f);
    EXPECT_FALSE(node().audioPlayerNode->isPlaying());
}

TEST_F(RSAudioPlayerTest, WhilePausedTheTimeStandsWhereThePauseLeftIt)
{
    player->loadAudio(toneFile("five-seconds.wav", 44100, 5.0));
    player->playAudio();
    play(2.0);
    // The pause goes straight to the inner node, past the player, so the time must come from where
    // the node stopped rather than from any state the player keeps.
    node().audioPlayerNode->pause();
    play(1.0);
    EXPECT_NEAR(player->currentPlaybackTime(), 2.0, 0.02);
    play(1.0);
    EXPECT_NEAR(player->currentPlaybackTime(), 2.0, 0.02);

    // A route change while paused keeps that place, and playing goes on from it.
    changeRoute({port(Audio::PortType::Headphones)}, Audio::RouteChangeReason::NewDeviceAvailable);
    // The route change does not restart the paused node.
    EXPECT_FALSE(node().audioPlayerNode->isPlaying());
    EXPECT_NEAR(player->currentPlaybackTime(), 2.0, 0.02);
    player->playAudio();
    play(0.5);
    // The 2.0 s where the pause left it plus 0.5 s of playing gives 2.5 s.
    EXPECT_NEAR(player->currentPlaybackTime(), 2.5, 0.02);
}

// Once the node has stopped itself at the end of the file, a play starts the file over and is
// heard; a seek or a load since then decides where playing goes on instead.
TEST_F(RSAudioPlayerTest, APlayAfterTheEndIsHeardFromWhereTheLastLoadOrSeekLeftIt)
{
    const auto song = toneFile("one-second.wav", 44100, 1.0);
    const auto other = toneFile("two-seconds.wav", 44100, 2.0);
    // One player runs every case in turn; only the step between the end and the play differs.
    const struct {
        const char* name;
        std::function<void()> afterTheEnd; // what happens between the end and the play
        float expectedTime;                // where the song stands 0.5 s after the play
    } cases[] = {
        {"nothing", [] {}, 0.5f},
        {"a pause", [this] { node().audioPlayerNode->pause(); }, 0.5f},
        {"a seek, then a pause",
         [this] {
             // 0.25 s sought plus 0.1 s played is 0.35 s at the pause, and 0.5 s more after the
             // play gives the expected 0.85.
             node().seek(0.25f);
             play(0.1);
             node().audioPlayerNode->pause();
         },
         0.85f},
        {"a load of another song", [this, &other] { player->loadAudio(other); }, 0.5f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Loading the song again at the top of each case clears whatever the previous case left.
        player->loadAudio(song);
        player->playAudio();
        // 1.2 s runs past the end of the one-second song.
        play(1.2);
        ASSERT_EQ(player->currentPlaybackTime(), 0.0f);
        ASSERT_FALSE(node().audioPlayerNode->isPlaying()) << "the node stops itself at the end";
        play(0.5);
        EXPECT_EQ(player->currentPlaybackTime(), 0.0f); // as the progress ticks keep asking
        c.afterTheEnd();

        TestSupport::CapturedOutput output(std::string("play-after-end-") + c.name);
        // listen runs the lambda while the output is captured and returns a level of what was
        // played; a level above 0.05 means the play was audible, not just reported as playing.
        const double heard = output.listen([this] {
            player->playAudio();
            play(0.5);
        });
        EXPECT_GT(heard, 0.05) << "the play is heard";
        EXPECT_TRUE(node().audioPlayerNode->isPlaying());
        EXPECT_NEAR(player->currentPlaybackTime(), c.expectedTime, 0.03);
    }
}

TEST_F(RSAudioPlayerTest, ALoadFailureIsInvalidAssetFileAndKeepsTheURL)
{
    const auto good = toneFile("one-second.wav", 44100, 1.0);
    player->loadAudio(good);
    const auto missing = Foundation::URL::fileURL(TestSupport::temporaryRoot() + "/no-such-song.m4a");
    try {
        // The path is never created, so this load has to throw.
        player->loadAudio(missing);
        ADD_FAILURE() << "loaded a missing file";
    } catch (const RSAudioEngineManagerException& e) {
        EXPECT_EQ(e.error(), RSAudioEngineManagerError::invalidAssetFile);
    }
    // The player keeps the URL it was asked for even though the load failed, while the node still
    // holds the earlier file.
    EXPECT_EQ(player->audioAssetURL, missing);
    EXPECT_EQ(node().audioFileURL, good);
    // The node's length is still the earlier file's: 44100 frames, one second at 44100 Hz.
    EXPECT_EQ(node().audioLengthSamples, 44100);
}

TEST_F(RSAudioPlayerTest, AnEngineThatCannotStartIsAlsoInvalidAssetFile)
{
    // Stopping the engine first means the next start attempt meets the injected failure, which the
    // load reports as the same invalidAssetFile error as a missing file.
    engine().stop();
    Audio::Engine::setStartFailureForTesting(
        Foundation::Error(Audio::Engine::errorDomain, Audio::Engine::CannotStart, "No output."));
    const auto url = toneFile("one-second.wav", 44100, 1.0);
    try {
        player->loadAudio(url);
        ADD_FAILURE() << "loaded without an engine";
    } catch (const RSAudioEngineManagerException& e) {
        EXPECT_EQ(e.error(), RSAudioEngineManagerError::invalidAssetFile);
    }
    EXPECT_EQ(player->audioAssetURL, url);
    // Without a running engine there is no time to report.
    EXPECT_EQ(player->currentPlaybackTime(), 0.0f);
}

TEST_F(RSAudioPlayerTest, BeforeAnyLoadPlayDoesNothingAndTheTimeIsZero)
{
    // With nothing loaded the play leaves the node idle, yet the engine is already running.
    player->playAudio();
    EXPECT_FALSE(node().audioPlayerNode->isPlaying());
    EXPECT_TRUE(engine().isRunning());
    EXPECT_EQ(player->currentPlaybackTime(), 0.0f);
    play(0.5);
    EXPECT_EQ(player->currentPlaybackTime(), 0.0f);
}

TEST_F(RSAudioPlayerTest, TheSurroundTimerAlternatesTheSourceBetweenOneAndTheOrigin)
{
    // A repeating half-second timer calls the player's handler with the player as target; each
    // tick swaps the source between (1, 1, 1) and the origin.
    player->surroundSoundTimer =
        Foundation::Timer::scheduled(0.5, true, player, &RSAudioPlayer::handleSurroundSoundTimer);
    const Audio::Point3D expected[] = {{1, 1, 1}, {0, 0, 0}, {1, 1, 1}, {0, 0, 0}};
    for (const auto& position : expected) {
        // Clearing the log before each half second means a count of one covers just this tick's
        // message.
        log.clear();
        play(0.5);
        EXPECT_EQ(node().audioPlayerNode->position(), position);
        // The logged coordinates are the position's components cut to integers.
        EXPECT_EQ(log.count("Setting Sound Source Position To (" + std::to_string(int(position.x)) + ", " +
                            std::to_string(int(position.y)) + ", " + std::to_string(int(position.z)) + ")"),
                  1u);
    }
    // The timer only holds the player weakly.
    std::weak_ptr<RSAudioPlayer> weak = player;
    const auto timer = player->surroundSoundTimer;
    // Dropping the fixture's last strong reference must destroy the player, and its destruction
    // leaves the timer invalid.
    player.reset();
    EXPECT_TRUE(weak.expired());
    EXPECT_FALSE(timer->isValid());
}

// ---- Heard through the output ---------------------------------------------------------------------

struct ChannelLevels {
    double left = 0;
    double right = 0;
};

// Plays a one-second tone placed at `position` into a capture file and measures each channel's
// RMS level over the second half of it.
ChannelLevels levelsAt(std::int64_t x, std::int64_t y, std::int64_t z, const std::string& name)
{
    // Each name gets its own capture file under the temporary root.
    const std::string path = TestSupport::temporaryRoot() + "/" + name + ".wav";
    auto& output = Audio::OutputDevice::shared();
    // The capture: prefix sends the shared output device's audio into the WAV file at path.
    output.setKindForTesting("capture:" + path);
    {
        // The player lives in this block so that it is destroyed before the capture file is closed
        // and read.
        auto player = std::make_shared<RSAudioPlayer>();
        player->loadAudio(toneFile("short-song.wav", 44100, 1.0, 2, 660.0));
        player->audioEngineManager->audioPlayerNode->setSoundSourcePosition(x, y, z);
        player->playAudio();
        play(1.0);
    }
    output.setKindForTesting("null"); // closes the capture file

    auto file = Audio::AudioFile::openForReading(Foundation::URL::fileURL(path));
    Audio::PCMBuffer buffer(file->processingFormat(), file->length());
    file->read(buffer);
    EXPECT_EQ(buffer.channelCount(), 2);
    // The capture must hold at least 43659 frames, which is one second at 44100 Hz less one
    // percent.
    EXPECT_GE(buffer.frameLength(), 44100 - 441);
    ChannelLevels levels;
    // Only frames from the middle on are measured: for 44100 frames that is frames 22050 to 44099,
    // so n is 22050.
    const Audio::FrameCount from = buffer.frameLength() / 2;
    for (Audio::FrameCount i = from; i < buffer.frameLength(); ++i) {
        // Squares are summed in double before the mean and the square root below.
        levels.left += double(buffer.channelData(0)[i]) * buffer.channelData(0)[i];
        levels.right += double(buffer.channelData(1)[i]) * buffer.channelData(1)[i];
    }
    const double n = double(buffer.frameLength() - from);
    levels.left = std::sqrt(levels.left / n);
    levels.right = std::sqrt(levels.right / n);
    return levels;
}

TEST_F(RSAudioPlayerTest, ASourceOnTheRightIsLouderRightAndAFarSourceIsNearlySilent)
{
    // A source at x = 5 must be audible on the right and at least half again as loud there as on
    // the left.
    const ChannelLevels right = levelsAt(5, 0, 0, "source-right");
    EXPECT_GT(right.right, 0.01);
    EXPECT_GT(right.right, 1.5 * right.left) << right.left << " / " << right.right;

    // At (-500, -500, -500), both channels must stay below one percent of the near source's right
    // level.
    const ChannelLevels far = levelsAt(-500, -500, -500, "source-far");
    EXPECT_LT(far.left, right.right / 100) << far.left;
    EXPECT_LT(far.right, right.right / 100) << far.right;
}

} // namespace
