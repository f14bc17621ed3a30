/*
 * Tests RSQueuedAudioPlayerManager, which plays music library items through its own RSAudioPlayer,
 * answers the shared remote commands, fills the now-playing information and posts player
 * notifications. The fixture resets the shared command and now-playing centres around every test.
 * It records each notification the current manager sends, together with the main loop's time, and
 * copies the queue from the library as the song list does. Songs are 8 kHz mono tones, so node
 * frame positions divided by 8000 give seconds. The groups cover creation, playing and pausing,
 * remote commands, song ends and repeat modes, failures, and the desktop media controls.
 */
#include "AudioEngine/RSQueuedAudioPlayerManager.h"

#include <cstdlib>

#include "AudioEngine/BoomMusicValues.h"
#include "CapturedOutput.h"
#include "CustomAudioTestSupport.h"
#include "tests/Platform/Media/MprisTestSupport.h"

#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Media/MprisBridge.h"
#include "Platform/Media/MusicLibrary.h"
#include "Platform/Media/NowPlayingInfoCenter.h"
#include "Platform/Media/RemoteCommandCenter.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using CustomAudioTest::play;
using CustomAudioTest::toneFile;
using Media::MediaItemPtr;
using Media::RemoteCommandHandlerStatus;
using Media::RemoteCommandKind;
namespace Key = Media::NowPlayingProperty;

namespace {

// Short names for the two handler results that the command checks expect.
constexpr auto Success = RemoteCommandHandlerStatus::Success;
constexpr auto Failed = RemoteCommandHandlerStatus::CommandFailed;

// One recorded notification: its name, the main loop's time when it arrived, and its object.
struct Posted {
    std::string name;
    double time;
    std::any object;
};

// The persistent ID comes from the title, so distinct titles give distinct items; the asset URL
// and artwork are set only when given, which lets tests build items with no file at all.
MediaItemPtr makeItem(const std::string& title, std::optional<Foundation::URL> url, double duration,
                      std::shared_ptr<const Media::MediaItemArtwork> artwork = nullptr)
{
    Media::MediaItem::Properties properties{
        {Media::MediaItemProperty::title, title},
        {Media::MediaItemProperty::playbackDuration, duration},
        {Media::MediaItemProperty::persistentID, Media::persistentIDForRelativePath(title)},
    };
    if (url)
        properties[Media::MediaItemProperty::assetURL] = *url;
    if (artwork)
        properties[Media::MediaItemProperty::artwork] = artwork;
    return std::make_shared<const Media::MediaItem>(std::move(properties));
}

// Cheap fixture songs: 8 kHz mono WAV tones.
Foundation::URL song(const std::string& name, double seconds)
{
    // The fourth argument is the channel count; 8000 Hz is also the divisor tests use to turn
    // node().currentPosition frames into seconds.
    return toneFile(name, 8000, seconds, 1);
}

class RSQueuedAudioPlayerManagerTest : public CustomAudioTest::AudioCoreTest {
protected:
    void SetUp() override
    {
        AudioCoreTest::SetUp();
        // Resetting the shared command centre first drops any handlers a manager from an earlier
        // test may have left.
        commands.resetForTesting();
        nowPlaying.resetForTesting();
        observer = Foundation::NotificationCenter::defaultCenter().addObserver(
            "", nullptr, [this](const Foundation::Notification& n) {
                // Only notifications sent by the current manager are kept, so those from other
                // objects, or from a manager already reset, never reach posted.
                if (manager && n.sender == manager.get())
                    posted.push_back({n.name, loop.now(), n.object});
            });
    }

    void TearDown() override
    {
        // The observer goes first, so nothing posted while the manager is destroyed lands in the
        // vector; then the manager and the shared instance are dropped before the shared centres
        // are reset.
        Foundation::NotificationCenter::defaultCenter().removeObserver(observer);
        manager.reset();
        RSQueuedAudioPlayerManager::resetSharedForTesting();
        commands.resetForTesting();
        nowPlaying.resetForTesting();
        AudioCoreTest::TearDown();
    }

    // A manager whose queue holds `items`, filled the way the song list fills it: from the music
    // library's songs (library order is by title).
    void makeManager(const std::vector<MediaItemPtr>& items)
    {
        // The library gets the test's items first, since the queue below is read back from it in
        // the library's order.
        Media::MusicLibrary::shared().setItemsForTesting(items);
        manager = RSQueuedAudioPlayerManager::create();
        manager->audioPlayerQueue = Media::MusicLibrary::shared().items();
        // Both queue fields start equal, as they are after the song list fills them.
        manager->originalAudioPlayerQueue = manager->audioPlayerQueue;
    }

    // Ten two-second songs, "Song 00" ... "Song 09".
    void makeTenSongQueue()
    {
        std::vector<MediaItemPtr> items;
        for (int i = 0; i < 10; ++i) {
            // With i below 10 the titles run from Song 00 to Song 09, so library order by title
            // matches the row numbers.
            const std::string title = "Song 0" + std::to_string(i);
            // Each song has its own two-second file and a matching two-second duration in its
            // metadata.
            items.push_back(makeItem(title, song("song-" + std::to_string(i) + ".wav", 2.0), 2.0));
        }
        makeManager(items);
    }

    std::vector<Posted> postedNamed(const std::string& name) const
    {
        // Copies of the matching records, in the order they arrived.
        std::vector<Posted> result;
        for (const auto& p : posted) {
            if (p.name == name)
                result.push_back(p);
        }
        return result;
    }
    // One didReceiveCurrentSongToBePlayed notification is posted for each song that starts.
    std::size_t songsStarted() const { return postedNamed(PlayerNotification::didReceiveCurrentSongToBePlayed).size(); }

    CustomAudioNode& node() { return *manager->rsAudioPlayer->audioEngineManager->audioPlayerNode; }
    bool nodePlays() { return node().audioPlayerNode->isPlaying(); }
    float currentTime() { return manager->rsAudioPlayer->currentPlaybackTime(); }

    Media::NowPlayingInfo info()
    {
        auto value = nowPlaying.nowPlayingInfo();
        // A missing now-playing dictionary counts as a test failure, and an empty dictionary is
        // returned in its place.
        EXPECT_TRUE(value);
        return value.value_or(Media::NowPlayingInfo{});
    }
    std::optional<double> infoNumber(const std::string& key)
    {
        return Media::NowPlayingInfoCenter::number(info(), key);
    }

    // These members refer to process-wide singletons; SetUp and TearDown reset the first two.
    Media::RemoteCommandCenter& commands = Media::RemoteCommandCenter::shared();
    Media::NowPlayingInfoCenter& nowPlaying = Media::NowPlayingInfoCenter::defaultCenter();
    Foundation::MainLoop& loop = Foundation::MainLoop::instance();
    Foundation::NotificationCenter::ObserverToken observer;
    std::shared_ptr<RSQueuedAudioPlayerManager> manager;
    std::vector<Posted> posted;
};

// ---- Creation ----------------------------------------------------------------------------------

TEST_F(RSQueuedAudioPlayerManagerTest, StartsIdleWithItsOwnPlayerCommandsAndNowPlayingInformation)
{
    // An empty queue gives a manager with row 0, no song and no progress timer, yet
    // isCurrentlyPlaying starts out true.
    makeManager({});
    EXPECT_TRUE(manager->audioPlayerQueue.empty());
    EXPECT_EQ(manager->currentPlayingSongNoFromQueue, 0);
    EXPECT_FALSE(manager->currentPlayingSong);
    EXPECT_FALSE(manager->seekTimer);
    EXPECT_TRUE(manager->isCurrentlyPlaying);
    EXPECT_EQ(manager->repeatStage, RepeatMode::off);
    EXPECT_EQ(manager->shuffleMode, ShuffleMode::off);
    ASSERT_TRUE(manager->rsAudioPlayer);
    // The manager makes its own player rather than using the process-wide one.
    EXPECT_NE(manager->rsAudioPlayer, RSAudioPlayer::shared());

    // Creating the manager registers a handler for each of these seven commands.
    for (auto kind : {RemoteCommandKind::Play, RemoteCommandKind::Pause, RemoteCommandKind::NextTrack,
                      RemoteCommandKind::PreviousTrack, RemoteCommandKind::SeekBackward, RemoteCommandKind::SeekForward,
                      RemoteCommandKind::ChangePlaybackPosition})
        EXPECT_TRUE(commands.command(kind).hasTargets());

    auto now = info();
    // With no song the title falls back to No Title, duration and artwork are left out, and
    // elapsed time 0 and rate 1 are published.
    EXPECT_EQ(std::any_cast<std::string>(now.at(Key::title)), "No Title");
    EXPECT_FALSE(now.count(Key::playbackDuration));
    EXPECT_FALSE(now.count(Key::artwork));
    EXPECT_EQ(infoNumber(Key::elapsedPlaybackTime), 0.0);
    EXPECT_EQ(infoNumber(Key::playbackRate), 1.0);

    // Before anything was loaded: play fails, pause "succeeds" on the idle player.
    EXPECT_EQ(commands.send(RemoteCommandKind::Play), Failed);
    // The pause clears isCurrentlyPlaying even though nothing was ever loaded.
    EXPECT_EQ(commands.send(RemoteCommandKind::Pause), Success);
    EXPECT_FALSE(manager->isCurrentlyPlaying);

    // A destroyed queue leaves no handlers behind.
    manager.reset();
    EXPECT_FALSE(commands.playCommand().hasTargets());
}

TEST_F(RSQueuedAudioPlayerManagerTest, AppliesTheSavedEffectSettingsToItsNode)
{
    // Two sets of settings: all zero, and bass 4.5 with echo 3 and a half-second surround
    // interval.
    const struct {
        float bass;
        std::int64_t echo;
        double surround;
    } cases[] = {{0, 0, 0}, {4.5f, 3, 0.5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.surround);
        auto& defaults = Foundation::UserDefaults::standard();
        const auto& keys = BoomMusicValues::shared();
        // The defaults are written before makeManager, since the manager picks them up when it is
        // created; bass is stored as a double.
        defaults.set(keys.bassIdentifier, Foundation::PropertyValue(static_cast<double>(c.bass)));
        defaults.set(keys.boomEffectValue, Foundation::PropertyValue(c.echo));
        defaults.set(keys.surroundSound, Foundation::PropertyValue(c.surround));
        makeManager({});

        // Every one of the 13 low-pass bands gets the bass gain, while all 21 high-pass bands stay
        // at 0.
        for (int i = 0; i < 13; ++i)
            EXPECT_EQ(node().lowPassNode->band(i).gain(), c.bass) << i;
        for (int i = 0; i < 21; ++i)
            EXPECT_EQ(node().highPassNode->band(i).gain(), 0.0f) << i;
        // The echo value, stored as an integer, becomes the echo node's feedback as a float.
        EXPECT_EQ(node().audioEchoNode->feedback(), static_cast<float>(c.echo));

        auto& player = *manager->rsAudioPlayer;
        // A surround value of 0 means no running timer and the source left at the origin; any
        // other value is the timer's interval in seconds.
        if (c.surround == 0) {
            EXPECT_TRUE(!player.surroundSoundTimer || !player.surroundSoundTimer->isValid());
            EXPECT_EQ(node().audioPlayerNode->position(), (Audio::Point3D{0, 0, 0}));
        } else {
            ASSERT_TRUE(player.surroundSoundTimer);
            EXPECT_TRUE(player.surroundSoundTimer->isValid());
            EXPECT_DOUBLE_EQ(player.surroundSoundTimer->timeInterval(), c.surround);
            // One interval moves the source to (1, 1, 1) and the next moves it back to the origin.
            play(c.surround);
            EXPECT_EQ(node().audioPlayerNode->position(), (Audio::Point3D{1, 1, 1}));
            play(c.surround);
            EXPECT_EQ(node().audioPlayerNode->position(), (Audio::Point3D{0, 0, 0}));
        }
        // Dropping the manager and the handlers before the next case leaves only the next manager
        // registered.
        manager.reset();
        commands.resetForTesting();
    }
}

TEST_F(RSQueuedAudioPlayerManagerTest, SharedIsOneInstanceUntilTheTestResetDropsIt)
{
    // shared() hands out the same instance on every call until resetSharedForTesting drops it; the
    // next call then builds a new queue with a new player.
    auto first = RSQueuedAudioPlayerManager::shared();
    ASSERT_TRUE(first);
    EXPECT_EQ(RSQueuedAudioPlayerManager::shared(), first);
    RSQueuedAudioPlayerManager::resetSharedForTesting();
    auto second = RSQueuedAudioPlayerManager::shared();
    EXPECT_NE(second, first);
    EXPECT_NE(second->rsAudioPlayer, first->rsAudioPlayer);
}

// The shared queue, made before anything else asked for the remote commands or the output
// device, lets the process exit: the queue, the command centre and the output device all live
// for the whole process, so nothing is destroyed under the queue (when they were destroyed first
// this was a use after free and a hang on a destroyed mutex).
TEST(RSQueuedAudioPlayerManagerExit, MadeFirstTheSharedQueueStillLetsTheProcessExit)
{
    // The threadsafe style runs the death test in a freshly started copy of the test binary, so
    // the child makes the shared queue before anything else in it has touched the command centre
    // or the output device.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // In the child, a null queue ends at once with code 2; otherwise the local reference is
    // dropped and exit(0) runs the normal shutdown, which must end with code 0 rather than a crash
    // or a hang.
    EXPECT_EXIT(
        {
            auto queue = RSQueuedAudioPlayerManager::shared();
            if (!queue) std::_Exit(2);
            queue.reset();
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

// ---- Playing, resuming, pausing ----------------------------------------------------------------

TEST_F(RSQueuedAudioPlayerManagerTest, PlayingRowThreeResumesThenAnnouncesTheSongThenReportsProgress)
{
    makeTenSongQueue();
    manager->playSongAtIndex(3);

    EXPECT_EQ(manager->currentPlayingSongNoFromQueue, 3);
    EXPECT_EQ(manager->currentPlayingSong, manager->audioPlayerQueue[3]);
    EXPECT_TRUE(nodePlays());
    // The play posts exactly two notifications: isMusicToBePlayed with true, then the song itself.
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[0].name, PlayerNotification::isMusicToBePlayed);
    EXPECT_EQ(std::any_cast<bool>(posted[0].object), true);
    EXPECT_EQ(posted[1].name, PlayerNotification::didReceiveCurrentSongToBePlayed);
    EXPECT_EQ(std::any_cast<MediaItemPtr>(posted[1].object), manager->audioPlayerQueue[3]);
    EXPECT_EQ(*std::any_cast<MediaItemPtr>(posted[1].object)->title(), "Song 03");

    // 0.55 s gives five progress ticks, at 0.1, 0.2, 0.3, 0.4 and 0.5 s, so posted grows from 2 to
    // 7 entries.
    play(0.55);
    ASSERT_EQ(posted.size(), 7u);
    double previous = 0;
    for (std::size_t i = 2; i < posted.size(); ++i) {
        EXPECT_EQ(posted[i].name, PlayerNotification::progressOfCurrentPlayingSong);
        // For posted[2] the expected time is 0.1 × (2 − 1) = 0.1 s; for posted[6] it is 0.5 s.
        EXPECT_NEAR(posted[i].time, 0.1 * static_cast<double>(i - 1), 1e-9);
        // The object is the played fraction of the two-second song, so twice that fraction is the
        // seconds played.
        const double fraction = std::any_cast<double>(posted[i].object);
        EXPECT_NEAR(fraction * 2.0, posted[i].time, 0.03); // the time lags by up to one render block
        EXPECT_GT(fraction, previous);
        previous = fraction;
    }
}

TEST_F(RSQueuedAudioPlayerManagerTest, TwoResumesLeaveOneProgressTimer)
{
    makeTenSongQueue();
    manager->playSongAtIndex(0);
    const auto firstTimer = manager->seekTimer;
    // Each resume replaces the progress timer and invalidates the old one.
    manager->resumePlayback();
    manager->resumePlayback();
    EXPECT_FALSE(firstTimer->isValid());
    EXPECT_TRUE(manager->seekTimer->isValid());

    posted.clear();
    play(1.0);
    // One second gives ten ticks; a second live timer would have doubled that to twenty.
    EXPECT_EQ(postedNamed(PlayerNotification::progressOfCurrentPlayingSong).size(), 10u);
}

TEST_F(RSQueuedAudioPlayerManagerTest, PausingStopsTheTimerAndSaysSo)
{
    makeTenSongQueue();
    manager->playSongAtIndex(0);
    play(0.5);
    posted.clear();
    manager->pausePlayback();

    EXPECT_FALSE(manager->isCurrentlyPlaying);
    EXPECT_FALSE(nodePlays());
    ASSERT_TRUE(manager->seekTimer);
    // The pause keeps the timer object but invalidates it.
    EXPECT_FALSE(manager->seekTimer->isValid());
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].name, PlayerNotification::isMusicToBePlayed);
    EXPECT_EQ(std::any_cast<bool>(posted[0].object), false);
    play(1.0);
    EXPECT_EQ(posted.size(), 1u) << "no progress while paused";

    manager->resumePlayback();
    play(0.3);
    // 0.5 s before the pause plus 0.3 s after the resume is 0.8 s.
    EXPECT_NEAR(currentTime(), 0.8, 0.03) << "goes on from where it paused";
}

TEST_F(RSQueuedAudioPlayerManagerTest, NowPlayingShowsTheSongItsTimeAndTheRate)
{
    // A 64 × 32 picture, twice as wide as it is high.
    QImage cover(64, 32, QImage::Format_RGB32);
    cover.fill(Qt::green);
    makeManager({makeItem("Covered", song("covered.wav", 2.0), 2.0, Media::MediaItemArtwork::fromImage(cover))});
    manager->playSongAtIndex(0);
    play(0.5);

    auto now = info();
    EXPECT_EQ(std::any_cast<std::string>(now.at(Key::title)), "Covered");
    EXPECT_EQ(infoNumber(Key::playbackRate), 1.0);
    EXPECT_EQ(infoNumber(Key::playbackDuration), 2.0);
    // The elapsed time is stored as a double, not as some other number type.
    ASSERT_TRUE(std::any_cast<double>(&now.at(Key::elapsedPlaybackTime)));
    EXPECT_NEAR(*infoNumber(Key::elapsedPlaybackTime), 0.5, 0.03);
    auto artwork = std::any_cast<std::shared_ptr<const Media::NowPlayingArtwork>>(now.at(Key::artwork));
    ASSERT_TRUE(artwork);
    // Fitted into 150 × 150 with its 2:1 shape kept, 64 × 32 becomes 150 × 75.
    EXPECT_EQ(artwork->bounds(), QSize(150, 75)) << "the item's picture fitted into 150 x 150";
    // Asking for a larger size still yields the stored 150 × 75 image.
    const QImage any = artwork->image(QSize(600, 600));
    EXPECT_EQ(any.size(), QSize(150, 75));
    EXPECT_EQ(any.pixelColor(10, 10), QColor(Qt::green));

    manager->pausePlayback();
    EXPECT_EQ(infoNumber(Key::playbackRate), 0.0);
    // After the pause the elapsed time is still published as a double, next to rate 0.
    EXPECT_TRUE(std::any_cast<double>(&info().at(Key::elapsedPlaybackTime)));
    manager->resumePlayback();
    EXPECT_EQ(infoNumber(Key::playbackRate), 1.0);
}

// ---- Remote commands ---------------------------------------------------------------------------

TEST_F(RSQueuedAudioPlayerManagerTest, PauseThenPlayCommandResumesOnceASecondPlayFails)
{
    makeTenSongQueue();
    manager->playSongAtIndex(0);
    play(0.3);

    EXPECT_EQ(commands.send(RemoteCommandKind::Pause), Success);
    EXPECT_FALSE(manager->isCurrentlyPlaying);
    EXPECT_FALSE(nodePlays());
    // A second pause fails because the queue is already paused; the same holds for the second play
    // below.
    EXPECT_EQ(commands.send(RemoteCommandKind::Pause), Failed);

    EXPECT_EQ(commands.send(RemoteCommandKind::Play), Success);
    EXPECT_TRUE(manager->isCurrentlyPlaying);
    EXPECT_TRUE(nodePlays());
    EXPECT_EQ(commands.send(RemoteCommandKind::Play), Failed);
    play(0.3);
    // 0.3 s before the pause plus 0.3 s after the play is 0.6 s.
    EXPECT_NEAR(currentTime(), 0.6, 0.03);
}

// A play command with no song loaded fails, and the queue stays paused: with no song at all (a
// screen paused the queue before anything was played), or with a song whose file did not load.
TEST_F(RSQueuedAudioPlayerManagerTest, APlayCommandWithNoSongLoadedFailsAndStaysPaused)
{
    const auto missing = Foundation::URL::fileURL(TestSupport::temporaryRoot() + "/no-such-song.m4a");
    const struct {
        const char* name;
        std::optional<std::int64_t> row; // the row played before the pause, if any
    } cases[] = {{"no song", std::nullopt}, {"a missing file", 1}, {"no file", 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        makeManager({makeItem("A good", song("two.wav", 2.0), 2.0), makeItem("B missing file", missing, 60.0),
                     makeItem("C no file", std::nullopt, 60.0)});
        if (c.row) {
            manager->playSongAtIndex(0); // a song that did load before
            play(0.3);
            // Playing the bad row throws out of playSongAtIndex after the good song has run.
            EXPECT_THROW(manager->playSongAtIndex(*c.row), RSAudioEngineManagerException);
        }
        // The pause comes after any failed load, so the play command below finds the queue paused.
        manager->pausePlayback();
        posted.clear();

        EXPECT_EQ(commands.send(RemoteCommandKind::Play), Failed);
        EXPECT_FALSE(manager->isCurrentlyPlaying);
        EXPECT_FALSE(nodePlays());
        EXPECT_EQ(infoNumber(Key::playbackRate), 0.0);
        play(0.5);
        EXPECT_EQ(infoNumber(Key::playbackRate), 0.0);
        // Half a second after the failed play nothing has been posted and the rate is still 0.
        EXPECT_TRUE(posted.empty());

        // Each case gets a fresh manager and a clean set of handlers.
        manager.reset();
        commands.resetForTesting();
    }
}

TEST_F(RSQueuedAudioPlayerManagerTest, WhilePausedTheTransportCommandsFailAndChangeNothing)
{
    makeTenSongQueue();
    manager->playSongAtIndex(4);
    play(0.3);
    manager->pausePlayback();
    posted.clear();

    for (auto kind : {RemoteCommandKind::NextTrack, RemoteCommandKind::PreviousTrack, RemoteCommandKind::SeekForward,
                      RemoteCommandKind::SeekBackward}) {
        // Each transport command fails while the queue is paused.
        EXPECT_EQ(commands.send(kind), Failed) << static_cast<int>(kind);
    }
    // A position change also fails while paused.
    EXPECT_EQ(commands.sendChangePlaybackPosition(1.0), Failed);
    EXPECT_EQ(manager->currentPlayingSongNoFromQueue, 4);
    EXPECT_FALSE(nodePlays());
    EXPECT_TRUE(posted.empty());
    manager->resumePlayback();
    play(0.2);
    // 0.3 s played before the pause plus 0.2 s after the resume is 0.5 s, so none of the failed
    // commands moved the song.
    EXPECT_NEAR(currentTime(), 0.5, 0.03) << "the paused song did not move";
}

TEST_F(RSQueuedAudioPlayerManagerTest, NextAndPreviousMoveOneItem)
{
    makeTenSongQueue();
    manager->playSongAtIndex(3);
    posted.clear();
    // Row 3 goes to 4, then two previous commands take it to 2.
    EXPECT_EQ(commands.send(RemoteCommandKind::NextTrack), Success);
    EXPECT_EQ(manager->currentPlayingSongNoFromQueue, 4);
    EXPECT_EQ(commands.send(RemoteCommandKind::PreviousTrack), Success);
    EXPECT_EQ(commands.send(RemoteCommandKind::PreviousTrack), Success);
    EXPECT_EQ(manager->currentPlayingSongNoFromQueue, 2);
    // Three songs start, one per command, and the third is row 2.
    ASSERT_EQ(songsStarted(), 3u);
    EXPECT_EQ(std::any_cast<MediaItemPtr>(postedNamed(PlayerNotification::didReceiveCurrentSongToBePlayed)[2].object),
              manager->audioPlayerQueue[2]);
    // The progress timer is still live after the moves.
    EXPECT_TRUE(manager->seekTimer->isValid());
}

TEST_F(RSQueuedAudioPlayerManagerTest, NextAndPreviousAtTheEndsSucceedAndTheSongPlaysOn)
{
    const struct {
        std::int64_t row;
        RemoteCommandKind command;
    } cases[] = {{9, RemoteCommandKind::NextTrack}, {0, RemoteCommandKind::PreviousTrack}};
    // One manager serves both cases; playSongAtIndex starts each row afresh.
    makeTenSongQueue();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        manager->playSongAtIndex(c.row);
        play(0.3);
        posted.clear();

        EXPECT_EQ(commands.send(c.command), Success);
        // The command succeeds, but the row does not change and no new song starts.
        EXPECT_EQ(manager->currentPlayingSongNoFromQueue, c.row);
        EXPECT_TRUE(manager->seekTimer->isValid());
        EXPECT_TRUE(nodePlays());
        play(0.5);
        const auto progress = postedNamed(PlayerNotification::progressOfCurrentPlayingSong);
        // Half a second gives five progress ticks, and the last one shows 0.3 + 0.5 = 0.8 s into
        // the same song, so the song was not restarted.
        ASSERT_EQ(progress.size(), 5u);
        EXPECT_NEAR(std::any_cast<double>(progress.back().object) * 2.0, 0.8, 0.03);
        EXPECT_EQ(songsStarted(), 0u);
    }
}

TEST_F(RSQueuedAudioPlayerManagerTest, ChangePositionMovesPlaybackAndKeepsPlaying)
{
    // A 40-second song leaves room for jumps well inside it.
    makeManager({makeItem("Long", song("forty.wav", 40.0), 40.0)});
    manager->playSongAtIndex(0);
    play(1.0);

    EXPECT_EQ(commands.sendChangePlaybackPosition(30.0), Success);
    EXPECT_TRUE(nodePlays());
    play(0.5);
    // The jump to 30 s plus 0.5 s of playing gives 30.5 s.
    EXPECT_NEAR(currentTime(), 30.5, 0.03);
    EXPECT_TRUE(nodePlays());
    EXPECT_TRUE(manager->isCurrentlyPlaying);
    // The last progress fraction is 30.5 / 40 = 0.7625.
    EXPECT_NEAR(std::any_cast<double>(postedNamed(PlayerNotification::progressOfCurrentPlayingSong).back().object),
                30.5 / 40.0, 0.002);

    // An event without a position is not a change of position.
    EXPECT_EQ(commands.send(RemoteCommandKind::ChangePlaybackPosition), Failed);
}

TEST_F(RSQueuedAudioPlayerManagerTest, SeekCommandsStepFifteenSecondsFromNowWithinTheSong)
{
    makeManager({makeItem("Long", song("forty.wav", 40.0), 40.0)});
    manager->playSongAtIndex(0);
    play(2.0);
    // Each case jumps to from, plays 0.5 s, then steps 15 s from the song's own position: 20.5 +
    // 15 = 35.5, 20.5 − 15 = 5.5, 5.5 − 15 clamped to 0, and 30.5 + 15 = 45.5 clamped to the 40 s
    // end.
    const struct {
        double from;
        RemoteCommandKind command;
        double expected; // the song is 0.5 s past `from` when the command comes
    } cases[] = {
        {20.0, RemoteCommandKind::SeekForward, 35.5},
        {20.0, RemoteCommandKind::SeekBackward, 5.5},
        {5.0, RemoteCommandKind::SeekBackward, 0.0},
        {30.0, RemoteCommandKind::SeekForward, 40.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.from);
        // The jump's result is not checked here; only the step after it is.
        commands.sendChangePlaybackPosition(c.from);
        play(0.5); // the event's time stamp (the clock) is far from the song's position
        EXPECT_EQ(commands.send(c.command), Success);
        // The node's frame position divided by the 8000 Hz rate gives seconds.
        EXPECT_NEAR(static_cast<double>(node().currentPosition) / 8000.0, c.expected, 0.02);
    }
    EXPECT_FALSE(nodePlays()) << "a step past the end stops at the end";
}

// ---- The end of a song -------------------------------------------------------------------------

TEST_F(RSQueuedAudioPlayerManagerTest, EachSongEndAdvancesExactlyOnce)
{
    const struct {
        const char* name;
        double seconds;
        double seekTo; // 0: play from the start
    } cases[] = {{"three seconds", 3.0, 0.0}, {"three hundred seconds", 300.0, 296.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        makeManager({makeItem("A first", song("end-" + std::to_string(c.seconds) + ".wav", c.seconds), c.seconds),
                     makeItem("B second", song("next-three.wav", 3.0), 3.0),
                     makeItem("C third", song("next-three.wav", 3.0), 3.0)});
        manager->playSongAtIndex(0);
        if (c.seekTo > 0) {
            play(0.2);
            commands.sendChangePlaybackPosition(c.seekTo);
        }
        posted.clear();

        // From the start this is 3 + 1.5 = 4.5 s; after the seek it is 300 − 296 + 1.5 = 5.5 s.
        play(c.seconds - c.seekTo + 1.5); // past the end, the advance and a bit of the next song
        // Exactly one song starts, it is row 1, and it is playing.
        EXPECT_EQ(songsStarted(), 1u);
        EXPECT_EQ(manager->currentPlayingSongNoFromQueue, 1);
        EXPECT_TRUE(nodePlays());
        play(0.5);
        // Another half second must not bring a second advance.
        EXPECT_EQ(songsStarted(), 1u);
        EXPECT_EQ(manager->currentPlayingSongNoFromQueue, 1);

        manager.reset();
        commands.resetForTesting();
    }
}

TEST_F(RSQueuedAudioPlayerManagerTest, ShortSongsOfTheQueueFollowOneAnother)
{
    makeTenSongQueue();
    manager->playSongAtIndex(0);
    // 3 × 2.6 = 7.8 s takes the queue through three two-second songs and the wait before each
    // advance, into row 3.
    play(3 * 2.6);
    EXPECT_EQ(manager->currentPlayingSongNoFromQueue, 3);
    // Rows 0, 1, 2 and 3 each announce one start.
    EXPECT_EQ(songsStarted(), 4u);
}

// The last song plays to the end of its file (a long one too, whose last 0.1 % lasts longer than
// the half second before the advance), then the queue pauses on it with progress 0, and a play
// starts it over.
TEST_F(RSQueuedAudioPlayerManagerTest, WithRepeatOffTheLastSongPlaysToItsEndThenTheQueuePausesAtProgressZero)
{
    const struct {
        const char* name;
        double seconds;
        double seekTo; // 0: play from the start
    } cases[] = {{"two seconds", 2.0, 0.0}, {"a thousand seconds", 1000.0, 998.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        makeManager({makeItem("A first", song("two.wav", 2.0), 2.0),
                     makeItem("B last", song("last-" + std::to_string(c.seconds) + ".wav", c.seconds), c.seconds)});
        manager->playSongAtIndex(1);
        if (c.seekTo > 0) {
            play(0.2);
            commands.sendChangePlaybackPosition(c.seekTo);
        }
        posted.clear();
        // Both cases play 3 s: 2 − 0 + 1 and 1000 − 998 + 1.
        play(c.seconds - c.seekTo + 1.0); // past the end and the advance

        EXPECT_EQ(manager->currentPlayingSongNoFromQueue, 1);
        EXPECT_EQ(songsStarted(), 0u);
        EXPECT_FALSE(nodePlays());
        // stoppedAtEnd shows the node played the file through rather than being stopped early.
        EXPECT_TRUE(node().stoppedAtEnd) << "the song was played to the end of its file";
        EXPECT_FALSE(manager->isCurrentlyPlaying);
        EXPECT_FALSE(manager->seekTimer->isValid()) << "the tick stops";
        EXPECT_EQ(infoNumber(Key::playbackRate), 0.0);
        const auto progress = postedNamed(PlayerNotification::progressOfCurrentPlayingSong);
        ASSERT_FALSE(progress.empty());
        // The last progress sent reads 0, not the song's end.
        EXPECT_EQ(std::any_cast<double>(progress.back().object), 0.0);
        const auto states = postedNamed(PlayerNotification::isMusicToBePlayed);
        ASSERT_EQ(states.size(), 1u);
        EXPECT_EQ(std::any_cast<bool>(states[0].object), false);
        // The single pause notification comes after that last progress.
        EXPECT_GT(states[0].time, progress.back().time) << "the last progress comes before the pause";
        if (c.seekTo == 0) {
            EXPECT_EQ(currentTime(), 0.0f); // (after a seek the stopped node reads the sought time again)
        }

        // A play then starts the last song over, so it is 0.5 s in after half a second.
        EXPECT_EQ(commands.send(RemoteCommandKind::Play), Success);
        play(0.5);
        EXPECT_TRUE(nodePlays());
        EXPECT_NEAR(currentTime(), 0.5, 0.03) << "from the start";

        manager.reset();
        commands.resetForTesting();
    }
}

// The last song played again ends the queue again: paused, progress 0.
TEST_F(RSQueuedAudioPlayerManagerTest, TheLastSongPlayedAgainPausesTheQueueAgainAtItsEnd)
{
    makeTenSongQueue();
    // After 3 s the two-second last song has ended and the queue has paused itself.
    manager->playSongAtIndex(9);
    play(3.0);
    ASSERT_FALSE(manager->isCurrentlyPlaying);

    // The play restarts row 9; the records are cleared after it, so only what follows its end is
    // counted.
    EXPECT_EQ(commands.send(RemoteCommandKind::Play), Success);
    posted.clear();
    play(3.0);
    EXPECT_EQ(manager->currentPlayingSongNoFromQueue, 9);
    EXPECT_FALSE(nodePlays());
    EXPECT_FALSE(manager->isCurrentlyPlaying);
    EXPECT_FALSE(manager->seekTimer->isValid());
    EXPECT_EQ(infoNumber(Key::playbackRate), 0.0);
    const auto states = postedNamed(PlayerNotification::isMusicToBePlayed);
    // The second end again posts a single pause.
    ASSERT_EQ(states.size(), 1u);
    EXPECT_EQ(std::any_cast<bool>(states[0].object), false);
    // A play still succeeds after the second end.
    EXPECT_EQ(commands.send(RemoteCommandKind::Play), Success);
}

// After the last song ended, a pause and a play (from a screen or from the media controls) play
// that song again from its start, and it is heard.
TEST_F(RSQueuedAudioPlayerManagerTest, APlayAfterTheLastSongEndedPlaysItAgainFromItsStart)
{
    const struct {
        const char* name;
        bool fromTheMediaControls;
    } cases[] = {{"resume", false}, {"play command", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        makeTenSongQueue();
        manager->playSongAtIndex(9);
        play(3.0);
        ASSERT_FALSE(nodePlays());
        // This extra pause comes after the queue has already paused itself at the end.
        manager->pausePlayback();
        posted.clear();

        TestSupport::CapturedOutput output(std::string("queue-after-end-") + c.name);
        const double heard = output.listen([&] {
            if (c.fromTheMediaControls)
                EXPECT_EQ(commands.send(RemoteCommandKind::Play), Success);
            else
                manager->resumePlayback();
            play(1.0);
        });
        EXPECT_GT(heard, 0.05) << "the song is heard again";
        EXPECT_TRUE(nodePlays());
        const auto progress = postedNamed(PlayerNotification::progressOfCurrentPlayingSong);
        ASSERT_FALSE(progress.empty());
        // One second into the two-second song is a fraction near 0.5; the margin allows for tick
        // timing.
        EXPECT_NEAR(std::any_cast<double>(progress.back().object), 0.5, 0.06);
        EXPECT_EQ(manager->currentPlayingSongNoFromQueue, 9);

        manager.reset();
        commands.resetForTesting();
    }
}

TEST_F(RSQueuedAudioPlayerManagerTest, TheAdvanceFollowsTheRepeatMode)
{
    makeTenSongQueue();
    const struct {
        RepeatMode mode;
        std::int64_t from;
        std::int64_t to;
        std::size_t started;
    } cases[] = {
        {RepeatMode::off, 4, 5, 1},         {RepeatMode::off, 9, 9, 0},
        {RepeatMode::currentTrack, 4, 4, 1}, {RepeatMode::currentTrack, 9, 9, 1},
        {RepeatMode::entireQueue, 4, 5, 1}, {RepeatMode::entireQueue, 9, 0, 1},
    };
    for (const auto& c : cases) {
        // The trace value is the mode's number times 100 plus the starting row.
        SCOPED_TRACE(static_cast<int>(c.mode) * 100 + c.from);
        manager->repeatStage = c.mode;
        manager->playSongAtIndex(c.from);
        // Moving to 2.0 s puts the two-second song at its end before advanceAfterSongEnd is called
        // by hand.
        ASSERT_EQ(commands.sendChangePlaybackPosition(2.0), Success); // the song is at its end
        posted.clear();
        manager->advanceAfterSongEnd();
        EXPECT_EQ(manager->currentPlayingSongNoFromQueue, c.to);
        EXPECT_EQ(songsStarted(), c.started);
        if (c.started == 0) {
            // Nothing follows the last song: the queue pauses on it, and a play starts it over.
            EXPECT_FALSE(manager->isCurrentlyPlaying);
            EXPECT_FALSE(manager->seekTimer->isValid());
            EXPECT_FALSE(nodePlays());
            EXPECT_EQ(infoNumber(Key::playbackRate), 0.0);
            ASSERT_EQ(posted.size(), 1u);
            EXPECT_EQ(posted[0].name, PlayerNotification::isMusicToBePlayed);
            EXPECT_EQ(std::any_cast<bool>(posted[0].object), false);

            EXPECT_EQ(commands.send(RemoteCommandKind::Play), Success);
            EXPECT_TRUE(manager->isCurrentlyPlaying);
            EXPECT_EQ(infoNumber(Key::playbackRate), 1.0);
            play(0.5);
            EXPECT_TRUE(nodePlays());
            EXPECT_NEAR(currentTime(), 0.5, 0.03) << "the last song from its start";
            EXPECT_EQ(manager->currentPlayingSongNoFromQueue, c.from);
        } else {
            // When a song follows, the queue keeps playing with a live timer and rate 1.
            EXPECT_TRUE(manager->isCurrentlyPlaying);
            EXPECT_TRUE(nodePlays());
            EXPECT_TRUE(manager->seekTimer->isValid());
            EXPECT_EQ(infoNumber(Key::playbackRate), 1.0);
        }
    }
}

TEST_F(RSQueuedAudioPlayerManagerTest, AnItemWithoutADurationReportsZeroAndNeverAdvances)
{
    // A zero duration and a NaN duration both count as no duration.
    for (double duration : {0.0, std::numeric_limits<double>::quiet_NaN()}) {
        SCOPED_TRACE(duration);
        // The first item's file lasts one second, but its metadata says otherwise, so only the
        // reported duration decides the progress and the advance.
        makeManager({makeItem("A unknown", song("one.wav", 1.0), duration),
                     makeItem("B next", song("one.wav", 1.0), 1.0)});
        manager->playSongAtIndex(0);
        posted.clear();
        play(2.5);
        EXPECT_EQ(manager->currentPlayingSongNoFromQueue, 0);
        EXPECT_EQ(songsStarted(), 0u);
        const auto progress = postedNamed(PlayerNotification::progressOfCurrentPlayingSong);
        // 2.5 s at one tick per 0.1 s gives 25 progress posts, each 0, and the queue stays on row
        // 0 even after the file has ended.
        ASSERT_EQ(progress.size(), 25u);
        for (const auto& p : progress)
            EXPECT_EQ(std::any_cast<double>(p.object), 0.0);
        manager.reset();
        commands.resetForTesting();
    }
}

// ---- Failures ----------------------------------------------------------------------------------

TEST_F(RSQueuedAudioPlayerManagerTest, OutOfRangeRowsDoNothing)
{
    makeTenSongQueue();
    manager->playSongAtIndex(2);
    posted.clear();
    // -1 is below the queue, and 10 and 1000 are past its last row, 9.
    for (std::int64_t row : {-1, 10, 1000}) {
        // Out-of-range rows return quietly, without changing the song or posting anything.
        EXPECT_NO_THROW(manager->playSongAtIndex(row));
        EXPECT_EQ(manager->currentPlayingSongNoFromQueue, 2);
        EXPECT_EQ(manager->currentPlayingSong, manager->audioPlayerQueue[2]);
    }
    EXPECT_TRUE(posted.empty());
}

TEST_F(RSQueuedAudioPlayerManagerTest, AFailedLoadLeavesNothingPlayingAndSaysSoOnlyInNowPlaying)
{
    const auto missing = Foundation::URL::fileURL(TestSupport::temporaryRoot() + "/no-such-song.m4a");
    const struct {
        const char* title;
        std::optional<Foundation::URL> url;
    } cases[] = {{"B missing file", missing}, {"C no file", std::nullopt}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        makeManager({makeItem("A good", song("two.wav", 2.0), 2.0), makeItem(c.title, c.url, 60.0)});
        manager->playSongAtIndex(0);
        play(0.3);
        posted.clear();

        try {
            manager->playSongAtIndex(1);
            ADD_FAILURE() << "no error";
        } catch (const RSAudioEngineManagerException& e) {
            EXPECT_EQ(e.error(), RSAudioEngineManagerError::invalidAssetFile);
        }
        // The failed row still becomes the current row and song.
        EXPECT_EQ(manager->currentPlayingSongNoFromQueue, 1);
        EXPECT_EQ(manager->currentPlayingSong, manager->audioPlayerQueue[1]);
        EXPECT_FALSE(manager->isCurrentlyPlaying);
        EXPECT_FALSE(nodePlays());
        // Now playing shows the failed item's title and its 60-second duration from metadata, with
        // rate 0.
        EXPECT_EQ(std::any_cast<std::string>(info().at(Key::title)), c.title);
        EXPECT_EQ(infoNumber(Key::playbackRate), 0.0);
        EXPECT_EQ(infoNumber(Key::playbackDuration), 60.0);
        // No notification is posted for the failure, not even a pause.
        EXPECT_TRUE(posted.empty());

        play(1.0);
        EXPECT_TRUE(posted.empty()) << "no progress and no advance";
        // Next fails, as it does while the queue is paused.
        EXPECT_EQ(commands.send(RemoteCommandKind::NextTrack), Failed);

        manager.reset();
        commands.resetForTesting();
    }
}

// ---- The desktop's media controls --------------------------------------------------------------

namespace {

// The bridge published on a private session bus of the test, with a client connection to it; the
// bridge stops with it.
struct BridgeOnPrivateBus {
    MprisTest::PrivateSessionBus bus;
    bool started = !bus.address().empty() && Media::MprisBridge::shared().start(bus.address());
    QDBusConnection client = bus.client();
    std::string busName = Media::MprisBridge::shared().busName();

    // The shared bridge stops in the destructor body, which runs before the private bus member is
    // destroyed.
    ~BridgeOnPrivateBus() { Media::MprisBridge::shared().stop(); }
    // Both the bridge start and the client connection must have worked.
    bool ready() { return started && client.isConnected(); }
};

} // namespace

TEST_F(RSQueuedAudioPlayerManagerTest, APauseFromTheBusPausesTheQueueAndTheBusShowsTheTitle)
{
    BridgeOnPrivateBus session;
    ASSERT_TRUE(session.ready());
    QDBusConnection& client = session.client;
    const std::string& busName = session.busName;

    makeTenSongQueue();
    manager->playSongAtIndex(5);
    play(0.5);
    const QVariantMap metadata =
        MprisTest::mapOf(MprisTest::getProperty(client, busName, "org.mpris.MediaPlayer2.Player", "Metadata"));
    EXPECT_EQ(metadata.value("xesam:title").toString(), "Song 05");
    // mpris:length is in microseconds, so 2 s is 2,000,000.
    EXPECT_EQ(metadata.value("mpris:length").toLongLong(), 2'000'000);
    EXPECT_EQ(MprisTest::getProperty(client, busName, "org.mpris.MediaPlayer2.Player", "PlaybackStatus").toString(),
              "Playing");

    posted.clear();
    MprisTest::callPlayer(client, busName, "Pause");
    // The bus call arrives through the main loop, so the loop runs until the queue reports the
    // pause.
    ASSERT_TRUE(loop.runUntil([&] { return !manager->isCurrentlyPlaying; }));
    EXPECT_FALSE(nodePlays());
    // The pause posts one isMusicToBePlayed notification, carrying false.
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(std::any_cast<bool>(posted[0].object), false);
    EXPECT_EQ(MprisTest::getProperty(client, busName, "org.mpris.MediaPlayer2.Player", "PlaybackStatus").toString(),
              "Paused");

}

// playerctl position 5+, 4-, ...: the song moves by that amount from where it is.
TEST_F(RSQueuedAudioPlayerManagerTest, ARelativeSeekFromTheBusMovesTheSongByItsOffset)
{
    BridgeOnPrivateBus session;
    ASSERT_TRUE(session.ready());
    QDBusConnection& client = session.client;
    const std::string& busName = session.busName;

    makeManager({makeItem("Long", song("forty.wav", 40.0), 40.0)});
    manager->playSongAtIndex(0);
    play(10.0);
    // The offsets are in microseconds: +5, +1, −1, −4 and −60 s.
    for (qlonglong offset : {5'000'000LL, 1'000'000LL, -1'000'000LL, -4'000'000LL, -60'000'000LL}) {
        SCOPED_TRACE(offset);
        // The position is read from the bus before each seek, in microseconds.
        const qlonglong position =
            MprisTest::getProperty(client, busName, "org.mpris.MediaPlayer2.Player", "Position").toLongLong();
        EXPECT_GT(position, 0);
        MprisTest::callPlayer(client, busName, "Seek", {QVariant::fromValue(offset)});
        loop.runUntilIdle();
        // From 10 s, +5 gives 15 s. After 0.5 s, +1 gives 16.5 s, then −1 gives 16 s and −4 gives
        // 12.5 s. The −60 s step is clamped to 0.
        const double expected = std::max(0.0, static_cast<double>(position + offset) / 1e6);
        EXPECT_NEAR(static_cast<double>(node().currentPosition) / 8000.0, expected, 0.01);
        // Seeking does not stop playback.
        EXPECT_TRUE(nodePlays());
        play(0.5); // the tick publishes the new position
    }
    // No seek changed the row.
    EXPECT_EQ(manager->currentPlayingSongNoFromQueue, 0);

}

// At the end of the queue the desktop's controls say Paused, and their Play plays the last song
// again from its start.
TEST_F(RSQueuedAudioPlayerManagerTest, AtTheEndOfTheQueueTheBusSaysPausedAndPlayStartsTheLastSongAgain)
{
    BridgeOnPrivateBus session;
    ASSERT_TRUE(session.ready());
    QDBusConnection& client = session.client;
    const std::string& busName = session.busName;
    // Reads the player's PlaybackStatus over the bus.
    auto status = [&] {
        return MprisTest::getProperty(client, busName, "org.mpris.MediaPlayer2.Player", "PlaybackStatus").toString();
    };

    makeTenSongQueue();
    manager->playSongAtIndex(9);
    play(0.5);
    EXPECT_EQ(status(), "Playing");
    // 0.5 + 2.5 = 3 s passes the end of the two-second last song.
    play(2.5);
    EXPECT_FALSE(nodePlays());
    EXPECT_EQ(status(), "Paused");

    MprisTest::callPlayer(client, busName, "Play");
    // The Play call arrives through the main loop; running it until isCurrentlyPlaying turns true
    // shows the queue took it.
    ASSERT_TRUE(loop.runUntil([&] { return manager->isCurrentlyPlaying; }));
    EXPECT_EQ(status(), "Playing");
    play(0.5);
    EXPECT_TRUE(nodePlays());
    // Half a second from the start, on the same row 9.
    EXPECT_NEAR(currentTime(), 0.5, 0.03);
    EXPECT_EQ(manager->currentPlayingSongNoFromQueue, 9);

}

} // namespace
