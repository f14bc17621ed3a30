/*
 * Checks designed biquad filters by running a 0.25-amplitude sine at 44.1 kHz through a
 * BiquadCascade and comparing the settled output level in dB with each shape's expected response
 * and with magnitudeAt's analytic value. The design side is tested for shape, for decibels adding
 * across sections, for isIdentity at zero gain and for finite, stable coefficients on out-of-range
 * input. The cascade is fed through setSections, then process() runs in place on an array of
 * channel pointers, and it must keep its running state when its sections are replaced.
 */
#include "Platform/Audio/DspBiquad.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

using namespace Audio::Dsp;

namespace {

constexpr double kRate = 44100.0;

// Level change in dB of a sine at `frequency` through the cascade, measured after it settles.
double measuredGainDb(BiquadCascade& cascade, double frequency)
{
    // 44100 frames, one second at kRate.
    const int frames = static_cast<int>(kRate); // 1 s: the 5 Hz shelves settle well within it
    std::vector<float> signal(static_cast<std::size_t>(frames));
    for (int n = 0; n < frames; ++n)
        signal[static_cast<std::size_t>(n)] = static_cast<float>(0.25 * std::sin(2 * std::numbers::pi * frequency * n / kRate));
    // process() overwrites `signal`, so the unfiltered samples are kept for the reference power.
    std::vector<float> input = signal;
    // One channel: an array holding a single pointer to the samples.
    float* channels[] = {signal.data()};
    cascade.process(channels, 1, frames);
    // RMS over the last half second (a whole number of cycles is not needed at this length).
    double in = 0, out = 0;
    for (int n = frames / 2; n < frames; ++n) {
        in += double(input[static_cast<std::size_t>(n)]) * input[static_cast<std::size_t>(n)];
        // Only the second half counts, so the start-up transient of the filter is left out.
        out += double(signal[static_cast<std::size_t>(n)]) * signal[static_cast<std::size_t>(n)];
    }
    // A power ratio in dB: output power four times the input gives about 6.02 dB.
    return 10 * std::log10(out / in);
}

// A filter to design (shape, frequency, gain, bandwidth) and where to probe it, with the expected
// level change and tolerance in dB.
struct ResponseCase {
    const char* name;
    FilterShape shape;
    double frequency, gainDb, bandwidth;
    double probe, expectedDb, toleranceDb;
};

} // namespace

TEST(DspBiquad, MeasuredResponsesMatchTheirShapes)
{
    const ResponseCase cases[] = {
        {"peak +6 dB at its centre", FilterShape::Parametric, 1000, 6, 1, 1000, 6, 0.1},
        {"peak +6 dB far below", FilterShape::Parametric, 1000, 6, 1, 100, 0, 0.2},
        {"peak +6 dB far above", FilterShape::Parametric, 1000, 6, 1, 10000, 0, 0.2},
        {"cut -12 dB at its centre", FilterShape::Parametric, 250, -12, 0.5, 250, -12, 0.2},
        {"low shelf +12 dB in the shelf", FilterShape::LowShelf, 200, 12, 1, 30, 12, 0.3},
        {"low shelf +12 dB above", FilterShape::LowShelf, 200, 12, 1, 8000, 0, 0.2},
        {"low shelf at 5 Hz, +6 dB at 1 Hz region", FilterShape::LowShelf, 5, 6, 1, 1000, 0, 0.05},
        {"high shelf -10 dB in the shelf", FilterShape::HighShelf, 2000, -10, 1, 15000, -10, 0.4},
        {"high shelf -10 dB below", FilterShape::HighShelf, 2000, -10, 1, 100, 0, 0.2},
        {"low pass passes below", FilterShape::LowPass, 1000, 0, 1, 100, 0, 0.1},
        {"low pass -3 dB at cut-off", FilterShape::LowPass, 1000, 0, 1, 1000, -3.01, 0.15},
        {"low pass stops above", FilterShape::LowPass, 1000, 0, 1, 10000, -43, 1.5},
        {"high pass stops below", FilterShape::HighPass, 1000, 0, 1, 100, -40, 2.5},
        {"high pass passes above", FilterShape::HighPass, 1000, 0, 1, 10000, 0, 0.1},
        {"band pass passes its centre", FilterShape::BandPass, 1000, 0, 1, 1000, 0, 0.1},
        {"band pass stops far away", FilterShape::BandPass, 1000, 0, 1, 50, -29, 1.5},
        {"band stop notches its centre", FilterShape::BandStop, 1000, 0, 1, 1000, -60, 0},
        {"band stop passes far away", FilterShape::BandStop, 1000, 0, 1, 8000, 0, 0.3},
        {"resonant low shelf +9 dB in the shelf", FilterShape::ResonantLowShelf, 300, 9, 1, 40, 9, 0.3},
        {"resonant high shelf +9 dB in the shelf", FilterShape::ResonantHighShelf, 3000, 9, 1, 16000, 9, 0.6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BiquadCascade cascade;
        // Each case runs a single section.
        const auto coefficients = designBiquad(c.shape, c.frequency, c.gainDb, c.bandwidth, kRate);
        cascade.setSections(&coefficients, 1);
        const double measured = measuredGainDb(cascade, c.probe);
        // At the notch's own frequency the level only has to be below -30 dB, not near the nominal
        // -60.
        if (c.shape == FilterShape::BandStop && c.probe == c.frequency) {
            EXPECT_LT(measured, -30);
        } else {
            EXPECT_NEAR(measured, c.expectedDb, c.toleranceDb);
        }
        // The analytic response agrees with what the filter does.
        if (measured > -30) {
            // magnitudeAt gives a linear magnitude; 20·log10 turns it into dB, compared only where
            // the measured level is above -30 dB.
            EXPECT_NEAR(20 * std::log10(magnitudeAt(coefficients, c.probe, kRate)), measured, 0.1);
        }
    }
}

TEST(DspBiquad, CascadeAddsTheBandsInDecibels)
{
    BiquadCascade cascade;
    const BiquadCoefficients sections[] = {
        designBiquad(FilterShape::Parametric, 1000, 6, 1, kRate),
        designBiquad(FilterShape::Parametric, 1000, 3, 1, kRate),
        designBiquad(FilterShape::LowShelf, 60, 6, 1, kRate),
        designBiquad(FilterShape::LowShelf, 75, 4, 1, kRate),
        designBiquad(FilterShape::LowShelf, 100, 2, 1, kRate),
    };
    // Five sections run in series.
    cascade.setSections(sections, 5);
    double expected = 0;
    // The expected total is the sum of each section's analytic gain at 1000 Hz.
    for (const auto& s : sections)
        expected += 20 * std::log10(magnitudeAt(s, 1000, kRate));
    EXPECT_NEAR(measuredGainDb(cascade, 1000), expected, 0.1);
    // About 9 dB: the two peaks give 6 and 3 dB at their centre, and the low shelves add almost
    // nothing at 1000 Hz.
    EXPECT_NEAR(expected, 9, 0.3);
}

TEST(DspBiquad, ZeroGainShelvesAndPeaksAreIdentity)
{
    // Gain-based shapes do nothing at 0 dB.
    for (auto shape : {FilterShape::Parametric, FilterShape::LowShelf, FilterShape::HighShelf,
                       FilterShape::ResonantLowShelf, FilterShape::ResonantHighShelf})
        EXPECT_TRUE(isIdentity(shape, 0.0));
    // Pass and stop shapes filter whatever the gain.
    for (auto shape : {FilterShape::LowPass, FilterShape::HighPass, FilterShape::BandPass, FilterShape::BandStop})
        EXPECT_FALSE(isIdentity(shape, 0.0));
    EXPECT_FALSE(isIdentity(FilterShape::Parametric, 0.5));
}

TEST(DspBiquad, OutOfRangeParametersGiveStableFilters)
{
    // With the gains and bandwidths below this gives 96 designs, including NaN, infinity, zero and
    // negative frequencies.
    const double frequencies[] = {0.0, -20.0, 5.0, 30000.0, NAN, INFINITY};
    for (double f : frequencies) {
        for (double gain : {-200.0, 0.0, 90.0, double(NAN)}) {
            for (double bw : {0.0, 0.01, 1.0, 20.0}) {
                const auto c = designBiquad(FilterShape::Parametric, f, gain, bw, kRate);
                for (double v : {c.b0, c.b1, c.b2, c.a1, c.a2})
                    ASSERT_TRUE(std::isfinite(v)) << f << " " << gain << " " << bw;
                // Poles inside the unit circle: |a2| < 1 and |a1| < 1 + a2.
                EXPECT_LT(std::abs(c.a2), 1.0);
                // With the a2 bound above this is the stability condition for a second-order
                // section: both poles inside the unit circle.
                EXPECT_LT(std::abs(c.a1), 1.0 + c.a2);
            }
        }
    }
}

TEST(DspBiquad, ChangingSectionsKeepsTheRunningState)
{
    // A band whose gain moves slightly must not restart from silence (which would click).
    BiquadCascade cascade;
    auto a = designBiquad(FilterShape::LowShelf, 100, 6, 1, kRate);
    cascade.setSections(&a, 1);
    std::vector<float> block(512, 0.5f);
    float* channels[] = {block.data()};
    // 200 blocks of 512 frames, about 2.3 s of constant input, let the shelf settle.
    for (int i = 0; i < 200; ++i) {
        std::fill(block.begin(), block.end(), 0.5f);
        cascade.process(channels, 1, 512);
    }
    // 0.5 × 10^(6/20) ≈ 0.998.
    const float settled = block.back(); // DC through a +6 dB low shelf: about 1.0
    EXPECT_NEAR(settled, 0.5f * std::pow(10.0f, 6.0f / 20.0f), 1e-3);
    auto b = designBiquad(FilterShape::LowShelf, 100, 6.1, 1, kRate);
    // The replacement section takes over the state left by the old one.
    cascade.setSections(&b, 1);
    std::fill(block.begin(), block.end(), 0.5f);
    cascade.process(channels, 1, 512);
    // The new DC level is 0.5 × 10^(6.1/20) ≈ 1.009, about 0.011 above the settled value, so the
    // first sample stays within 0.02 instead of dropping towards zero.
    EXPECT_NEAR(block.front(), settled, 0.02);
}
