/*
 * Tests of RSAudioEngineManager on the virtual clock: its error type, what construction and
 * loadAudio set up, and how route changes rebuild the player node while carrying the file,
 * playback time and playing state across. A fixture builds a fresh manager once the base fixture
 * has reset the shared session and engine. Its helpers either load, play and refresh a file, or
 * post a hand-made route change and drain the main queue. Route changes arrive either through the
 * session's own thread (changeRoute) or straight through the notification center. The captured
 * console lines are checked for order and counts to tell how many restarts ran.
 */
#include "AudioEngine/RSAudioEngine.h"

#include "AudioEngine/CustomAudioLogText.h"

#include "CustomAudioTestSupport.h"

#include "Platform/Foundation/NotificationCenter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <thread>
#include <unordered_set>

using Audio::PortType;
using Audio::RouteChangeReason;
using CustomAudioTest::play;
using CustomAudioTest::toneFile;

namespace {

// Each test gets its own manager, held by shared_ptr so that one test can drop it and check
// through a weak_ptr that queued work does not keep it alive.
class RSAudioEngineManagerTest : public CustomAudioTest::AudioCoreTest {
protected:
    void SetUp() override
    {
        // The base reset comes first, so the manager configures a session and engine that are
        // already in their reset state.
        AudioCoreTest::SetUp();
        manager = std::make_shared<RSAudioEngineManager>();
    }

    std::shared_ptr<RSAudioEngineManager> manager;

    // A restart replaces audioPlayerNode, so call node() again after every route change rather
    // than keeping the reference it returns.
    CustomAudioNode& node() { return *manager->audioPlayerNode; }
    Audio::Engine& engine() { return *manager->audioEngineObj->audioEngine; }

    // Loads `url`, plays it for `seconds` and refreshes the node's time (as a progress tick does).
    void playFor(const Foundation::URL& url, double seconds)
    {
        // loadAudio leaves the player stopped, so play() is needed. The null output renders in 10
        // ms steps, so after updateUI the time lands near `seconds`, for example 42 s within 0.02.
        manager->loadAudio(url);
        node().audioPlayerNode->play();
        play(seconds);
        node().updateUI();
    }

    // Posts a route change on the calling thread and runs what it handed to the main queue.
    static void postRouteChange(Foundation::UserInfo userInfo)
    {
        // The post happens on the calling thread with no sender, so a test can hand in user info
        // that the session itself would never build.
        Foundation::NotificationCenter::defaultCenter().post(Audio::AudioSession::routeChangeNotification, {},
                                                             std::move(userInfo));
        Foundation::MainLoop::instance().runUntilIdle();
    }
};

// ---- The error ----------------------------------------------------------------------------------

TEST(RSAudioEngineManagerError, IsAPayloadFreeCaseCarriedByAFoundationError)
{
    // Inserting the same case twice leaves one entry, which shows the case hashes and compares
    // with no payload.
    EXPECT_EQ(RSAudioEngineManagerError::invalidAssetFile, RSAudioEngineManagerError::invalidAssetFile);
    std::unordered_set<RSAudioEngineManagerError> set{RSAudioEngineManagerError::invalidAssetFile,
                                                      RSAudioEngineManagerError::invalidAssetFile};
    EXPECT_EQ(set.size(), 1u);

    // Catching the exception as Foundation::Error shows that it derives from it. The domain is the
    // enum's name, and invalidAssetFile maps to code 0.
    try {
        throw RSAudioEngineManagerException(RSAudioEngineManagerError::invalidAssetFile);
    } catch (const Foundation::Error& error) {
        EXPECT_EQ(error.domain(), "RSAudioEngineManagerError");
        EXPECT_EQ(error.code(), 0);
        EXPECT_FALSE(error.localizedDescription().empty());
        const auto* carried = dynamic_cast<const RSAudioEngineManagerException*>(&error);
        ASSERT_NE(carried, nullptr);
        EXPECT_EQ(carried->error(), RSAudioEngineManagerError::invalidAssetFile);
    }
}

// ---- Construction and loading --------------------------------------------------------------------

TEST_F(RSAudioEngineManagerTest, StartsTheEngineSetsUpThePlaybackSessionAndBuildsAnEmptyNode)
{
    // The constructor configures the shared session: Playback category, default-to-speaker, and
    // active.
    auto& session = Audio::AudioSession::sharedInstance();
    EXPECT_EQ(manager->audioSession, &session);
    EXPECT_EQ(session.category(), Audio::SessionCategory::Playback);
    EXPECT_EQ(session.categoryOptions(), Audio::SessionOptionDefaultToSpeaker);
    EXPECT_TRUE(session.isActive());

    // The node starts with no file and shares the manager's engine. The environment node, the
    // timer and the headphones flag all stay unset until something happens.
    EXPECT_TRUE(engine().isRunning());
    ASSERT_TRUE(manager->audioPlayerNode);
    EXPECT_FALSE(node().audioFileURL);
    EXPECT_EQ(node().audioEngine, manager->audioEngineObj->audioEngine);
    EXPECT_FALSE(manager->environmentNode);
    EXPECT_FALSE(manager->playerTimer);
    EXPECT_FALSE(manager->areHeadphonesConnected);
    EXPECT_FALSE(log.containsPrefix("Something Went Wrong"));
}

// Only the session's own error is injected; the manager's reaction shows in the log and in its
// later behaviour.
TEST_F(RSAudioEngineManagerTest, SessionFailuresAreLoggedAndTheManagerStillWorks)
{
    const Foundation::Error failure(Audio::AudioSession::errorDomain, 1, "The session said no.");
    // Each breaker makes one session call fail. The reset at the top of the loop clears the
    // previous breaker's failure.
    const std::function<void(Audio::AudioSession&)> breakers[] = {
        [&](Audio::AudioSession& s) { s.setCategoryFailureForTesting(failure); },
        [&](Audio::AudioSession& s) { s.setActiveFailureForTesting(failure); },
    };
    for (const auto& breakSession : breakers) {
        Audio::AudioSession::sharedInstance().resetForTesting();
        breakSession(Audio::AudioSession::sharedInstance());
        // The log is cleared before construction, so indexOf sees only this manager's lines.
        log.clear();
        auto other = std::make_shared<RSAudioEngineManager>();
        const long description = indexOf("The session said no.");
        ASSERT_GE(description, 0);
        // The session's description comes first, and the fixed "Something Went Wrong" line follows
        // on the very next line.
        EXPECT_EQ(indexOf("Something Went Wrong While Overriding Output Audio Port"), description + 1);
        EXPECT_FALSE(Audio::AudioSession::sharedInstance().isActive());
        ASSERT_TRUE(other->audioPlayerNode);
        // Even with the session inactive, loading a one-second file at 44.1 kHz gives 44100
        // samples.
        other->loadAudio(toneFile("one-second.wav", 44100, 1.0));
        EXPECT_EQ(other->audioPlayerNode->audioLengthSamples, 44100);
        // The reset stops the injected failure from reaching the next breaker or the fixture's
        // TearDown.
        Audio::AudioSession::sharedInstance().resetForTesting();
    }
}

TEST_F(RSAudioEngineManagerTest, LoadAudioStartsAStoppedEngineAndDoesNotPlay)
{
    // The engine is stopped first, so the running check below can only pass if loadAudio started
    // it.
    engine().stop();
    manager->loadAudio(toneFile("one-second.wav", 44100, 1.0));
    EXPECT_TRUE(engine().isRunning());
    EXPECT_EQ(node().audioLengthSamples, 44100);
    EXPECT_FALSE(node().audioPlayerNode->isPlaying());
}

// A start failure must reach the caller as the engine's own Foundation error, not wrapped in the
// manager's exception. The node then keeps no URL.
TEST_F(RSAudioEngineManagerTest, LoadAudioPassesEngineAndFileErrorsThrough)
{
    engine().stop();
    Audio::Engine::setStartFailureForTesting(
        Foundation::Error(Audio::Engine::errorDomain, Audio::Engine::CannotStart, "No output."));
    try {
        manager->loadAudio(toneFile("one-second.wav", 44100, 1.0));
        ADD_FAILURE() << "loaded without an engine";
    } catch (const RSAudioEngineManagerException&) {
        ADD_FAILURE() << "the engine's error was replaced";
    } catch (const Foundation::Error& error) {
        EXPECT_EQ(error.domain(), Audio::Engine::errorDomain);
    }
    EXPECT_FALSE(node().audioFileURL);

    // The start failure is set through a static setter, so it is cleared before the next load. A
    // missing file then raises the manager's own exception.
    Audio::Engine::setStartFailureForTesting(std::nullopt);
    EXPECT_THROW(manager->loadAudio(Foundation::URL::fileURL("/nonexistent/song.mp3")), RSAudioEngineManagerException);
}

// ---- Route changes ------------------------------------------------------------------------------

TEST_F(RSAudioEngineManagerTest, HeadphonesPluggedInAt42SecondsContinueOnAFreshNode)
{
    // Renders 42 s of audio on the virtual clock.
    const auto url = toneFile("fifty-seconds.wav", 44100, 50.0, 1);
    playFor(url, 42.0);
    ASSERT_NEAR(node().currentTime, 42.0, 0.02);
    node().setSoundSourcePosition(5, 0, 0);
    const auto old = manager->audioPlayerNode;
    // The restart logs "CurrentTime: " followed by the old node's time, formatted by
    // CustomAudioLogText::number. Building the same text locates where the restart began.
    const std::string restartLine = "CurrentTime: " + CustomAudioLogText::number(old->currentTime);
    log.clear();

    // changeRoute waits for delivery on the session thread and drains the main queue, so the
    // restart has finished when it returns.
    changeRoute({port(PortType::Headphones, "Headphones")}, RouteChangeReason::NewDeviceAvailable);

    ASSERT_NE(manager->audioPlayerNode, old);
    EXPECT_TRUE(manager->areHeadphonesConnected);
    EXPECT_EQ(node().audioFileURL, url);
    EXPECT_NEAR(node().currentTime, 42.0, 0.02);
    EXPECT_TRUE(node().audioPlayerNode->isPlaying());
    EXPECT_EQ(node().audioPlayerNode->position(), (Audio::Point3D{0, 0, 0}));
    EXPECT_FALSE(old->audioPlayerNode->isPlaying());

    // "Headphones Plugged In" comes after the restart's lines.
    const long restart = indexOf(restartLine);
    ASSERT_GE(restart, 0);
    // The searches start at the restart line, so a Seek Time or Plugged In line left from earlier
    // cannot match.
    const long seek = indexOfPrefix("Seek Time:", restart);
    const long plugged = indexOf("Headphones Plugged In", restart);
    EXPECT_GT(seek, restart);
    EXPECT_GT(plugged, seek);

    // The new node keeps advancing on the clock: one more second takes it from 42 to 43 s, within
    // 0.05.
    play(1.0);
    node().updateUI();
    EXPECT_NEAR(node().currentTime, 43.0, 0.05);
}

// A restart happens only for Headphones or BluetoothHFP outputs with the NewDeviceAvailable
// reason, once per matching port. Two matching ports therefore restart twice, and other port types
// or reasons do nothing.
TEST_F(RSAudioEngineManagerTest, OnlyHeadphoneAndHandsFreeOutputsRestartOncePerPort)
{
    const auto url = toneFile("five-seconds.wav", 44100, 5.0);
    struct Case {
        const char* name;
        std::vector<Audio::PortDescription> outputs;
        RouteChangeReason reason;
        int restarts;
    };
    const Case cases[] = {
        {"wired headphones", {port(PortType::Headphones)}, RouteChangeReason::NewDeviceAvailable, 1},
        {"hands-free headset", {port(PortType::BluetoothHFP)}, RouteChangeReason::NewDeviceAvailable, 1},
        {"A2DP headset", {port(PortType::BluetoothA2DP)}, RouteChangeReason::NewDeviceAvailable, 0},
        {"AirPlay", {port(PortType::AirPlay)}, RouteChangeReason::NewDeviceAvailable, 0},
        {"car audio", {port(PortType::CarAudio)}, RouteChangeReason::NewDeviceAvailable, 0},
        {"speaker", {port(PortType::BuiltInSpeaker)}, RouteChangeReason::NewDeviceAvailable, 0},
        {"two matching outputs", {port(PortType::Headphones), port(PortType::BluetoothHFP)},
         RouteChangeReason::NewDeviceAvailable, 2},
        {"headphones, other reason", {port(PortType::Headphones)}, RouteChangeReason::CategoryChange, 0},
        {"headphones, override", {port(PortType::Headphones)}, RouteChangeReason::Override, 0},
    };
    for (const auto& c : cases) {
        // The session and the headphones flag are reset for each case, so each case starts
        // unplugged. playFor then loads onto whichever node is current.
        Audio::AudioSession::sharedInstance().resetForTesting();
        manager->areHeadphonesConnected = false;
        playFor(url, 1.5);
        const auto before = manager->audioPlayerNode;
        const float time = node().currentTime;
        log.clear();

        changeRoute(c.outputs, c.reason);

        // Only this manager's node is at 1.5 s, so its restarts are counted exactly.
        EXPECT_EQ(log.count("CurrentTime: " + CustomAudioLogText::number(time)), std::size_t(c.restarts)) << c.name;
        EXPECT_GE(log.count("Headphones Plugged In"), std::size_t(c.restarts)) << c.name;
        // The node is replaced and the flag set exactly when at least one restart is expected.
        EXPECT_EQ(manager->audioPlayerNode != before, c.restarts > 0) << c.name;
        EXPECT_EQ(manager->areHeadphonesConnected, c.restarts > 0) << c.name;
        EXPECT_NEAR(node().currentTime, time, 0.001) << c.name;
        // Playback continues in every case, whether or not the node was replaced.
        EXPECT_TRUE(node().audioPlayerNode->isPlaying()) << c.name;
        // Retired nodes leave nothing behind: the main mixer and one chain.
        EXPECT_EQ(engine().attachedNodes().size(), 7u) << c.name;
    }
}

// Headphones are plugged in at 0.5 s and played for 1 s more. Pulling them out with
// OldDeviceUnavailable then restarts again and clears the flag, and playback goes on at 1.5 s.
TEST_F(RSAudioEngineManagerTest, HeadphonesPulledOutRestartAndPlaybackContinues)
{
    playFor(toneFile("five-seconds.wav", 44100, 5.0), 0.5);
    changeRoute({port(PortType::Headphones)}, RouteChangeReason::NewDeviceAvailable);
    ASSERT_TRUE(manager->areHeadphonesConnected);
    play(1.0);
    node().updateUI();
    const auto before = manager->audioPlayerNode;
    log.clear();

    changeRoute({port(PortType::BuiltInSpeaker, "Speaker")}, RouteChangeReason::OldDeviceUnavailable);

    EXPECT_NE(manager->audioPlayerNode, before);
    EXPECT_FALSE(manager->areHeadphonesConnected);
    EXPECT_TRUE(log.contains("Headphones Pulled Out"));
    EXPECT_NEAR(node().currentTime, 1.5, 0.02);
    EXPECT_TRUE(node().audioPlayerNode->isPlaying());
}

// A real change with reason Unknown is delivered and drained before `before` is taken, so its
// effect is not counted against the cases below.
TEST_F(RSAudioEngineManagerTest, MalformedRouteChangesAreIgnored)
{
    using Foundation::UserInfo;
    const auto reasonKey = Audio::AudioSession::routeChangeReasonKey;
    const auto previousKey = Audio::AudioSession::routeChangePreviousRouteKey;
    const Audio::RouteDescription headphones{{port(PortType::Headphones)}};
    Audio::AudioSession::sharedInstance().simulateRouteChange({port(PortType::Headphones)},
                                                              RouteChangeReason::Unknown);
    Audio::AudioSession::sharedInstance().waitForDeliveriesForTesting();
    Foundation::MainLoop::instance().runUntilIdle();

    struct Case {
        const char* name;
        UserInfo userInfo;
    };
    // The cases are: no user info at all, no reason, a reason stored as a string, the case named
    // "unavailable" lacking the previous route, and a reason outside the known values. Each must
    // leave the node in place.
    const Case cases[] = {
        {"no user info", {}},
        {"no reason", {{previousKey, headphones}}},
        {"reason of another type", {{reasonKey, std::string("1")}}},
        {"unavailable without the previous route", {{reasonKey, std::uint64_t{2}}}},
        {"unknown reason", {{reasonKey, std::uint64_t{77}}, {previousKey, headphones}}},
    };
    const auto before = manager->audioPlayerNode;
    for (const auto& c : cases) {
        postRouteChange(c.userInfo);
        EXPECT_EQ(manager->audioPlayerNode, before) << c.name;
    }
    // No "CurrentTime: " line anywhere means no restart began for any case.
    EXPECT_FALSE(log.containsPrefix("CurrentTime: "));
}

// Even with nothing loaded, a matching change still builds a new node and logs time 0.0 and
// Plugged In. It skips the length and seek lines, and the new node has no file.
TEST_F(RSAudioEngineManagerTest, ARouteChangeBeforeAnyLoadRebuildsTheNodeAndLoadsNothing)
{
    const auto before = manager->audioPlayerNode;
    log.clear();
    changeRoute({port(PortType::Headphones)}, RouteChangeReason::NewDeviceAvailable);
    ASSERT_NE(manager->audioPlayerNode, before);
    EXPECT_FALSE(node().audioFileURL);
    EXPECT_FALSE(node().audioFile);
    EXPECT_FALSE(node().audioPlayerNode->isPlaying());
    EXPECT_TRUE(log.contains("CurrentTime: 0.0"));
    EXPECT_FALSE(log.containsPrefix("AudioLengthSeconds: "));
    EXPECT_FALSE(log.containsPrefix("Seek Time:"));
    EXPECT_TRUE(log.contains("Headphones Plugged In"));
}

// Both pause and stop are tried. After the restart, the player stays quiet at 2 s through another
// second of clock, and play() resumes it so that 0.5 s more gives 2.5 s.
TEST_F(RSAudioEngineManagerTest, APausedOrStoppedPlayerStaysQuietAtItsPositionAfterARestart)
{
    const auto url = toneFile("five-seconds.wav", 44100, 5.0);
    const std::function<void(Audio::PlayerNode&)> quieten[] = {
        [](Audio::PlayerNode& p) { p.pause(); },
        [](Audio::PlayerNode& p) { p.stop(); },
    };
    for (const auto& makeQuiet : quieten) {
        playFor(url, 2.0);
        makeQuiet(*node().audioPlayerNode);
        changeRoute({port(PortType::Headphones)}, RouteChangeReason::NewDeviceAvailable);

        EXPECT_FALSE(node().audioPlayerNode->isPlaying());
        EXPECT_NEAR(node().currentTime, 2.0, 0.02);
        play(1.0);
        node().updateUI();
        EXPECT_FALSE(node().audioPlayerNode->isPlaying());
        EXPECT_NEAR(node().currentTime, 2.0, 0.02);

        // Playing again goes on from there.
        node().audioPlayerNode->play();
        play(0.5);
        node().updateUI();
        EXPECT_NEAR(node().currentTime, 2.5, 0.02);
        // The session is reset so the next quieting method starts from an unplugged route.
        Audio::AudioSession::sharedInstance().resetForTesting();
    }
}

// After a restart, the old player and each of its five effect units are detached, while the new
// chain's last unit is attached. The engine is left with 7 nodes.
TEST_F(RSAudioEngineManagerTest, TheRetiredNodeIsStoppedAndDetached)
{
    playFor(toneFile("five-seconds.wav", 44100, 5.0), 1.0);
    const auto old = manager->audioPlayerNode;
    changeRoute({port(PortType::Headphones)}, RouteChangeReason::NewDeviceAvailable);

    EXPECT_FALSE(old->audioPlayerNode->isPlaying());
    for (const std::shared_ptr<Audio::Node>& unit :
         std::vector<std::shared_ptr<Audio::Node>>{old->audioPlayerNode, old->environmentNode, old->audioEchoNode,
                                                   old->lowPassNode, old->reverbNode, old->highPassNode})
        EXPECT_FALSE(unit->isAttached());
    EXPECT_TRUE(node().highPassNode->isAttached());
    EXPECT_EQ(engine().attachedNodes().size(), 7u);
}

// With the engine stopped and unable to start, the restart logs the engine error and keeps the old
// node attached. It writes no length or seek line, but still logs Plugged In.
TEST_F(RSAudioEngineManagerTest, WhenTheEngineCannotStartTheRestartKeepsTheOldNode)
{
    playFor(toneFile("five-seconds.wav", 44100, 5.0), 1.0);
    node().audioPlayerNode->pause();
    engine().stop();
    Audio::Engine::setStartFailureForTesting(
        Foundation::Error(Audio::Engine::errorDomain, Audio::Engine::CannotStart, "No output."));
    const auto old = manager->audioPlayerNode;
    log.clear();

    changeRoute({port(PortType::Headphones)}, RouteChangeReason::NewDeviceAvailable);

    EXPECT_EQ(manager->audioPlayerNode, old);
    EXPECT_TRUE(old->highPassNode->isAttached());
    EXPECT_TRUE(log.contains("Error starting engine: No output."));
    EXPECT_FALSE(log.containsPrefix("AudioLengthSeconds: "));
    EXPECT_FALSE(log.containsPrefix("Seek Time:"));
    EXPECT_TRUE(log.contains("Headphones Plugged In"));

    // Once the engine starts again, the kept node plays on from where it was.
    Audio::Engine::setStartFailureForTesting(std::nullopt);
    // Once starting works again, the kept node resumes from 1.0 s, so 0.5 s more gives 1.5 s.
    engine().start();
    node().audioPlayerNode->play();
    play(0.5);
    node().updateUI();
    EXPECT_NEAR(node().currentTime, 1.5, 0.02);
}

// The song is copied, played for 1 s, then deleted. The reload on the new node fails without any
// exception reaching changeRoute, leaving a node with no file, not playing, at time 0.
TEST_F(RSAudioEngineManagerTest, AFileThatCannotBeReloadedLeavesTheNewNodeEmpty)
{
    const std::string path = TestSupport::temporaryRoot() + "/soon-gone.wav";
    std::filesystem::copy_file(toneFile("five-seconds.wav", 44100, 5.0).path(), path,
                               std::filesystem::copy_options::overwrite_existing);
    playFor(Foundation::URL::fileURL(path), 1.0);
    std::filesystem::remove(path);

    changeRoute({port(PortType::Headphones)}, RouteChangeReason::NewDeviceAvailable);

    EXPECT_FALSE(node().audioFile);
    EXPECT_FALSE(node().audioPlayerNode->isPlaying());
    EXPECT_EQ(node().currentTime, 0.0f);
}

// Delivery is awaited but the main queue is not drained, so the restart sits queued when the
// manager is dropped.
TEST_F(RSAudioEngineManagerTest, ARestartQueuedForAManagerThatIsGoneDoesNothing)
{
    playFor(toneFile("five-seconds.wav", 44100, 5.0), 0.7);
    const std::string restartLine = "CurrentTime: " + CustomAudioLogText::number(node().currentTime);
    std::weak_ptr<RSAudioEngineManager> weak = manager;
    Audio::AudioSession::sharedInstance().simulateRouteChange({port(PortType::Headphones)},
                                                              RouteChangeReason::NewDeviceAvailable);
    Audio::AudioSession::sharedInstance().waitForDeliveriesForTesting();
    manager.reset();
    EXPECT_TRUE(weak.expired()); // the queued restart does not keep it alive
    log.clear();
    // Draining the queue now must not run the restart, so no restart line for 0.7 s appears.
    Foundation::MainLoop::instance().runUntilIdle();
    EXPECT_FALSE(log.contains(restartLine));
}

// The main thread seeks and reads the time without pause while route changes arrive on the
// session's thread (run this one under ThreadSanitizer too).
TEST_F(RSAudioEngineManagerTest, RouteChangesFromTheSessionThreadDoNotRaceWithTheMainThread)
{
    // The session thread alternates between headphones with NewDeviceAvailable (even i) and
    // speaker with OldDeviceUnavailable (odd i), waiting for each delivery.
    const auto url = toneFile("five-seconds.wav", 44100, 5.0);
    playFor(url, 0.5);
    auto& session = Audio::AudioSession::sharedInstance();
    constexpr int changes = 20;
    std::thread poster([&session] {
        for (int i = 0; i < changes; ++i) {
            session.simulateRouteChange({port(i % 2 ? PortType::BuiltInSpeaker : PortType::Headphones)},
                                        i % 2 ? RouteChangeReason::OldDeviceUnavailable
                                              : RouteChangeReason::NewDeviceAvailable);
            session.waitForDeliveriesForTesting();
        }
    });
    auto& loop = Foundation::MainLoop::instance();
    std::size_t restarts = 0;
    // The loop stops once the log shows as many restart lines as changes were posted, or after
    // 2000 steps of 10 ms.
    for (int i = 0; i < 2000 && restarts < std::size_t(changes); ++i) {
        // i % 7 runs from 0 to 6, so the seeks cycle through 1.0, 1.25 and so on up to 2.5 s, all
        // inside the 5 s tone.
        node().seek(1.0f + float(i % 7) * 0.25f);
        node().updateUI();
        EXPECT_GE(node().currentTime, 0.0f);
        loop.advance(0.01);
        restarts = log.count("Headphones Plugged In") + log.count("Headphones Pulled Out");
    }
    poster.join();
    session.waitForDeliveriesForTesting();
    // After the poster finishes, the loop runs until all 20 restart lines are logged. Half should
    // be Plugged In and half Pulled Out, with the file and the 7 attached nodes kept.
    loop.runUntil([&] {
        return log.count("Headphones Plugged In") + log.count("Headphones Pulled Out") >= std::size_t(changes);
    });
    EXPECT_GE(log.count("Headphones Plugged In"), std::size_t(changes / 2));
    EXPECT_GE(log.count("Headphones Pulled Out"), std::size_t(changes / 2));
    EXPECT_EQ(node().audioFileURL, url);
    EXPECT_EQ(engine().attachedNodes().size(), 7u);
}

} // namespace
