/*
 * Tests for CustomAudioNode, one player's chain of audio units built on a CustomAudioEngine. The
 * fixture makes a fresh engine for each test. makeNode builds a node on that engine, and playing
 * loads a tone file, starts the player, advances audio time with play() and refreshes currentTime
 * through updateUI. The sections cover the units and values set up at construction, the start
 * position read from the defaults, loading, time tracking and seeking. Many checks read the
 * captured log, and tests clear it before the step whose lines they check.
 */
#include "AudioEngine/CustomAudioNode.h"
#include "AudioEngine/RSAudioEngine.h"

#include "CustomAudioTestSupport.h"

#include "Platform/Audio/MixerNode.h"
#include "Platform/Foundation/UserDefaults.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>

using CustomAudioTest::play;
using CustomAudioTest::toneFile;
using Foundation::PropertyArray;
using Foundation::PropertyValue;

namespace {

class CustomAudioNodeTest : public CustomAudioTest::AudioCoreTest {
protected:
    void SetUp() override
    {
        // The base SetUp runs first, so the engine is built on the audio setup it prepares.
        AudioCoreTest::SetUp();
        engine = std::make_shared<CustomAudioEngine>();
    }

    std::shared_ptr<CustomAudioEngine> engine;

    std::shared_ptr<CustomAudioNode> makeNode() { return std::make_shared<CustomAudioNode>(engine); }

    // A node playing `url` from the start for `seconds`, its time refreshed.
    std::shared_ptr<CustomAudioNode> playing(const Foundation::URL& url, double seconds)
    {
        auto node = makeNode();
        node->loadFile(url);
        node->audioPlayerNode->play();
        // play() advances audio time by the given seconds. updateUI has to run afterwards for
        // currentTime and currentPosition to reflect it.
        play(seconds);
        node->updateUI();
        return node;
    }
};

// ---- The chain ----------------------------------------------------------------------------------

TEST_F(CustomAudioNodeTest, BuildsTheEffectChainWithItsNeutralSetUpValues)
{
    auto node = makeNode();

    ASSERT_TRUE(node->audioEchoNode);
    // With wet/dry at 0 and bypass on, these echo settings have no effect on the sound.
    EXPECT_DOUBLE_EQ(node->audioEchoNode->delayTime(), 1.44);
    EXPECT_FLOAT_EQ(node->audioEchoNode->feedback(), -8.32f);
    EXPECT_FLOAT_EQ(node->audioEchoNode->lowPassCutoff(), 5633.91f);
    EXPECT_EQ(node->audioEchoNode->wetDryMix(), 0.0f);
    EXPECT_TRUE(node->audioEchoNode->bypass());

    // Expected band frequencies by index. The 21 high-pass bands use every entry, and the 13
    // low-pass bands use the first 13.
    const float upper[] = {5, 10, 15, 20, 25, 30, 35, 40, 60, 75, 100, 150, 230,
                           60, 100, 230, 500, 1100, 2400, 5400, 12000};
    ASSERT_EQ(node->highPassNode->numberOfBands(), 21);
    EXPECT_EQ(node->highPassNode->globalGain(), 1.0f);
    for (int i = 0; i < 21; ++i) {
        const auto& band = node->highPassNode->band(i);
        EXPECT_EQ(band.frequency(), upper[i]) << i;
        // Every band starts at zero gain, so the equaliser stages are neutral until gains are set.
        EXPECT_EQ(band.gain(), 0.0f) << i;
        EXPECT_FALSE(band.bypass()) << i;
        EXPECT_EQ(band.filterType(), Audio::EQFilterType::Parametric) << i;
    }

    ASSERT_EQ(node->lowPassNode->numberOfBands(), 13);
    EXPECT_EQ(node->lowPassNode->globalGain(), 1.0f);
    for (int i = 0; i < 13; ++i) {
        const auto& band = node->lowPassNode->band(i);
        EXPECT_EQ(band.frequency(), upper[i]) << i;
        EXPECT_EQ(band.gain(), 0.0f) << i;
        EXPECT_FALSE(band.bypass()) << i;
        EXPECT_EQ(band.filterType(), Audio::EQFilterType::LowShelf) << i;
    }

    EXPECT_EQ(node->reverbNode->wetDryMix(), 0.0f);
    EXPECT_EQ(node->reverbNode->preset(), Audio::ReverbPreset::SmallRoom);
    EXPECT_EQ(node->environmentNode->listenerPosition(), (Audio::Point3D{0, 0, 0}));
    EXPECT_EQ(node->audioPlayerNode->renderingAlgorithm(), Audio::RenderingAlgorithm::HeadRelated);
    EXPECT_FALSE(node->audioPlayerNode->isPlaying());
    // No EQ node, file URL or file exists right after construction.
    EXPECT_FALSE(node->EQNode);
    EXPECT_FALSE(node->audioFileURL);
    EXPECT_EQ(node->reverbEffect, Audio::ReverbPreset::SmallRoom);
    EXPECT_EQ(node->bassRange.min, 50);
    EXPECT_EQ(node->bassRange.max, 200);

    // One console line per band: the 13 bass bands first, then the 8 upper ones.
    auto lines = log.lines();
    std::vector<std::string> bandLines;
    // Only the band lines are kept, because construction also logs other lines, such as the start
    // position.
    std::copy_if(lines.begin(), lines.end(), std::back_inserter(bandLines),
                 [](const std::string& l) { return l == "Put Bass Value" || l == "Put Trance Value"; });
    ASSERT_EQ(bandLines.size(), 21u);
    for (std::size_t i = 0; i < 21; ++i)
        EXPECT_EQ(bandLines[i], i < 13 ? "Put Bass Value" : "Put Trance Value") << i;
}

TEST_F(CustomAudioNodeTest, ConnectsPlayerThroughEveryUnitIntoTheMainMixer)
{
    auto node = makeNode();
    const auto& audioEngine = *engine->audioEngine;
    EXPECT_EQ(node->audioEngine, engine->audioEngine);
    EXPECT_EQ(engine->mainAudioMixerNode, audioEngine.mainMixerNode());
    EXPECT_EQ(audioEngine.attachedNodes().size(), 7u); // main mixer + the six units
    for (const std::shared_ptr<Audio::Node>& unit :
         std::vector<std::shared_ptr<Audio::Node>>{node->audioPlayerNode, node->environmentNode, node->audioEchoNode,
                                                   node->lowPassNode, node->reverbNode, node->highPassNode})
        EXPECT_TRUE(unit->isAttached());
    // With no file loaded, the player's output is mono and the environment node's is stereo, both
    // at 44100 Hz.
    EXPECT_EQ(audioEngine.outputFormat(node->audioPlayerNode), Audio::AudioFormat(44100, 1));
    EXPECT_EQ(audioEngine.outputFormat(node->environmentNode), Audio::AudioFormat(44100, 2));
}

TEST_F(CustomAudioNodeTest, WithoutAnEngineTheChainIsBuiltButNotAttached)
{
    // With a null engine the units still exist, but none of them is attached.
    CustomAudioNode node(nullptr, Foundation::URL::fileURL("/tmp/none.wav"));
    EXPECT_FALSE(node.audioEngine);
    ASSERT_TRUE(node.highPassNode);
    EXPECT_FALSE(node.highPassNode->isAttached());
    EXPECT_FALSE(node.audioPlayerNode->isAttached());
    // The URL is only recorded.
    EXPECT_EQ(node.audioFileURL, Foundation::URL::fileURL("/tmp/none.wav"));
    EXPECT_FALSE(node.audioFile);
}

// ---- Start position from the defaults ------------------------------------------------------------

TEST_F(CustomAudioNodeTest, StartsAtTheStoredPositionWhenItIsThreeOrMoreIntegers)
{
    struct Case {
        const char* name;
        std::optional<PropertyValue> stored;
        Audio::Point3D expected;
    };
    // Only an array of three or more integers is used, and anything past the third is ignored. A
    // single fraction or text among the three, a shorter array, or a non-array each give the
    // origin.
    const Case cases[] = {
        {"absent", std::nullopt, {0, 0, 0}},
        {"three integers", PropertyValue(PropertyArray{1, -2, 3}), {1, -2, 3}},
        {"extra elements ignored", PropertyValue(PropertyArray{1, 2, 3, 4}), {1, 2, 3}},
        {"a text among three", PropertyValue(PropertyArray{1, "two", 3}), {0, 0, 0}},
        {"a fraction among three", PropertyValue(PropertyArray{1, 2.5, 3}), {0, 0, 0}},
        {"too short", PropertyValue(PropertyArray{4, 5}), {0, 0, 0}},
        {"not an array", PropertyValue("1,2,3"), {0, 0, 0}},
    };
    auto& defaults = Foundation::UserDefaults::standard();
    for (const auto& c : cases) {
        // The key is stored or removed before the node is built, because the position is read at
        // construction.
        if (c.stored)
            defaults.set(CustomAudioNode::environmentParamsKey, *c.stored);
        else
            defaults.removeObject(CustomAudioNode::environmentParamsKey);
        // Cleared so the position line found belongs to this node.
        log.clear();
        auto node = makeNode();
        EXPECT_EQ(node->audioPlayerNode->position(), c.expected) << c.name;
        // The coordinates are printed as integers. For example, {1, -2, 3} gives "Setting Sound
        // Source Position To (1, -2, 3)".
        const std::string line = "Setting Sound Source Position To (" + std::to_string(int(c.expected.x)) + ", " +
                                 std::to_string(int(c.expected.y)) + ", " + std::to_string(int(c.expected.z)) + ")";
        EXPECT_TRUE(log.contains(line)) << c.name;
    }
}

TEST_F(CustomAudioNodeTest, SetSoundSourcePositionMovesThePlayerAndLogsIt)
{
    auto node = makeNode();
    node->setSoundSourcePosition(-500, -500, -500);
    EXPECT_EQ(node->audioPlayerNode->position(), (Audio::Point3D{-500, -500, -500}));
    EXPECT_TRUE(log.contains("Setting Sound Source Position To (-500, -500, -500)"));
    // Only the source moves; the listener stays at the origin.
    EXPECT_EQ(node->environmentNode->listenerPosition(), (Audio::Point3D{0, 0, 0}));
}

// ---- Loading -----------------------------------------------------------------------------------

TEST_F(CustomAudioNodeTest, LoadFileReadsTheLengthAndSchedulesWithoutPlaying)
{
    const auto url = toneFile("two-seconds-48k.wav", 48000, 2.0);
    auto node = makeNode();
    node->loadFile(url);

    EXPECT_EQ(node->audioFileURL, url);
    ASSERT_TRUE(node->audioFile);
    // Two seconds at 48000 Hz is 96000 frames, and 96000 / 48000 gives the 2.0 s length.
    EXPECT_EQ(node->audioLengthSamples, 96000);
    EXPECT_EQ(node->audioFormat, Audio::AudioFormat(48000, 2));
    EXPECT_EQ(node->audioSampleRate, 48000.0f);
    EXPECT_EQ(node->audioLengthSeconds, 2.0f);
    EXPECT_TRUE(log.contains("AudioLengthSeconds: 2.0"));
    EXPECT_FALSE(node->audioPlayerNode->isPlaying());
    EXPECT_EQ(node->currentTime, 0.0f);

    // Playing is the caller's step; the whole file is queued.
    node->audioPlayerNode->play();
    play(0.5);
    node->updateUI();
    EXPECT_NEAR(node->currentTime, 0.5, 0.02);
}

TEST_F(CustomAudioNodeTest, LoadFileFailureThrowsInvalidAssetFileAndKeepsTheFields)
{
    const auto good = toneFile("one-second.wav", 44100, 1.0);
    const std::string textPath = TestSupport::temporaryRoot() + "/not-audio.wav";
    std::ofstream(textPath) << "this is not audio";
    // A missing file and a text file with an audio extension; both must fail to load.
    const Foundation::URL bad[] = {Foundation::URL::fileURL(TestSupport::temporaryRoot() + "/missing.m4a"),
                                   Foundation::URL::fileURL(textPath)};

    auto node = makeNode();
    // A good file is loaded first, so the test can check that failures leave its fields intact.
    node->loadFile(good);
    for (const auto& url : bad) {
        // If the next line is reached, no exception was thrown and the test fails.
        try {
            node->loadFile(url);
            ADD_FAILURE() << url.path() << " loaded";
        } catch (const RSAudioEngineManagerException& e) {
            EXPECT_EQ(e.error(), RSAudioEngineManagerError::invalidAssetFile);
        }
        // After each failure, the URL, length and rate still describe the one-second file: 44100
        // frames at 44100 Hz.
        EXPECT_EQ(node->audioFileURL, good);
        EXPECT_EQ(node->audioLengthSamples, 44100);
        EXPECT_EQ(node->audioSampleRate, 44100.0f);
        EXPECT_FALSE(node->audioPlayerNode->isPlaying());
    }
}

// ---- Time ---------------------------------------------------------------------------------------

TEST_F(CustomAudioNodeTest, UpdateUIWithoutAFileStopsThePlayerAndReadsZero)
{
    auto node = makeNode();
    node->audioPlayerNode->play();
    play(0.1);
    // With no file, updateUI stops the player, and currentTime must be exactly 0, never NaN.
    node->updateUI();
    EXPECT_FALSE(node->audioPlayerNode->isPlaying());
    EXPECT_EQ(node->currentTime, 0.0f);
    EXPECT_FALSE(std::isnan(node->currentTime));
    EXPECT_EQ(node->currentPosition, 0);
}

TEST_F(CustomAudioNodeTest, TimeCountsInSecondsOfTheFileAtAnyRate)
{
    // Two rates, so time is checked in seconds and position in frames, where frames = seconds ×
    // rate. For example, 2 s at 48000 Hz is 96000 frames.
    for (const double rate : {44100.0, 48000.0}) {
        const auto url = toneFile("three-seconds-" + std::to_string(int(rate)) + ".wav", rate, 3.0);
        auto node = playing(url, 2.0);
        EXPECT_NEAR(node->currentTime, 2.0, 0.02) << rate;
        EXPECT_NEAR(double(node->currentPosition), 2.0 * rate, 0.02 * rate) << rate;

        play(0.9); // 2.9 s: still inside the file
        node->updateUI();
        EXPECT_NEAR(node->currentTime, 2.9, 0.02) << rate;
        EXPECT_TRUE(node->audioPlayerNode->isPlaying()) << rate;

        // 2.9 + 0.2 = 3.1 s, which is past the 3 s end. updateUI stops the player, reports
        // currentTime as 0 and pins currentPosition at the length in frames.
        play(0.2); // past the end: stopped and 0
        node->updateUI();
        EXPECT_FALSE(node->audioPlayerNode->isPlaying()) << rate;
        EXPECT_EQ(node->currentTime, 0.0f) << rate;
        EXPECT_EQ(node->currentPosition, node->audioLengthSamples) << rate;
    }
}

// ---- Seeking ------------------------------------------------------------------------------------

TEST_F(CustomAudioNodeTest, SeekMovesRelativeToTheLastPositionAndPlays)
{
    const auto url = toneFile("five-seconds.wav", 44100, 5.0);
    auto node = playing(url, 1.0);
    ASSERT_NEAR(node->currentTime, 1.0, 0.02);
    log.clear();

    // The target frame is 3.0 × 44100 = 132300, and the player keeps playing from there.
    node->seek(3.0f);
    EXPECT_TRUE(node->audioPlayerNode->isPlaying());
    EXPECT_NEAR(double(node->seekFrame), 3.0 * 44100, 0.02 * 44100);
    EXPECT_EQ(node->currentPosition, node->seekFrame);
    EXPECT_NEAR(node->currentTime, 3.0, 0.02);
    // The logged seek time starts with 2., the difference between the 3 s target and the 1 s the
    // node had reached.
    EXPECT_TRUE(log.containsPrefix("Seek Time:2."));
    EXPECT_TRUE(log.contains(std::to_string(node->seekFrame) + " " + std::to_string(node->seekFrame)));
    // The logged positions are the frames left: 5 × 44100 = 220500, minus seekFrame, is about
    // 88200.
    EXPECT_TRUE(log.contains("Positions: " + std::to_string(node->audioLengthSamples - node->seekFrame)));

    play(0.5);
    node->updateUI();
    // Time keeps counting from the seek point: 3.0 + 0.5.
    EXPECT_NEAR(node->currentTime, 3.5, 0.02);
}

TEST_F(CustomAudioNodeTest, SeekPastTheEndLeavesThePlayerStoppedUntilTheNextUpdate)
{
    const auto url = toneFile("five-seconds.wav", 44100, 5.0);
    auto node = playing(url, 1.0);
    const float before = node->currentTime;

    // 60 s is past the 5 s file, so seekFrame and currentPosition clamp to 220500 frames. The
    // player does not start, and currentTime keeps its old value.
    node->seek(60.0f);
    EXPECT_FALSE(node->audioPlayerNode->isPlaying());
    EXPECT_EQ(node->currentPosition, node->audioLengthSamples);
    EXPECT_EQ(node->seekFrame, node->audioLengthSamples);
    EXPECT_EQ(node->currentTime, before);
    play(0.5);
    EXPECT_FALSE(node->audioPlayerNode->isPlaying());

    // The update then sees the end and reports 0.
    node->updateUI();
    EXPECT_FALSE(node->audioPlayerNode->isPlaying());
    EXPECT_EQ(node->currentTime, 0.0f);
}

TEST_F(CustomAudioNodeTest, SeekToANegativeTimePlaysFromTheStart)
{
    const auto url = toneFile("five-seconds.wav", 44100, 5.0);
    auto node = playing(url, 2.0);
    // A negative target clamps to frame 0 and plays from the start.
    node->seek(-3.0f);
    EXPECT_EQ(node->seekFrame, 0);
    EXPECT_EQ(node->currentTime, 0.0f);
    EXPECT_TRUE(node->audioPlayerNode->isPlaying());
    play(0.5);
    node->updateUI();
    EXPECT_NEAR(node->currentTime, 0.5, 0.02);
}

TEST_F(CustomAudioNodeTest, SeekWhilePausedPlaysFromTheNewPosition)
{
    const auto url = toneFile("five-seconds.wav", 44100, 5.0);
    auto node = playing(url, 1.0);
    node->audioPlayerNode->pause();
    play(1.0);

    // The seek must restart a paused player as well as move it.
    node->seek(2.5f);
    EXPECT_TRUE(node->audioPlayerNode->isPlaying());
    EXPECT_NEAR(node->currentTime, 2.5, 0.02);
    play(0.5);
    node->updateUI();
    EXPECT_NEAR(node->currentTime, 3.0, 0.02);
}

TEST_F(CustomAudioNodeTest, SeekAfterLoadingAnotherFileCountsFromItsStart)
{
    auto node = playing(toneFile("five-seconds.wav", 44100, 5.0), 1.5);
    ASSERT_NEAR(node->currentTime, 1.5, 0.02);

    // Loading another file resets currentPosition, so the seek counts from the new file's start:
    // 0.5 s at 48000 Hz is frame 24000.
    node->loadFile(toneFile("three-seconds-48000.wav", 48000, 3.0));
    EXPECT_EQ(node->currentPosition, 0);
    node->seek(0.5f);
    EXPECT_EQ(node->seekFrame, 24000);
    // No audio time has passed since the seek, so currentTime must be 0.5 almost exactly.
    EXPECT_NEAR(node->currentTime, 0.5, 1e-6);
}

TEST_F(CustomAudioNodeTest, SeekWithoutAFileOrWithoutANumberDoesNothing)
{
    auto node = makeNode();
    // With no file loaded, the seek neither plays nor logs.
    node->seek(1.0f);
    EXPECT_FALSE(node->audioPlayerNode->isPlaying());
    EXPECT_FALSE(log.containsPrefix("Seek Time:"));

    auto loaded = playing(toneFile("five-seconds.wav", 44100, 5.0), 1.0);
    const auto frame = loaded->seekFrame;
    log.clear();
    // A NaN target is ignored: playback continues, seekFrame keeps its value and nothing is
    // logged.
    loaded->seek(std::nanf(""));
    EXPECT_TRUE(loaded->audioPlayerNode->isPlaying());
    EXPECT_EQ(loaded->seekFrame, frame);
    EXPECT_FALSE(log.containsPrefix("Seek Time:"));

    loaded->seek(std::numeric_limits<float>::infinity()); // clamped to the end
    EXPECT_EQ(loaded->currentPosition, loaded->audioLengthSamples);
    // At the end the player stays stopped, as with the 60 s seek.
    EXPECT_FALSE(loaded->audioPlayerNode->isPlaying());
}

} // namespace
