/*
 * Tests the player node's scheduling, transport and timing. Most tests use PlayerRig, a player
 * connected to the main mixer of an already-started, manually rendered engine. They schedule files
 * or segments, call play, pause or stop between render calls, and compare rendered samples or the
 * player's time with exact values. Completion handlers are delivered on the main loop, so tests
 * run it after rendering before checking them. Two tests use a real-time Engine on a "null" output
 * device driven by the virtual test clock, and two compare the inline and reader-thread decoding
 * paths.
 */
#include "EngineTestSupport.h"

#include "Platform/Audio/OutputDevice.h"
#include "Platform/Audio/PlayerNode.h"

#include "Platform/Foundation/MainLoop.h"

#include <atomic>
#include <cstdlib>
#include <thread>

using namespace Audio;
using namespace EngineTests;

namespace {

// The engine is started in the constructor, so tests only schedule, play and render.
struct PlayerRig {
    std::unique_ptr<Engine> engine = manualEngine();
    std::shared_ptr<PlayerNode> player = std::make_shared<PlayerNode>();

    // The optional format is passed to connect; with none given, the engine chooses the connection
    // format.
    explicit PlayerRig(std::optional<AudioFormat> format = std::nullopt)
    {
        engine->attach(player);
        engine->connect(player, engine->mainMixerNode(), format);
        engine->start();
    }
};

std::shared_ptr<AudioFile> stereoRamp(const std::string& name, int frames)
{
    // The two channels come from different ramps, so swapped or shifted channels show up in
    // comparisons.
    return makeFile(name, {ramp(frames, 0), ramp(frames, 1)});
}

// Runs the main loop until it has nothing left to do, which is where completion handlers run.
void runMainLoop() { Foundation::MainLoop::instance().runUntilIdle(); }

} // namespace

TEST(NodePlayer, PlaysScheduledFilesOneAfterAnotherSampleExact)
{
    PlayerRig rig;
    auto a = stereoRamp("a.wav", 3000);
    auto b = makeFile("b.wav", {std::vector<float>(2000, 0.25f), std::vector<float>(2000, -0.25f)});
    rig.player->scheduleFile(a);
    rig.player->scheduleFile(b);
    rig.player->play();
    // 441-frame blocks do not divide 3000, so the switch from a to b happens in the middle of a
    // block.
    const auto out = renderInBlocks(*rig.engine, 6000, 441);
    for (int n = 0; n < 3000; ++n) {
        ASSERT_EQ(out[0][static_cast<std::size_t>(n)], ramp(3000, 0)[static_cast<std::size_t>(n)]) << n;
        ASSERT_EQ(out[1][static_cast<std::size_t>(n)], ramp(3000, 1)[static_cast<std::size_t>(n)]) << n;
    }
    for (int n = 3000; n < 5000; ++n) {
        ASSERT_EQ(out[0][static_cast<std::size_t>(n)], 0.25f) << n;
        ASSERT_EQ(out[1][static_cast<std::size_t>(n)], -0.25f) << n;
    }
    // Once both files have played (3000 + 2000 frames), the player outputs silence.
    for (int n = 5000; n < 6000; ++n)
        ASSERT_EQ(out[0][static_cast<std::size_t>(n)], 0.0f) << n;
}

TEST(NodePlayer, SegmentsStartAndEndAtTheirFrames)
{
    PlayerRig rig;
    auto file = stereoRamp("ramp.wav", 10000);
    const struct {
        FramePosition start;
        FrameCount count;
    } segments[] = {{1234, 500}, {0, 3}, {9990, 100 /* clamped to 10 */}, {5000, 0}, {-20, 2 /* from 0 */}};
    for (const auto& s : segments)
        rig.player->scheduleSegment(file, s.start, s.count);
    rig.player->play();
    const auto out = render(*rig.engine, 600);
    const auto source = ramp(10000, 0);
    std::vector<float> expected;
    // The expected output is the segments in the order they were scheduled: 500 + 3 + 10 + 0 + 2 =
    // 515 frames.
    for (int n = 1234; n < 1734; ++n)
        expected.push_back(source[static_cast<std::size_t>(n)]);
    for (int n = 0; n < 3; ++n)
        expected.push_back(source[static_cast<std::size_t>(n)]);
    for (int n = 9990; n < 10000; ++n)
        expected.push_back(source[static_cast<std::size_t>(n)]);
    for (int n = 0; n < 2; ++n)
        expected.push_back(source[static_cast<std::size_t>(n)]);
    // The remaining 85 of the 600 frames are silence.
    expected.resize(600, 0.0f);
    EXPECT_EQ(out[0], expected);
}

TEST(NodePlayer, SchedulingLeavesTheFilesPositionAlone)
{
    PlayerRig rig;
    auto file = stereoRamp("ramp.wav", 5000);
    file->setFramePosition(123);
    rig.player->scheduleFile(file);
    rig.player->scheduleSegment(file, 4000, 100);
    rig.player->play();
    const auto out = render(*rig.engine, 1000);
    // The player reads from the frames it was given, not from the file's own read position.
    EXPECT_EQ(out[0][0], ramp(5000)[0]); // the player read from frame 0, not 123
    EXPECT_EQ(file->framePosition(), 123);
}

TEST(NodePlayer, PlayBeforeTheEngineStartsPlaysOnceItRenders)
{
    auto engine = manualEngine();
    auto player = std::make_shared<PlayerNode>();
    engine->attach(player);
    engine->connect(player, engine->mainMixerNode());
    player->scheduleFile(makeFile("dc.wav", {std::vector<float>(1000, 0.5f)}));
    player->play();
    // play() counts as playing at once, but there is no render time until the engine renders.
    EXPECT_TRUE(player->isPlaying());
    EXPECT_FALSE(player->lastRenderTime());
    engine->start();
    const auto out = render(*engine, 100);
    EXPECT_EQ(out[0][0], 0.5f);
    EXPECT_EQ(out[1][99], 0.5f); // mono file on a stereo connection: both sides
}

TEST(NodePlayer, PauseKeepsQueueAndTimeStopDropsBoth)
{
    PlayerRig rig;
    const auto source = ramp(20000);
    rig.player->scheduleFile(makeFile("mono.wav", {source}));
    rig.player->play();
    render(*rig.engine, 1000);
    auto time = rig.player->playerTime(*rig.player->lastRenderTime());
    ASSERT_TRUE(time);
    // playerTime at the last render time gives the player time at the start of that block: 0 after
    // the first 1000 frames, 1000 after the second.
    EXPECT_EQ(time->sampleTime, 0); // at the start of the last block
    EXPECT_EQ(time->sampleRate, 44100);
    render(*rig.engine, 1000);
    EXPECT_EQ(rig.player->playerTime(*rig.player->lastRenderTime())->sampleTime, 1000);

    rig.player->pause();
    EXPECT_FALSE(rig.player->isPlaying());
    // Paused, the time stands at the frames played so far, however long the pause lasts.
    EXPECT_EQ(rig.player->playerTime(*rig.player->lastRenderTime())->sampleTime, 2000);
    // While paused the output is silent and the player time does not move.
    auto silent = render(*rig.engine, 500);
    EXPECT_EQ(rms(silent[0]), 0.0);
    EXPECT_EQ(rig.player->playerTime(*rig.player->lastRenderTime())->sampleTime, 2000);

    rig.player->play();
    auto resumed = render(*rig.engine, 500);
    EXPECT_EQ(resumed[0][0], source[2000]); // right where it paused
    // 2000 is the start of the block just rendered, where playback resumed.
    EXPECT_EQ(rig.player->playerTime(*rig.player->lastRenderTime())->sampleTime, 2000);

    rig.player->stop();
    EXPECT_FALSE(rig.player->isPlaying());
    // After stop there is no player time until play is called again, which restarts it at 0.
    EXPECT_FALSE(rig.player->playerTime(*rig.player->lastRenderTime()));
    rig.player->play();
    EXPECT_EQ(rig.player->playerTime(*rig.player->lastRenderTime())->sampleTime, 0); // starts again
    auto afterStop = render(*rig.engine, 500);
    EXPECT_EQ(rms(afterStop[0]), 0.0); // the queue is gone
    render(*rig.engine, 500);
    // Two 500-frame blocks after play: the last began at player time 500.
    EXPECT_EQ(rig.player->playerTime(*rig.player->lastRenderTime())->sampleTime, 500);
}

TEST(NodePlayer, StopThenScheduleThenPlayStartsFromTheNewSegment)
{
    // The seek pattern: stop, schedule from a frame, play, all between two render blocks.
    PlayerRig rig;
    const auto source = ramp(30000);
    auto file = makeFile("mono.wav", {source});
    rig.player->scheduleFile(file);
    rig.player->play();
    render(*rig.engine, 4410);
    rig.player->stop();
    rig.player->scheduleSegment(file, 20000, 10000);
    rig.player->play();
    const auto out = render(*rig.engine, 441);
    // The first frame after the seek is source frame 20000, and the player time restarts at 0.
    EXPECT_EQ(out[0][0], source[20000]);
    EXPECT_EQ(out[0][440], source[20440]);
    EXPECT_EQ(rig.player->playerTime(*rig.player->lastRenderTime())->sampleTime, 0);
}

TEST(NodePlayer, PlayerTimeRunsOnAfterTheAudioEndsUntilStop)
{
    PlayerRig rig;
    rig.player->scheduleFile(makeFile("short.wav", {std::vector<float>(100, 0.1f)}));
    rig.player->play();
    // The 100-frame file ends inside the first block, but the player keeps playing silence and its
    // time keeps counting.
    render(*rig.engine, 1000);
    render(*rig.engine, 1000);
    EXPECT_TRUE(rig.player->isPlaying());
    EXPECT_EQ(rig.player->playerTime(*rig.player->lastRenderTime())->sampleTime, 1000);
    // At a later node time, the time runs on from the last render.
    NodeTime later = *rig.player->lastRenderTime();
    // Asking about a node time 250 frames after the last render extrapolates the player time to
    // 1250.
    later.sampleTime += 250;
    EXPECT_EQ(rig.player->playerTime(later)->sampleTime, 1250);
}

TEST(NodePlayer, TellsWhenEverythingScheduledHasBeenPlayed)
{
    // Inline decoding and the reader thread alike.
    for (const bool threaded : {false, true}) {
        SCOPED_TRACE(threaded ? "reader thread" : "inline");
        auto engine = manualEngine();
        // Switches between decoding on the render call and on a separate reader thread.
        engine->setThreadedReadingForTesting(threaded);
        auto player = std::make_shared<PlayerNode>();
        engine->attach(player);
        engine->connect(player, engine->mainMixerNode());
        engine->start();
        auto file = makeFile(threaded ? "left-t.wav" : "left-i.wav", {std::vector<float>(3000, 0.5f)});

        EXPECT_TRUE(player->hasPlayedAllScheduled()) << "nothing scheduled yet";
        player->scheduleFile(file);
        // Scheduled: the whole 3000-frame file, then frames 1000 to 2000, which makes 4000 frames
        // in all.
        player->scheduleSegment(file, 1000, 1000);
        EXPECT_FALSE(player->hasPlayedAllScheduled());
        player->play();
        render(*engine, 2000);
        EXPECT_FALSE(player->hasPlayedAllScheduled()) << "inside the first";
        // 3500 frames played, so 500 of the second segment remain.
        render(*engine, 1500);
        EXPECT_FALSE(player->hasPlayedAllScheduled()) << "inside the second";
        player->pause();
        // While paused, rendering plays none of the remaining 500 frames.
        render(*engine, 2000);
        EXPECT_FALSE(player->hasPlayedAllScheduled()) << "paused: the rest is kept";
        player->play();
        render(*engine, 499);
        EXPECT_FALSE(player->hasPlayedAllScheduled()) << "one frame left";
        // 499 + 1 reaches exactly the 4000th frame.
        render(*engine, 1);
        EXPECT_TRUE(player->hasPlayedAllScheduled()) << "the last frame played";
        EXPECT_TRUE(player->isPlaying()) << "still playing, over silence";

        // More behind the end, then a stop that drops it; a segment of no frames still counts
        // until the player has come to it.
        player->scheduleFile(file);
        // Scheduling more after everything has played makes the answer false again.
        EXPECT_FALSE(player->hasPlayedAllScheduled());
        render(*engine, 100);
        player->stop();
        EXPECT_TRUE(player->hasPlayedAllScheduled()) << "a stop leaves nothing to play";
        // A zero-frame segment is unplayed until a playing player reaches it; rendering while
        // stopped does not reach it.
        player->scheduleSegment(file, 500, 0);
        EXPECT_FALSE(player->hasPlayedAllScheduled());
        render(*engine, 100);
        EXPECT_FALSE(player->hasPlayedAllScheduled()) << "stopped: not played yet";
        player->play();
        render(*engine, 100);
        EXPECT_TRUE(player->hasPlayedAllScheduled());
    }
}

TEST(NodePlayer, AskingWhatIsLeftWhileTheRenderThreadPlays)
{
    // The query from another thread while real-time rendering plays short segments one after
    // another and the caller stops and schedules again (run under the thread sanitizer).
    OutputDevice::shared().setKindForTesting("null");
    // With the "null" device kind, this engine renders on its own thread, paced by the virtual
    // clock.
    Engine engine;
    auto player = std::make_shared<PlayerNode>();
    engine.attach(player);
    engine.connect(player, engine.mainMixerNode());
    auto file = makeFile("short-dc.wav", {std::vector<float>(64, 0.5f)});
    engine.start();
    player->play();
    std::atomic<bool> done{false};
    std::atomic<int> answers{0};
    // Queries hasPlayedAllScheduled from a third thread without pause, while the main thread
    // schedules and the render thread plays.
    std::thread asker([&] {
        while (!done.load()) {
            (void)player->hasPlayedAllScheduled();
            answers.fetch_add(1);
        }
    });
    // Twenty rounds of five 64-frame segments and 10 ms of virtual time each; on rounds 0, 3, ...,
    // 18 the queue is dropped by stop and play resumes.
    for (int round = 0; round < 20; ++round) {
        for (int n = 0; n < 5; ++n)
            player->scheduleSegment(file, 0, 64);
        TestSupport::advanceBy(0.01);
        if (round % 3 == 0)
            player->stop(), player->play();
    }
    // A final 200 ms lets whatever is left be played.
    TestSupport::advanceBy(0.2);
    done.store(true);
    asker.join();
    EXPECT_GT(answers.load(), 0);
    EXPECT_TRUE(player->hasPlayedAllScheduled()) << "everything played or dropped";
    engine.stop();
}

TEST(NodePlayer, LastRenderTimeOnlyWhileTheEngineRenders)
{
    PlayerRig rig;
    EXPECT_FALSE(rig.player->lastRenderTime());
    render(*rig.engine, 300);
    render(*rig.engine, 300);
    ASSERT_TRUE(rig.player->lastRenderTime());
    // After two 300-frame renders the last render began at sample 300.
    EXPECT_EQ(rig.player->lastRenderTime()->sampleTime, 300);
    EXPECT_EQ(rig.player->lastRenderTime()->sampleRate, 44100);
    rig.engine->stop();
    // Stopping the engine clears the render time.
    EXPECT_FALSE(rig.player->lastRenderTime());
    rig.player->play();
    // With the engine stopped, play() alone gives no player time.
    EXPECT_FALSE(rig.player->playerTime(NodeTime{0, 44100}));
    // A player that is attached but not connected to the output is not rendered.
    auto loose = std::make_shared<PlayerNode>();
    rig.engine->attach(loose);
    rig.engine->start();
    render(*rig.engine, 300);
    EXPECT_TRUE(rig.player->lastRenderTime());
    EXPECT_FALSE(loose->lastRenderTime());
}

TEST(NodePlayer, VolumeScalesLiveWithoutClipping)
{
    PlayerRig rig;
    std::vector<float> level(20000, 0.8f);
    rig.player->scheduleFile(makeFile("level.wav", {level}));
    rig.player->setVolume(2.5f);
    EXPECT_EQ(rig.player->volume(), 2.5f);
    rig.player->play();
    auto loud = render(*rig.engine, 1000);
    // 0.8 × 2.5 = 2.0: volume above 1 is applied as is, with no clipping at 1.0.
    EXPECT_FLOAT_EQ(loud[0][0], 2.0f);
    EXPECT_FLOAT_EQ(loud[1][999], 2.0f);
    rig.player->setVolume(10.0f);
    render(*rig.engine, 1000); // the change ramps over one block
    auto louder = render(*rig.engine, 1000);
    // 0.8 × 10 = 8.0, taken from the block after the one the change ramps over.
    EXPECT_FLOAT_EQ(louder[0][500], 8.0f);
    rig.player->setVolume(-3.0f);
    // A negative volume is stored as 0.
    EXPECT_EQ(rig.player->volume(), 0.0f);
}

TEST(NodePlayer, CompletionsRunOnTheMainLoopWhenPlayedOrDropped)
{
    PlayerRig rig;
    auto file = makeFile("dc.wav", {std::vector<float>(1000, 0.5f)});
    std::vector<std::string> done;
    rig.player->scheduleSegment(file, 0, 300, [&] { done.push_back("first"); });
    rig.player->scheduleSegment(file, 0, 300, [&] { done.push_back("second"); });
    rig.player->scheduleSegment(file, 0, 1000, [&] { done.push_back("third"); });
    rig.player->play();
    render(*rig.engine, 200);
    runMainLoop();
    EXPECT_TRUE(done.empty());
    // Segments of 300, 300 and 1000 frames: the first ends at frame 300, inside frames 200–400.
    render(*rig.engine, 200); // the first ends inside this block
    runMainLoop();
    EXPECT_EQ(done, std::vector<std::string>{"first"});
    // Frame 700 is past the second segment's end at 600.
    render(*rig.engine, 300);
    runMainLoop();
    EXPECT_EQ(done, (std::vector<std::string>{"first", "second"}));
    rig.player->stop(); // drops the third
    // A segment dropped by stop still has its handler called, after the next render and main-loop
    // run.
    render(*rig.engine, 100);
    runMainLoop();
    EXPECT_EQ(done, (std::vector<std::string>{"first", "second", "third"}));
}

TEST(NodePlayer, ConvertsRateAndChannelsToTheConnection)
{
    // A 48 kHz stereo file of a 1 kHz tone (opposite signs) into a mono 44.1 kHz connection, and a
    // 22.05 kHz mono file into stereo.
    PlayerRig mono(AudioFormat(44100, 1));
    auto tone = sine(1000, 48000, 0.5, 48000);
    std::vector<float> quiet(tone.size());
    for (std::size_t i = 0; i < tone.size(); ++i)
        quiet[i] = tone[i] * 0.5f;
    // The second channel is the tone at half level, 0.25 peak.
    mono.player->scheduleFile(makeFile("tone48.wav", {tone, quiet}, 48000));
    mono.player->play();
    // 46100 frames: one second of converted audio plus 2000 frames after its end.
    const auto out = render(*mono.engine, 44100 + 2000);
    // About one second of audio at the new rate, at 0.375 peak (the average of 0.5 and 0.25).
    EXPECT_NEAR(rms(out[0], 1000, 43000), 0.375 / std::sqrt(2.0), 0.005);
    // From frame 44300 on the file has ended, so the output is close to silent.
    EXPECT_LT(rms(out[0], 44300), 0.01);
    EXPECT_EQ(out[0], out[1]); // mono upmixed by the main mixer
    int crossings = 0;
    for (std::size_t i = 1001; i < 42000; ++i)
        crossings += (out[0][i - 1] < 0) != (out[0][i] < 0);
    // Zero crossings over frames 1001–42000 (41000 frames, about 0.93 s), halved to cycles per
    // second, must be 1000 Hz within 3 Hz, so the rate conversion keeps the pitch.
    EXPECT_NEAR(crossings / 2.0 / (41000.0 / 44100.0), 1000.0, 3.0);
}

TEST(NodePlayer, AThreeChannelFilesCentreIsHeardOnBothSides)
{
    // Left, right and centre, as the platform writes three-channel files: a tone only in the third
    // channel must reach both sides of a stereo connection, not be dropped as a low-frequency one.
    PlayerRig rig;
    const auto tone = sine(440, 44100, 0.5, 44100);
    const std::vector<float> silence(tone.size(), 0.0f);
    rig.player->scheduleFile(makeFile("centre.wav", {silence, silence, tone}));
    rig.player->play();
    const auto out = render(*rig.engine, 44100);
    const double left = rms(out[0], 1000, 40000);
    const double right = rms(out[1], 1000, 40000);
    // The sine's RMS is 0.5/√2 ≈ 0.354, so each side must carry more than half of it.
    EXPECT_GT(left, 0.5 / std::sqrt(2.0) * 0.5);
    EXPECT_NEAR(left, right, 1e-4);
}

TEST(NodePlayer, AFileThatSaysWhereItsChannelsStandIsMixedDownByThat)
{
    // The same third channel in a file that calls it the low-frequency channel (2.1): mixed
    // down to stereo it is left out, as the mixer leaves out every low-frequency channel.
    const std::string path = temporaryPath("lfe21.wav");
    const std::string command = "ffmpeg -hide_banner -nostdin -v error -y -f lavfi -i "
                                "'aevalsrc=0|0|0.5*sin(2*PI*440*t):s=44100:d=1:channel_layout=2.1' '" +
                                path + "'";
    // Requires ffmpeg on the path; system() returns 0 only when the command succeeds.
    ASSERT_EQ(std::system(command.c_str()), 0);
    PlayerRig rig;
    rig.player->scheduleFile(AudioFile::openForReading(Foundation::URL::fileURL(path)));
    rig.player->play();
    const auto out = render(*rig.engine, 44100);
    // Both sides stay near silence because the third channel is marked as low-frequency.
    EXPECT_LT(rms(out[0], 1000, 40000), 1e-3);
    EXPECT_LT(rms(out[1], 1000, 40000), 1e-3);
}

TEST(NodePlayer, ThreadedReadingGivesTheSameOutput)
{
    // The reader-thread path (the one real-time playback uses) against the inline one.
    auto play = [](bool threaded) {
        auto engine = manualEngine();
        engine->setThreadedReadingForTesting(threaded);
        auto player = std::make_shared<PlayerNode>();
        engine->attach(player);
        engine->connect(player, engine->mainMixerNode());
        engine->start();
        auto file = makeFile(threaded ? "t.wav" : "i.wav", {ramp(150000, 0), ramp(150000, 1)});
        player->scheduleFile(file);
        // The whole 150000-frame file is scheduled first, so rendering 100000 frames never reaches
        // the segment starting at frame 7.
        player->scheduleSegment(file, 7, 50000);
        player->play();
        auto out = renderInBlocks(*engine, 100000, 4096);
        player->stop();
        // After the stop, playback starts again from frame 99, rendered in smaller 512-frame
        // blocks.
        player->scheduleSegment(file, 99, 20000);
        player->play();
        auto more = renderInBlocks(*engine, 30000, 512);
        out[0].insert(out[0].end(), more[0].begin(), more[0].end());
        return out[0];
    };
    const auto inline_ = play(false);
    const auto threaded = play(true);
    ASSERT_EQ(inline_.size(), threaded.size());
    EXPECT_TRUE(inline_ == threaded);
    // Output frame 100000 is the first after the seek, so it must be source frame 99.
    EXPECT_EQ(threaded[100000], ramp(150000)[99]);
}

TEST(NodePlayer, UnreadableFilesAreRefused)
{
    PlayerRig rig;
    Audio::AudioSettings settings;
    auto writer = AudioFile::createForWriting(Foundation::URL::fileURL(temporaryPath("w.wav")), settings);
    // A file opened for writing and a null file are both rejected with Foundation::Error when
    // scheduled.
    EXPECT_THROW(rig.player->scheduleFile(writer), Foundation::Error);
    EXPECT_THROW(rig.player->scheduleFile(nullptr), Foundation::Error);
}

TEST(NodePlayer, PlaysInRealTimeOnTheVirtualClock)
{
    OutputDevice::shared().setKindForTesting("null");
    Engine engine;
    auto player = std::make_shared<PlayerNode>();
    engine.attach(player);
    engine.connect(player, engine.mainMixerNode());
    player->scheduleFile(makeFile("dc.wav", {std::vector<float>(44100 * 3, 0.5f)}));
    // Play is called before the engine starts; playback begins once the device renders.
    player->play();
    engine.start();
    EXPECT_TRUE(engine.isRunning());
    TestSupport::advanceBy(1.0);
    const auto rendered = player->lastRenderTime();
    ASSERT_TRUE(rendered);
    const auto time = player->playerTime(*rendered);
    ASSERT_TRUE(time);
    // After one second on the virtual clock, the player time must be one second within 30 ms.
    EXPECT_NEAR(time->seconds(), 1.0, 0.03);
    engine.stop();
    // After the engine stops, the player has no render time.
    EXPECT_FALSE(player->lastRenderTime());
}
