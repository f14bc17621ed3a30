#include "Platform/Audio/DspHrtf.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

using namespace Audio::Dsp;

namespace {

std::shared_ptr<HrtfDatabase> database()
{
    auto set = HrtfDatabase::shared(44100);
    EXPECT_NE(set, nullptr);
    return set;
}

double energy(const std::vector<float>& v)
{
    double e = 0;
    for (float x : v)
        e += double(x) * x;
    return e;
}

int onset(const std::vector<float>& v)
{
    float peak = 0;
    for (float x : v)
        peak = std::max(peak, std::abs(x));
    for (std::size_t i = 0; i < v.size(); ++i)
        if (std::abs(v[i]) >= 0.2f * peak)
            return static_cast<int>(i);
    return -1;
}

} // namespace

TEST(DspHrtf, GeometryMapsSceneAxesToTheResponseFrame)
{
    struct Case {
        float x, y, z;
        Direction expected;
        float distance;
    } cases[] = {
        {0, 0, -2, {1, 0, 0}, 2},   // ahead (the listener faces -z)
        {0, 0, 3, {-1, 0, 0}, 3},   // behind
        {5, 0, 0, {0, -1, 0}, 5},   // right
        {-5, 0, 0, {0, 1, 0}, 5},   // left
        {0, 4, 0, {0, 0, 1}, 4},    // above
        {0, 0, 0, {1, 0, 0}, 0},    // at the listener: ahead, no NaN
    };
    for (const auto& c : cases) {
        float d = -1;
        const Direction dir = directionFromListener(c.x, c.y, c.z, 0, 0, 0, &d);
        EXPECT_NEAR(dir.x, c.expected.x, 1e-6);
        EXPECT_NEAR(dir.y, c.expected.y, 1e-6);
        EXPECT_NEAR(dir.z, c.expected.z, 1e-6);
        EXPECT_NEAR(d, c.distance, 1e-6);
    }
    // Relative to a listener that moved.
    const Direction dir = directionFromListener(3, 0, 0, 2, 0, 0, nullptr);
    EXPECT_NEAR(dir.y, -1, 1e-6);
}

TEST(DspHrtf, InverseDistanceGain)
{
    EXPECT_FLOAT_EQ(inverseDistanceGain(0), 1);
    EXPECT_FLOAT_EQ(inverseDistanceGain(0.5f), 1);
    EXPECT_FLOAT_EQ(inverseDistanceGain(1), 1);
    EXPECT_FLOAT_EQ(inverseDistanceGain(2), 0.5f);
    EXPECT_FLOAT_EQ(inverseDistanceGain(10), 0.1f);
    const float far = inverseDistanceGain(std::sqrt(3.0f) * 500);
    EXPECT_NEAR(far, 1.0f / 866.0f, 1e-5);
    EXPECT_FLOAT_EQ(inverseDistanceGain(1e9f), inverseDistanceGain(100000));
    EXPECT_FLOAT_EQ(inverseDistanceGain(NAN), inverseDistanceGain(100000));
}

TEST(DspHrtf, ResponsesOfASideSourceFavourTheNearEar)
{
    auto set = database();
    ASSERT_NE(set, nullptr);
    const int n = set->filterLength();
    ASSERT_GT(n, 32);
    std::vector<float> left(static_cast<std::size_t>(n)), right(static_cast<std::size_t>(n));
    set->impulseResponses(0, -1, 0, left.data(), right.data()); // right of the listener
    EXPECT_GT(energy(right), 4 * energy(left));
    EXPECT_LT(onset(right), onset(left));
    set->impulseResponses(0, 1, 0, left.data(), right.data()); // left
    EXPECT_GT(energy(left), 4 * energy(right));
    EXPECT_LT(onset(left), onset(right));
    // Interpolated between measurements: a direction between two gives something in between.
    std::vector<float> a(left), b(right);
    EXPECT_TRUE(set->tryImpulseResponses(0.7f, -0.7f, 0.1f, a.data(), b.data()));
    for (float v : a)
        ASSERT_TRUE(std::isfinite(v));
}

TEST(DspHrtf, ConvolverMatchesDirectConvolutionDelayedByOneBlock)
{
    const int taps = 300;
    std::mt19937 random(7);
    std::uniform_real_distribution<float> uniform(-1, 1);
    std::vector<float> irL(taps), irR(taps);
    for (int i = 0; i < taps; ++i) {
        irL[static_cast<std::size_t>(i)] = uniform(random) * std::exp(-i / 40.0f);
        irR[static_cast<std::size_t>(i)] = uniform(random) * std::exp(-i / 60.0f);
    }
    BinauralConvolver convolver(taps);
    convolver.setImpulseResponses(irL.data(), irR.data());
    const int frames = 5000;
    std::vector<float> input(frames), outL(frames, 0), outR(frames, 0);
    for (auto& x : input)
        x = uniform(random);
    // Uneven chunks, as an engine delivers them.
    for (int done = 0, step = 1; done < frames; step = step * 7 % 613 + 1) {
        const int n = std::min(step, frames - done);
        convolver.process(input.data() + done, outL.data() + done, outR.data() + done, n);
        done += n;
    }
    const int latency = convolver.latency();
    for (int t = latency; t < frames; ++t) {
        double l = 0, r = 0;
        for (int k = 0; k < taps && k <= t - latency; ++k) {
            l += double(irL[static_cast<std::size_t>(k)]) * input[static_cast<std::size_t>(t - latency - k)];
            r += double(irR[static_cast<std::size_t>(k)]) * input[static_cast<std::size_t>(t - latency - k)];
        }
        ASSERT_NEAR(outL[static_cast<std::size_t>(t)], l, 1e-4) << t;
        ASSERT_NEAR(outR[static_cast<std::size_t>(t)], r, 1e-4) << t;
    }
    for (int t = 0; t < latency; ++t)
        ASSERT_EQ(outL[static_cast<std::size_t>(t)], 0.0f);
}

TEST(DspHrtf, NewResponsesAreCrossfadedWithoutAJump)
{
    // Two very different responses: a plain pass and a phase-inverted, delayed, quieter copy.
    const int taps = 64;
    std::vector<float> a(taps, 0), b(taps, 0);
    a[0] = 1;
    b[20] = -0.5f;
    BinauralConvolver convolver(taps);
    convolver.setImpulseResponses(a.data(), a.data());
    const int frames = 8 * BinauralConvolver::kBlock;
    const double f = 220;
    std::vector<float> input(frames), outL(frames, 0), outR(frames, 0);
    for (int n = 0; n < frames; ++n)
        input[static_cast<std::size_t>(n)] = static_cast<float>(std::sin(2 * std::numbers::pi * f * n / 44100));
    const int half = frames / 2 + 100; // mid-block
    convolver.process(input.data(), outL.data(), outR.data(), half);
    convolver.setImpulseResponses(b.data(), b.data());
    convolver.process(input.data() + half, outL.data() + half, outR.data() + half, frames - half);
    // The largest step of a full-scale 220 Hz sine is 2*pi*220/44100 = 0.031; a hard switch would
    // jump by more than 1.
    double worst = 0;
    for (int n = 1; n < frames; ++n)
        worst = std::max(worst, double(std::abs(outL[static_cast<std::size_t>(n)] - outL[static_cast<std::size_t>(n - 1)])));
    EXPECT_LT(worst, 0.05);
    // Afterwards the output is exactly the new response's.
    const int t = frames - 10;
    EXPECT_NEAR(outL[static_cast<std::size_t>(t)], -0.5f * input[static_cast<std::size_t>(t - BinauralConvolver::kBlock - 20)], 1e-4);
}
