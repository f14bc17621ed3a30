// The output device under the virtual clock: null and capture outputs pull every 10 ms of virtual
// time, the capture output writes what was played to a WAV file, sources are mixed, and a removed
// or destroyed source is never called again.
#include "AudioFileFixtures.h"

#include "Platform/Audio/AudioFile.h"
#include "Platform/Audio/OutputDevice.h"
#include "Platform/Foundation/MainLoop.h"

#include "LogCapture.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <thread>

using namespace Audio;
using namespace AudioFileFixtures;

namespace {

// Plays a known signal: frame n of the stream is (n / 65536, -n / 131072), exact in float.
class RampSource : public RenderSource {
public:
    // Each call writes `frames` interleaved stereo frames and advances `next` once per frame, so
    // successive pulls continue one unbroken ramp. The modulo keeps both channels below magnitude
    // 1 and exact in float. For example, frame 70000 gives 70000 % 65536 = 4464, so the left
    // channel is 4464 / 65536.
    void render(float* out, int frames) override
    {
        ++calls;
        lastFrames = frames;
        for (int i = 0; i < frames; ++i, ++next) {
            out[2 * i] = static_cast<float>(next % 65536) / 65536.0f;
            out[2 * i + 1] = -static_cast<float>(next % 65536) / 131072.0f;
        }
    }
    // Index of the next frame to produce, which is also the total number of frames played so far.
    // After one 441-frame pull that started at 0, it is 441.
    std::int64_t next = 0;
    int calls = 0;
    int lastFrames = 0;
};

// Adds a constant to both channels.
class ConstantSource : public RenderSource {
public:
    explicit ConstantSource(float value) : value_(value) {}
    // Writes the value over all 2 * frames samples and only then runs the hook, so a hook that
    // removes the source sees this block already filled.
    void render(float* out, int frames) override
    {
        ++calls;
        for (int i = 0; i < 2 * frames; ++i) out[i] = value_;
        if (onRender) onRender();
    }
    // Hook run inside render. The tests use it to remove the source from within its own render, or
    // to start a thread that removes it.
    std::function<void()> onRender;
    int calls = 0;

private:
    float value_;
};

// The output is a shared instance. Resetting it to the null kind before and after each test keeps
// capture settings from leaking between tests.
class OutputDeviceTest : public testing::Test {
protected:
    void SetUp() override { OutputDevice::shared().setKindForTesting("null"); }
    void TearDown() override { OutputDevice::shared().setKindForTesting("null"); }
};

// At 10 ms per pull, 0.5 s of virtual time is 50 pulls of 441 frames, or 22050 frames. The 0.2 s
// after removal must add none, so the file's length stays 22050.
TEST_F(OutputDeviceTest, theCaptureOutputWritesExactlyWhatWasPlayed)
{
    auto& output = OutputDevice::shared();
    const std::string path = fixturePath("played.wav");
    output.setKindForTesting("capture:" + path);
    EXPECT_EQ(output.kind(), "capture");
    EXPECT_EQ(output.capturePath(), path);

    auto source = std::make_shared<RampSource>();
    output.addSource(source);
    TestSupport::advanceBy(0.5);
    EXPECT_EQ(source->calls, 50);       // one pull per 10 ms of virtual time
    EXPECT_EQ(source->lastFrames, 441); // 10 ms at 44.1 kHz

    output.removeSource(source.get());
    TestSupport::advanceBy(0.2); // nothing plays: nothing is added
    // Flushed before the file is opened, so the reader below sees every frame captured so far.
    output.flushCapture();

    AudioFile wav(url(path));
    EXPECT_EQ(wav.processingFormat(), AudioFormat(44100, 2));
    ASSERT_EQ(wav.length(), 22050);
    const PCMBuffer played = readAll(wav);
    // Each frame is compared exactly against the ramp formula. ASSERT stops at the first mismatch,
    // and `<< n` names the failing frame.
    for (FrameCount n = 0; n < played.frameLength(); ++n) {
        ASSERT_EQ(played.channelData(0)[n], static_cast<float>(n % 65536) / 65536.0f) << n;
        ASSERT_EQ(played.channelData(1)[n], -static_cast<float>(n % 65536) / 131072.0f) << n;
    }
}

// The first 0.1 s mixes a and b (0.25 + 0.5 = 0.75) over 4410 frames. The second 0.1 s has a alone
// (0.25). After a is removed, the third 0.1 s adds nothing, which gives 2 * 4410 frames in all.
TEST_F(OutputDeviceTest, sourcesAreSummedAndGoneSourcesDropOut)
{
    auto& output = OutputDevice::shared();
    const std::string path = fixturePath("mix.wav");
    output.setKindForTesting("capture:" + path);
    auto a = std::make_shared<ConstantSource>(0.25f);
    auto b = std::make_shared<ConstantSource>(0.5f);
    output.addSource(a);
    output.addSource(b);
    // Had b been registered twice, the first interval would read 0.25 + 0.5 + 0.5 = 1.25 instead
    // of the 0.75 expected below.
    output.addSource(b); // once only
    TestSupport::advanceBy(0.1);
    // This drops the test's only handle to b. The second interval is expected to hold a alone, so
    // the device must stop calling b without a removeSource call.
    b.reset(); // destroyed without removal
    TestSupport::advanceBy(0.1);
    output.removeSource(a.get());
    const int callsAfterRemoval = a->calls;
    TestSupport::advanceBy(0.1);
    EXPECT_EQ(a->calls, callsAfterRemoval);
    output.flushCapture();

    AudioFile wav(url(path));
    ASSERT_EQ(wav.length(), 2 * 4410);
    const PCMBuffer played = readAll(wav);
    // Frames 0 and 4409 bound the first 0.1 s, and frames 4410 and 8819 bound the second.
    EXPECT_EQ(played.channelData(0)[0], 0.75f);
    EXPECT_EQ(played.channelData(1)[4409], 0.75f);
    EXPECT_EQ(played.channelData(0)[4410], 0.25f);
    EXPECT_EQ(played.channelData(1)[2 * 4410 - 1], 0.25f);
}

TEST_F(OutputDeviceTest, theNullOutputPullsOnlyWhileSomethingPlays)
{
    auto& output = OutputDevice::shared();
    // The kind is checked only when the environment selects the null output; otherwise only the
    // pulling behaviour below is checked.
    if (const char* kind = std::getenv("THRUMBELT_AUDIO_OUTPUT"); kind && std::string(kind) == "null") {
        EXPECT_EQ(output.kind(), "null");
    }
    auto& loop = Foundation::MainLoop::instance();
    // An empty main loop before a source is added and after it is removed shows the null output
    // schedules work only while something plays.
    EXPECT_EQ(loop.pendingCount(), 0u);
    auto source = std::make_shared<RampSource>();
    output.addSource(source);
    TestSupport::advanceBy(1.0);
    // 1 s of virtual time is 100 pulls of 441 frames, which is 44100 frames.
    EXPECT_EQ(source->next, 44100); // real-time pace on the virtual clock
    output.removeSource(source.get());
    TestSupport::advanceBy(0.05);
    EXPECT_EQ(loop.pendingCount(), 0u);
    EXPECT_EQ(source->next, 44100);
}

TEST_F(OutputDeviceTest, aSourceMayRemoveItselfWhileRendering)
{
    auto& output = OutputDevice::shared();
    auto source = std::make_shared<ConstantSource>(0.1f);
    // The advance returns and calls is 1, so removal from inside render neither blocks nor lets a
    // later pull reach the source.
    source->onRender = [&] { output.removeSource(source.get()); };
    output.addSource(source);
    TestSupport::advanceBy(0.1);
    EXPECT_EQ(source->calls, 1);
}

TEST_F(OutputDeviceTest, removeSourceWaitsForARenderInProgress)
{
    auto& output = OutputDevice::shared();
    auto source = std::make_shared<ConstantSource>(0.1f);
    std::mutex mutex;
    std::condition_variable changed;
    bool removerStarted = false;
    bool removerReturned = false;
    std::atomic<bool> renderFinished{false};
    std::atomic<bool> returnedAfterRender{false};
    std::thread remover;
    bool first = true;
    // Only the first render starts the remover. It then holds that render open: first it waits for
    // the remover to start, then it waits up to 100 ms for a return that must not come.
    source->onRender = [&] {
        if (!first) return;
        first = false;
        remover = std::thread([&] {
            {
                std::lock_guard lock(mutex);
                removerStarted = true;
            }
            changed.notify_all();
            output.removeSource(source.get());
            // Read right after removeSource returns. True means the render had finished before
            // removal completed.
            returnedAfterRender = renderFinished.load();
            std::lock_guard lock(mutex);
            removerReturned = true;
            changed.notify_all();
        });
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return removerStarted; });
        // Give a wrong implementation the chance to return while this render is still running.
        changed.wait_for(lock, std::chrono::milliseconds(100), [&] { return removerReturned; });
        EXPECT_FALSE(removerReturned);
        renderFinished = true;
    };
    output.addSource(source);
    TestSupport::advanceBy(0.01);
    // Joined before the std::thread is destroyed, since destroying a joinable thread calls
    // std::terminate.
    remover.join();
    EXPECT_TRUE(returnedAfterRender);
    const int calls = source->calls;
    TestSupport::advanceBy(0.1);
    EXPECT_EQ(source->calls, calls);
}

// On the real clock the null output keeps pace with the wall clock from its first pull: it must
// not start with a burst (which would put every player's time ahead of what is heard).
TEST_F(OutputDeviceTest, theRealTimeNullOutputStartsWithoutABurst)
{
    auto& loop = Foundation::MainLoop::instance();
    loop.useDriver(Foundation::MainLoop::Driver::Real);
    auto& output = OutputDevice::shared();
    output.setKindForTesting("null");

    // Records the frame count of the first pull only, and notifies under the mutex so the waiter
    // cannot miss the change between its predicate check and its wait.
    struct FirstPull : RenderSource {
        void render(float* out, int frames) override
        {
            std::fill(out, out + 2 * frames, 0.0f);
            int expected = 0;
            first.compare_exchange_strong(expected, frames);
            std::lock_guard lock(mutex);
            pulled.notify_all();
        }
        std::atomic<int> first{0};
        std::mutex mutex;
        std::condition_variable pulled;
    };
    auto source = std::make_shared<FirstPull>();
    output.addSource(source);
    {
        std::unique_lock lock(source->mutex);
        source->pulled.wait_for(lock, std::chrono::seconds(5), [&] { return source->first.load() != 0; });
    }
    // The output and clock are restored before the assertions, because a failing ASSERT returns at
    // once and would otherwise leave the real clock to later tests.
    output.removeSource(source.get());
    output.setKindForTesting("null");
    loop.useDriver(Foundation::MainLoop::Driver::Virtual);

    ASSERT_GT(source->first.load(), 0);
    // 22050 frames is 0.5 s at 44.1 kHz.
    EXPECT_LT(source->first.load(), 22050); // far less than half a second of audio
}

TEST_F(OutputDeviceTest, aCaptureFileThatCannotBeCreatedFallsBackToNull)
{
    TestSupport::LogCapture log;
    auto& output = OutputDevice::shared();
    output.setKindForTesting("capture:" + fixturePath("missing-folder/out.wav"));
    EXPECT_EQ(output.kind(), "null");
    EXPECT_EQ(output.capturePath(), "");
    // On failure, this prints the first logged line to show what was logged instead.
    EXPECT_TRUE(log.containsPrefix("Audio output: ")) << (log.lines().empty() ? "" : log.lines().front());
}

} // namespace
