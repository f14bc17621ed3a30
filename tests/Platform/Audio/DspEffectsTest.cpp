/*
 * Checks the echo and reverb processors by feeding them impulses, sines and noise and comparing
 * the output with known shapes or with a reference. The echo tests render an impulse in 441-frame
 * blocks and measure the area of each window where a repeat should land. The reverb tests compare
 * tail energy between two rooms and require a block-wise render to match PlainReverb, a
 * one-sample-at-a-time model. Several tests cut the stream into uneven blocks so that buffer wraps
 * fall inside a block, and the zero-mix tests demand output bit-identical to the input.
 */
#include "Platform/Audio/DspEcho.h"
#include "Platform/Audio/DspReverb.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

using namespace Audio::Dsp;

namespace {

// Sum of the samples in [from, to): a one-pole low-pass keeps the area of an impulse.
double area(const std::vector<float>& v, int from, int to)
{
    // Accumulates in double so that summing thousands of small floats does not drift.
    double s = 0;
    for (int i = from; i < to; ++i)
        s += v[static_cast<std::size_t>(i)];
    return s;
}

// Runs a unit impulse at 44100 Hz through a fresh mono echo and returns the processed buffer;
// frames must be at least 1 because signal[0] is written.
std::vector<float> echoOfImpulse(const EchoSettings& settings, int frames)
{
    EchoProcessor echo(44100);
    echo.setSettings(settings);
    std::vector<float> signal(static_cast<std::size_t>(frames), 0.0f);
    signal[0] = 1;
    // In small blocks, so the delay line wraps across calls.
    for (int done = 0; done < frames; done += 441) {
        // The channel pointer is offset into the signal, so each block is processed in place.
        float* channels[] = {signal.data() + done};
        // The last block may be shorter; 44100 and 4410 frames both split into whole 441-frame
        // blocks.
        echo.process(channels, 1, std::min(441, frames - done));
    }
    return signal;
}

} // namespace

TEST(DspEcho, RepeatsAfterTheDelayWithFeedback)
{
    EchoSettings s;
    // 0.1 s is 4410 frames, so each window below holds one repeat, starting a little early to
    // catch the low-pass spread.
    s.delaySeconds = 0.1;
    s.feedbackPercent = 50;
    // 22050 is the Nyquist frequency at 44100 Hz, the brightest setting.
    s.lowPassCutoff = 22050;
    s.wetDryMixPercent = 50;
    const auto out = echoOfImpulse(s, 44100);
    EXPECT_NEAR(out[0], 0.5f, 0.05f);                 // dry half plus the first bit of smoothing
    EXPECT_NEAR(area(out, 1, 4400), 0.0, 0.05);       // nothing before the echo
    // A 50% mix passes half of the impulse's area of 1 as the first repeat (0.5); the next one is
    // multiplied by the 50% feedback (0.25).
    EXPECT_NEAR(area(out, 4400, 8800), 0.5, 0.01);    // first echo: wet half
    EXPECT_NEAR(area(out, 8800, 13200), 0.25, 0.01);  // second: times the feedback
    // Negative feedback flips the sign of the recirculated repeat, so only the second window's
    // sign is checked.
    s.feedbackPercent = -50;
    const auto inverted = echoOfImpulse(s, 44100);
    EXPECT_NEAR(area(inverted, 8800, 13200), -0.25, 0.01);
}

TEST(DspEcho, LowPassDullsTheRepeats)
{
    EchoSettings s;
    // 0.05 s is 2205 frames, so `at` is the first sample of the only repeat (zero feedback, fully
    // wet).
    s.delaySeconds = 0.05;
    s.feedbackPercent = 0;
    s.wetDryMixPercent = 100;
    s.lowPassCutoff = 22050;
    const auto bright = echoOfImpulse(s, 4410);
    s.lowPassCutoff = 200;
    const auto dull = echoOfImpulse(s, 4410);
    const int at = 2205;
    // At the repeat's first sample a 200 Hz low-pass has barely risen, while its area over the
    // rest of the buffer stays near 1.
    EXPECT_GT(bright[at], 10 * dull[at]);
    EXPECT_NEAR(area(dull, at, 4410), 1.0, 0.05);
}

TEST(DspEcho, DryOnlyMixPassesTheInputUnchanged)
{
    EchoSettings s;
    // A zero mix must pass the sine exactly: EXPECT_EQ on vectors allows no rounding change.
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
    // Renders a 3 s stereo impulse at full mix and returns the left channel's energy from
    // `seconds` on, checking that every left sample is finite.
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
    // The cathedral's late energy must exceed the small room's by a factor of 1000, and the small
    // room must still give some output from time 0.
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
    // A zero mix must leave both channels bit-identical.
    reverb.process(channels, 2, 1000, 0.0f);
    EXPECT_EQ(l, l0);
    EXPECT_EQ(r, r0);
}

namespace {

// The reverb written the plain way, one sample through every comb and diffuser at a time, as the
// reference for the block-wise one (same lengths, gains and order as DspReverb.cpp).
struct PlainReverb {
    struct Line {
        std::vector<float> buffer;
        int index = 0;
        float store = 0;
    };
    // One bank per output channel: eight combs and four all-passes each.
    std::vector<Line> combs[2], allPasses[2];
    std::vector<float> preDelay;
    int preDelayFrames, preDelayIndex = 0;
    float feedback, damp, wet1, wet2, level;

    explicit PlainReverb(const RoomShape& room)
    {
        const int combLengths[] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
        const int allPassLengths[] = {556, 441, 341, 225};
        for (int c = 0; c < 2; ++c) {
            for (int length : combLengths)
                combs[c].push_back({std::vector<float>(static_cast<std::size_t>(static_cast<int>((length + 23 * c) * room.scale)), 0.0f)});
            for (int length : allPassLengths)
                allPasses[c].push_back({std::vector<float>(static_cast<std::size_t>(static_cast<int>((length + 23 * c) * room.scale)), 0.0f)});
        }
        preDelayFrames = static_cast<int>(std::lround(room.preDelay * 44100));
        // The ring holds 0.1 s plus one frame (4411), so a pre-delay of up to 4410 frames can be
        // read back; 0.003 s rounds to 132 frames.
        preDelay.assign(static_cast<std::size_t>(std::ceil(0.1 * 44100)) + 1, 0.0f);
        feedback = static_cast<float>(room.size);
        damp = static_cast<float>(room.damping);
        // A width of 1 gives wet1 = 1 and wet2 = 0 (no cross-feed); a width of 0 gives 0.5 each.
        wet1 = static_cast<float>(room.width / 2 + 0.5);
        wet2 = static_cast<float>((1 - room.width) / 2);
        level = static_cast<float>(room.level);
    }

    void process(float& left, float& right, float mix)
    {
        // Both channels' banks are fed the same scaled mono sum.
        float input = (left + right) * 0.015f;
        if (preDelayFrames > 0) {
            const int size = static_cast<int>(preDelay.size());
            preDelay[static_cast<std::size_t>(preDelayIndex)] = input;
            // Reads the value written preDelayFrames steps earlier; adding size keeps the modulo
            // operand non-negative.
            input = preDelay[static_cast<std::size_t>((preDelayIndex - preDelayFrames + size) % size)];
            preDelayIndex = (preDelayIndex + 1) % size;
        }
        float out[2];
        for (int c = 0; c < 2; ++c) {
            float acc = 0;
            for (auto& comb : combs[c]) {
                float& slot = comb.buffer[static_cast<std::size_t>(comb.index)];
                const float y = slot;
                // One-pole low-pass in the feedback path: damp 0 passes y unchanged, and a larger
                // damp weights the stored value more.
                comb.store = y * (1 - damp) + comb.store * damp;
                // The write goes back into the slot just read, so the buffer length is the comb's
                // delay.
                slot = input + comb.store * feedback;
                comb.index = (comb.index + 1) % static_cast<int>(comb.buffer.size());
                acc += y;
            }
            for (auto& allPass : allPasses[c]) {
                float& slot = allPass.buffer[static_cast<std::size_t>(allPass.index)];
                const float b = slot;
                // The all-pass stores acc + 0.5·b and outputs b − acc.
                slot = acc + b * 0.5f;
                allPass.index = (allPass.index + 1) % static_cast<int>(allPass.buffer.size());
                acc = b - acc;
            }
            out[c] = acc;
        }
        const float wet = mix * level, dry = 1 - mix;
        // The originals are saved because left is overwritten before right's dry term is computed.
        const float l = left, r = right;
        left = l * dry + (out[0] * wet1 + out[1] * wet2) * wet;
        right = r * dry + (out[1] * wet1 + out[0] * wet2) * wet;
    }
};

} // namespace

TEST(DspReverb, BlockWiseRenderingMatchesOneSampleAtATime)
{
    const RoomShape rooms[] = {{0.70, 0.45, 0.55, 0.8, 0.003, 0.9}, {0.965, 0.18, 1.60, 1.0, 0.045, 0.75}};
    for (const auto& room : rooms) {
        SCOPED_TRACE(room.scale);
        ReverbProcessor reverb(44100);
        reverb.setRoom(room);
        PlainReverb plain(room);
        const int frames = 60000;
        std::vector<float> left(frames), right(frames);
        std::uint32_t seed = 12345;
        for (int i = 0; i < frames; ++i) {
            // A fixed linear congruential generator gives the same noise on every run; bits 8–23
            // map to [-0.5, 0.5).
            seed = seed * 1664525u + 1013904223u;
            left[static_cast<std::size_t>(i)] = static_cast<float>((seed >> 8) & 0xffff) / 65536.0f - 0.5f;
            right[static_cast<std::size_t>(i)] = 0.4f * std::sin(0.01f * static_cast<float>(i));
        }
        std::vector<float> expectL(left), expectR(right);
        // The reference output is rendered sample by sample into copies, so the inputs stay intact
        // for the block-wise run.
        for (int i = 0; i < frames; ++i)
            plain.process(expectL[static_cast<std::size_t>(i)], expectR[static_cast<std::size_t>(i)], 0.4f);
        // Uneven blocks, as an engine delivers them, so that every wrap falls somewhere inside one.
        for (int done = 0, step = 1; done < frames; step = step * 7 % 1500 + 1) {
            const int n = std::min(step, frames - done);
            float* channels[] = {left.data() + done, right.data() + done};
            reverb.process(channels, 2, n, 0.4f);
            done += n;
        }
        for (int i = 0; i < frames; ++i) {
            // The 1e-6 tolerance requires the block-wise code to keep the same arithmetic per
            // sample; ASSERT stops at the first mismatch and reports its index.
            ASSERT_NEAR(left[static_cast<std::size_t>(i)], expectL[static_cast<std::size_t>(i)], 1e-6) << i;
            ASSERT_NEAR(right[static_cast<std::size_t>(i)], expectR[static_cast<std::size_t>(i)], 1e-6) << i;
        }
    }
}

TEST(DspEcho, BothChannelsAtOnceMatchOneChannelAtATime)
{
    // Each channel of a stereo echo is the mono echo of that channel, whatever the block sizes.
    const int frames = 120000;
    std::vector<float> left(frames), right(frames);
    for (int i = 0; i < frames; ++i) {
        left[static_cast<std::size_t>(i)] = std::sin(0.003f * static_cast<float>(i));
        // An impulse every 997 frames, so repeats of many impulses overlap.
        right[static_cast<std::size_t>(i)] = i % 997 == 0 ? 1.0f : 0.0f;
    }
    // Delays of 0, 13230 and 74970 frames; the longest spans many blocks of either size.
    for (const double delay : {0.0, 0.3, 1.7}) {
        SCOPED_TRACE(delay);
        const EchoSettings settings{delay, -60, 5000, 40};
        // Takes the signal by value and returns an echoed copy processed in 4096-frame blocks.
        auto mono = [&](std::vector<float> signal) {
            EchoProcessor echo(44100);
            echo.setSettings(settings);
            for (int done = 0; done < frames; done += 4096) {
                float* channels[] = {signal.data() + done};
                echo.process(channels, 1, std::min(4096, frames - done));
            }
            return signal;
        };
        const auto expectL = mono(left), expectR = mono(right);
        EchoProcessor echo(44100);
        echo.setSettings(settings);
        std::vector<float> l(left), r(right);
        // Block sizes run 1, 6, 31, 156, 781, 905, … and stay between 1 and 3001.
        for (int done = 0, step = 1; done < frames; step = step * 5 % 3001 + 1) {
            const int n = std::min(step, frames - done);
            float* channels[] = {l.data() + done, r.data() + done};
            echo.process(channels, 2, n);
            done += n;
        }
        // Exact equality: processing two channels together must give each the very same samples as
        // processing it alone.
        EXPECT_EQ(l, expectL);
        EXPECT_EQ(r, expectR);
    }
}
