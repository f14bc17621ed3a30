/*
 * Tests the audio engine's node graph: attaching and connecting nodes, refusing invalid edits with
 * typed errors, summing and channel conversion at the main mixer, offline-rendering argument
 * checks and repeatability, conversion to the manual format's rate, mixing of several running
 * engines into a captured device, and graph edits while another thread renders. Most tests build
 * an engine with manualEngine and pull samples with render, so expected values are read directly
 * from rendered channels. Two local helpers keep the cases short: one checks a thrown engine
 * error, the other starts a constant-level player on the main mixer.
 */
#include "EngineTestSupport.h"

#include "Platform/Audio/DelayUnit.h"
#include "Platform/Audio/EnvironmentNode.h"
#include "Platform/Audio/EqualizerUnit.h"
#include "Platform/Audio/OutputDevice.h"
#include "Platform/Audio/PlayerNode.h"
#include "Platform/Audio/ReverbUnit.h"

#include <atomic>
#include <thread>

using namespace Audio;
using namespace EngineTests;

namespace {

// Runs `action` and requires it to throw a Foundation::Error in the engine's domain with `code`
// and a non-empty description. A normal return is recorded as a failure. Other exception types are
// not caught here.
void expectEngineError(const std::function<void()>& action, Engine::ErrorCode code)
{
    try {
        action();
        ADD_FAILURE() << "no error";
    } catch (const Foundation::Error& e) {
        EXPECT_EQ(e.domain(), Engine::errorDomain);
        EXPECT_EQ(e.code(), code) << e.localizedDescription();
        EXPECT_FALSE(e.localizedDescription().empty());
    }
}

// Attaches a new player feeding the main mixer and plays a one-channel file of `frames` samples,
// all equal to `level`. An empty `format` lets the engine choose the connection format. The file
// name is built from the level, so players at different levels write different files.
std::shared_ptr<PlayerNode> playDC(Engine& engine, float level, int frames, std::optional<AudioFormat> format = {})
{
    auto player = std::make_shared<PlayerNode>();
    engine.attach(player);
    engine.connect(player, engine.mainMixerNode(), format);
    player->scheduleFile(makeFile("dc" + std::to_string(level) + ".wav", {std::vector<float>(static_cast<std::size_t>(frames), level)}));
    player->play();
    return player;
}

} // namespace

TEST(EngineGraph, StartFailureHookMakesStartThrow)
{
    Engine engine;
    // The hook is set on the class, not on an engine, so it is cleared again below before the
    // successful start.
    Engine::setStartFailureForTesting(Foundation::Error("TestDomain", 561015905, "The output is busy."));
    try {
        engine.start();
        ADD_FAILURE() << "start did not throw";
    } catch (const Foundation::Error& e) {
        EXPECT_EQ(e.domain(), "TestDomain");
        EXPECT_EQ(e.localizedDescription(), "The output is busy.");
    }
    // A start that throws must leave the engine stopped.
    EXPECT_FALSE(engine.isRunning());
    Engine::setStartFailureForTesting(std::nullopt);
    engine.start();
    EXPECT_TRUE(engine.isRunning());
    engine.stop();
    EXPECT_FALSE(engine.isRunning());
}

TEST(EngineGraph, BadConnectionsAreRefusedAndChangeNothing)
{
    auto engine = manualEngine();
    auto player = std::make_shared<PlayerNode>();
    auto delay = std::make_shared<DelayUnit>();
    auto eq = std::make_shared<EqualizerUnit>(1);
    auto loose = std::make_shared<ReverbUnit>();
    engine->attach(player);
    engine->attach(delay);
    engine->attach(eq);
    engine->connect(player, delay);
    engine->connect(delay, eq);
    engine->connect(eq, engine->mainMixerNode());

    // The chain built above is player → delay → eq → main mixer. Each refused edit below must
    // leave it untouched, which the render at the end confirms.
    expectEngineError([&] { engine->connect(player, loose); }, Engine::InvalidGraph);   // not attached
    // eq already takes its input from delay, so eq → delay would close a cycle.
    expectEngineError([&] { engine->connect(eq, delay); }, Engine::InvalidGraph);       // a loop
    expectEngineError([&] { engine->connect(delay, delay); }, Engine::InvalidGraph);    // a loop
    expectEngineError([&] { engine->connect(delay, player); }, Engine::InvalidGraph);   // a player takes no input
    // The main mixer's output cannot feed another node in the graph.
    expectEngineError([&] { engine->connect(engine->mainMixerNode(), delay); }, Engine::InvalidGraph);
    // A bad channel count (9 or 0) is an argument error rather than a graph error.
    expectEngineError([&] { engine->connect(player, delay, AudioFormat(44100, 9)); }, Engine::InvalidArgument);
    expectEngineError([&] { engine->connect(player, delay, AudioFormat(44100, 0)); }, Engine::InvalidArgument);
    expectEngineError([&] { engine->detach(engine->mainMixerNode()); }, Engine::InvalidGraph);
    expectEngineError([&] { engine->attach(nullptr); }, Engine::InvalidGraph);

    // Still playing through the chain as before.
    engine->start();
    player->scheduleFile(makeFile("dc.wav", {std::vector<float>(1000, 0.5f)}));
    player->play();
    // With the delay bypassed, the test expects the 0.5 DC level to come through eq and mixer
    // unchanged at frame 50.
    delay->setBypass(true);
    EXPECT_EQ(render(*engine, 100)[0][50], 0.5f);
    EXPECT_EQ(engine->outputFormat(player), AudioFormat(44100, 2));
    // outputFormat yields an empty result for a node that is not attached.
    EXPECT_FALSE(engine->outputFormat(loose));
}

TEST(EngineGraph, NodesBelongToOneEngineAtATime)
{
    Engine first, second;
    auto player = std::make_shared<PlayerNode>();
    EXPECT_FALSE(player->isAttached());
    first.attach(player);
    // Attaching the same node twice is a no-op, so the count stays at two: the player and the main
    // mixer.
    first.attach(player); // again: nothing
    EXPECT_TRUE(player->isAttached());
    EXPECT_EQ(first.attachedNodes().size(), 2u); // with the main mixer
    expectEngineError([&] { second.attach(player); }, Engine::InvalidGraph);
    first.connect(player, first.mainMixerNode());
    // Detaching also drops the player's connection, so its output format is gone.
    first.detach(player);
    EXPECT_FALSE(player->isAttached());
    EXPECT_FALSE(first.outputFormat(player));
    second.attach(player);
    EXPECT_TRUE(player->isAttached());
    {
        Engine third;
        auto reverb = std::make_shared<ReverbUnit>();
        third.attach(reverb);
        EXPECT_TRUE(reverb->isAttached());
        // The player moves to `third`. When `third` is destroyed at the closing brace, its nodes
        // are released and no longer report being attached.
        second.detach(player);
        third.attach(player);
    }
    EXPECT_FALSE(player->isAttached()); // its engine is gone
}

TEST(EngineGraph, MixerSumsInputsUpmixesMonoAndAppliesItsVolume)
{
    auto engine = manualEngine();
    playDC(*engine, 0.25f, 1000, AudioFormat(44100, 1));
    auto stereo = std::make_shared<PlayerNode>();
    engine->attach(stereo);
    engine->connect(stereo, engine->mainMixerNode());
    stereo->scheduleFile(makeFile("lr.wav", {std::vector<float>(1000, 0.5f), std::vector<float>(1000, -0.5f)}));
    stereo->play();
    engine->start();
    auto out = render(*engine, 100);
    // Mono 0.25 is copied to both sides and added to the stereo +0.5/−0.5 signal: left 0.25 + 0.5
    // = 0.75, right 0.25 − 0.5 = −0.25.
    EXPECT_FLOAT_EQ(out[0][10], 0.75f);
    EXPECT_FLOAT_EQ(out[1][10], -0.25f);
    engine->mainMixerNode()->setOutputVolume(2);
    // The first block after the volume change is discarded, and only the next one is checked: 0.75
    // × 2 = 1.5.
    render(*engine, 100);
    out = render(*engine, 100);
    EXPECT_FLOAT_EQ(out[0][10], 1.5f);
    // Stereo into a mono manual format is averaged.
    auto mono = manualEngine(1);
    // Both channels carry 0.5. Averaging into one channel keeps 0.5, whereas summing would give
    // 1.0.
    playDC(*mono, 0.5f, 1000, AudioFormat(44100, 2));
    mono->start();
    EXPECT_FLOAT_EQ(render(*mono, 10)[0][5], 0.5f);
}

TEST(EngineGraph, ManualRenderingChecksItsArgumentsAndIsDeterministic)
{
    Engine engine;
    PCMBuffer buffer(AudioFormat(44100, 2), 512);
    // Rendering offline before manual mode is enabled is a state error. A zero maximum frame count
    // and a 10 Hz rate are argument errors.
    expectEngineError([&] { engine.renderOffline(256, buffer); }, Engine::InvalidState);
    expectEngineError([&] { engine.enableManualRenderingMode(AudioFormat(44100, 2), 0); }, Engine::InvalidArgument);
    expectEngineError([&] { engine.enableManualRenderingMode(AudioFormat(10, 2), 512); }, Engine::InvalidArgument);
    engine.enableManualRenderingMode(AudioFormat(44100, 2), 512);
    EXPECT_TRUE(engine.isInManualRenderingMode());
    EXPECT_EQ(engine.manualRenderingMaximumFrameCount(), 512);
    expectEngineError([&] { engine.renderOffline(256, buffer); }, Engine::InvalidState); // not started
    engine.start();
    // Each rejection is checked separately: more frames than the 512 maximum, a buffer of 100
    // frames asked for 200, and a mono buffer for the stereo manual format.
    expectEngineError([&] { engine.renderOffline(513, buffer); }, Engine::InvalidArgument);
    PCMBuffer small(AudioFormat(44100, 2), 100);
    expectEngineError([&] { engine.renderOffline(200, small); }, Engine::InvalidArgument);
    PCMBuffer mono(AudioFormat(44100, 1), 512);
    expectEngineError([&] { engine.renderOffline(200, mono); }, Engine::InvalidArgument);
    // While started, manual mode can be neither disabled nor enabled again.
    expectEngineError([&] { engine.disableManualRenderingMode(); }, Engine::InvalidState);
    expectEngineError([&] { engine.enableManualRenderingMode(AudioFormat(44100, 2), 512); }, Engine::InvalidState);
    // A successful render returns the frame count, sets the buffer's length, and advances the
    // manual sample time from 0 to 300.
    EXPECT_EQ(engine.renderOffline(300, buffer), 300);
    EXPECT_EQ(buffer.frameLength(), 300);
    EXPECT_EQ(engine.manualRenderingSampleTime(), 300);

    // The same graph rendered twice gives the same samples.
    auto run = [] {
        // Each run builds a fresh engine with head-related positioning and 30% reverb. It renders
        // 30000 frames in blocks of 777, so the last block is 30000 − 38 × 777 = 474 frames. The
        // two runs must match sample for sample.
        auto e = manualEngine();
        auto player = std::make_shared<PlayerNode>();
        auto environment = std::make_shared<EnvironmentNode>();
        auto reverb = std::make_shared<ReverbUnit>();
        reverb->setWetDryMix(30);
        for (auto node : std::initializer_list<std::shared_ptr<Node>>{player, environment, reverb})
            e->attach(node);
        e->connect(player, environment, AudioFormat(44100, 1));
        e->connect(environment, reverb);
        e->connect(reverb, e->mainMixerNode());
        player->setRenderingAlgorithm(RenderingAlgorithm::HeadRelated);
        player->setPosition({2, 1, -1});
        e->start();
        player->scheduleFile(makeFile("tone.wav", {sine(440, 30000)}));
        player->play();
        return renderInBlocks(*e, 30000, 777);
    };
    EXPECT_EQ(run(), run());
}

TEST(EngineGraph, RendersAtTheManualFormatsRate)
{
    // The manual format runs at 48 kHz, so the one-second file at 44.1 kHz spans about 48000
    // output frames. Frame 47000 should still hold 0.5, and frame 49000 should be silent.
    auto engine = manualEngine(2, 48000);
    auto player = playDC(*engine, 0.5f, 44100); // one second at 44.1 kHz
    engine->start();
    const auto out = render(*engine, 50000);
    EXPECT_NEAR(out[0][47000], 0.5f, 0.01f);
    EXPECT_NEAR(out[0][49000], 0.0f, 0.01f);
    // The player's render time reports the manual format's rate, not the file's.
    EXPECT_EQ(player->lastRenderTime()->sampleRate, 48000);
}

TEST(EngineGraph, SeveralRunningEnginesAreMixedIntoTheOutput)
{
    const std::string path = temporaryPath("mix.wav");
    // The shared output device writes what it plays to `path`.
    OutputDevice::shared().setKindForTesting("capture:" + path);
    {
        Engine a, b;
        playDC(a, 0.25f, 44100);
        playDC(b, 0.5f, 44100, AudioFormat(44100, 1));
        a.start();
        b.start();
        TestSupport::advanceBy(0.5);
        b.stop();
        TestSupport::advanceBy(0.2);
    }
    // The engines are destroyed at the brace above. The capture is then flushed and the device set
    // back to "null", so later tests play into nothing.
    OutputDevice::shared().flushCapture();
    OutputDevice::shared().setKindForTesting("null");
    auto captured = AudioFile::openForReading(Foundation::URL::fileURL(path));
    PCMBuffer buffer(captured->processingFormat(), captured->length());
    captured->read(buffer);
    // Frame 26460 (0.6 s) is read below, so the capture must reach at least that far.
    ASSERT_GE(buffer.frameLength(), 44100 * 6 / 10);
    // At 0.1 s both engines play: 0.25 + 0.5 = 0.75 on each side, with b's mono signal on both
    // channels.
    EXPECT_FLOAT_EQ(buffer.channelData(0)[4410], 0.75f);
    EXPECT_FLOAT_EQ(buffer.channelData(1)[4410], 0.75f);
    // At 0.6 s, b has been stopped since 0.5 s, leaving only a's 0.25.
    EXPECT_FLOAT_EQ(buffer.channelData(0)[44100 * 6 / 10], 0.25f); // after b stopped
}

TEST(EngineGraph, GraphAndParameterChangesWhileAnotherThreadRenders)
{
    // Rendering goes on on one thread while this one rewires the graph and moves parameters.
    auto engine = manualEngine();
    engine->setThreadedReadingForTesting(true);
    auto player = std::make_shared<PlayerNode>();
    auto environment = std::make_shared<EnvironmentNode>();
    auto eq = std::make_shared<EqualizerUnit>(4);
    auto delay = std::make_shared<DelayUnit>();
    for (auto node : std::initializer_list<std::shared_ptr<Node>>{player, environment, eq, delay})
        engine->attach(node);
    engine->connect(player, environment, AudioFormat(44100, 1));
    engine->connect(environment, eq);
    engine->connect(eq, engine->mainMixerNode());
    engine->start();
    auto file = makeFile("tone.wav", {sine(440, 44100)});
    player->setRenderingAlgorithm(RenderingAlgorithm::HeadRelated);
    player->scheduleFile(file);
    player->play();

    std::atomic<bool> done{false};
    std::atomic<int> blocks{0};
    // Renders 512-frame blocks until told to stop. Any NaN or infinity aborts the whole process at
    // once, so a bad sample cannot pass unnoticed.
    std::thread renderer([&] {
        PCMBuffer buffer(AudioFormat(44100, 2), 512);
        while (!done.load()) {
            engine->renderOffline(512, buffer);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 512; ++i)
                    if (!std::isfinite(buffer.channelData(c)[i]))
                        std::abort();
            blocks.fetch_add(1);
        }
    });
    // Over 200 iterations, the position's x cycles through −3…3, the volume through 0, 1, 2, one
    // of the four eq bands through −6…5 dB, and the global gain through 0 and 1.
    for (int i = 0; i < 200; ++i) {
        player->setPosition({static_cast<float>(i % 7) - 3, 0, -1});
        player->setVolume(static_cast<float>(i % 3));
        eq->band(i % 4).setGain(static_cast<float>(i % 12) - 6);
        eq->setGlobalGain(static_cast<float>(i % 2));
        // Every tenth iteration wires the delay between environment and eq. Five iterations later,
        // environment feeds eq directly, and the delay is detached and attached again.
        if (i % 10 == 0) {
            engine->connect(environment, delay);
            engine->connect(delay, eq);
        } else if (i % 10 == 5) {
            engine->connect(environment, eq);
            engine->detach(delay);
            engine->attach(delay);
        }
        if (i % 25 == 0) {
            player->stop();
            // Restarts playback on a 20000-frame segment beginning at frame i × 10.
            player->scheduleSegment(file, i * 10, 20000);
            player->play();
        }
        if (i % 50 == 0) {
            player->pause();
            player->play();
        }
        const int seen = blocks.load();
        // On every 20th iteration, waits for the renderer to finish at least one more block, so
        // edits interleave with rendering.
        while (blocks.load() < seen + 1 && i % 20 == 0)
            std::this_thread::yield();
    }
    done.store(true);
    renderer.join();
    // At least 11 blocks must have been rendered over the whole run.
    EXPECT_GT(blocks.load(), 10);
}
