#include "Platform/Audio/DspEcho.h"
#include "Platform/Audio/DspReverb.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace Audio::Dsp;

namespace {

// Sum of the samples in [from, to): a one-pole low-pass keeps the area of an impulse.
double area(const std::vector<float>& v, int from, int to)
{
    double s = 0;
    for (int i = from; i < to; ++i)
        s += v[static_cast<std::size_t>(i)];
    return s;
}

std::vector<float> echoOfImpulse(const EchoSettings& settings, int frames)
{
    EchoProcessor echo(44100);
    echo.setSettings(settings);
    std::vector<float> signal(static_cast<std::size_t>(frames), 0.0f);
    signal[0] = 1;
    // In small blocks, so the delay line wraps across calls.
    for (int done = 0; done < frames; done += 441) {
        float* channels[] = {signal.data() + done};
        echo.process(channels, 1, std::min(441, frames - done));
    }
    return signal;
}

} // namespace

TEST(DspEcho, RepeatsAfterTheDelayWithFeedback)
{
    EchoSettings s;
    s.delaySeconds = 0.1;
    s.feedbackPercent = 50;
    s.lowPassCutoff = 22050;
    s.wetDryMixPercent = 50;
    const auto out = echoOfImpulse(s, 44100);
    EXPECT_NEAR(out[0], 0.5f, 0.05f);                 // dry half plus the first bit of smoothing
    EXPECT_NEAR(area(out, 1, 4400), 0.0, 0.05);       // nothing before the echo
    EXPECT_NEAR(area(out, 4400, 8800), 0.5, 0.01);    // first echo: wet half
    EXPECT_NEAR(area(out, 8800, 13200), 0.25, 0.01);  // second: times the feedback
    s.feedbackPercent = -50;
    const auto inverted = echoOfImpulse(s, 44100);
    EXPECT_NEAR(area(inverted, 8800, 13200), -0.25, 0.01);
}

TEST(DspEcho, LowPassDullsTheRepeats)
{
    EchoSettings s;
    s.delaySeconds = 0.05;
    s.feedbackPercent = 0;
    s.wetDryMixPercent = 100;
    s.lowPassCutoff = 22050;
    const auto bright = echoOfImpulse(s, 4410);
    s.lowPassCutoff = 200;
    const auto dull = echoOfImpulse(s, 4410);
    const int at = 2205;
    EXPECT_GT(bright[at], 10 * dull[at]);
    EXPECT_NEAR(area(dull, at, 4410), 1.0, 0.05);
}

TEST(DspEcho, DryOnlyMixPassesTheInputUnchanged)
{
    EchoSettings s;
    s.wetDryMixPercent = 0;
    s.delaySeconds = 0.01;
    EchoProcessor echo(44100);
    echo.setSettings(s);
    std::vector<float> signal(2000);
    for (std::size_t i = 0; i < signal.size(); ++i)
        signal[i] = std::sin(0.01f * i);
    auto copy = signal;
    float* channels[] = {signal.data()};
    echo.process(channels, 1, 2000);
    EXPECT_EQ(signal, copy);
}

TEST(DspReverb, TailLengthFollowsTheRoom)
{
    auto tailEnergyAfter = [](const RoomShape& room, double seconds) {
        ReverbProcessor reverb(44100);
        reverb.setRoom(room);
        const int frames = 3 * 44100;
        std::vector<float> l(frames, 0), r(frames, 0);
        l[0] = r[0] = 1;
        float* channels[] = {l.data(), r.data()};
        reverb.process(channels, 2, frames, 1.0f);
        double e = 0;
        for (int i = static_cast<int>(seconds * 44100); i < frames; ++i)
            e += double(l[static_cast<std::size_t>(i)]) * l[static_cast<std::size_t>(i)];
        for (float v : l)
            EXPECT_TRUE(std::isfinite(v));
        return e;
    };
    const RoomShape small{0.70, 0.40, 0.6, 1.0, 0.004, 1.0};
    const RoomShape cathedral{0.97, 0.15, 1.6, 1.0, 0.05, 1.0};
    const double smallLate = tailEnergyAfter(small, 1.0);
    const double cathedralLate = tailEnergyAfter(cathedral, 1.0);
    EXPECT_GT(cathedralLate, 1000 * smallLate);
    EXPECT_GT(tailEnergyAfter(small, 0.0), 0.0);
}

TEST(DspReverb, NoMixLeavesTheSignal)
{
    ReverbProcessor reverb(44100);
    std::vector<float> l(1000), r(1000);
    for (std::size_t i = 0; i < l.size(); ++i) {
        l[i] = std::sin(0.05f * i);
        r[i] = std::cos(0.03f * i);
    }
    auto l0 = l, r0 = r;
    float* channels[] = {l.data(), r.data()};
    reverb.process(channels, 2, 1000, 0.0f);
    EXPECT_EQ(l, l0);
    EXPECT_EQ(r, r0);
}
