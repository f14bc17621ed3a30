#include "DspBiquad.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

namespace Audio::Dsp {

bool isIdentity(FilterShape shape, double gainDb)
{
    switch (shape) {
    case FilterShape::Parametric:
    case FilterShape::LowShelf:
    case FilterShape::HighShelf:
    case FilterShape::ResonantLowShelf:
    case FilterShape::ResonantHighShelf:
        return gainDb == 0.0;
    default:
        return false;
    }
}

BiquadCoefficients designBiquad(FilterShape shape, double frequency, double gainDb, double bandwidthOctaves,
                                double sampleRate)
{
    const double f = std::clamp(std::isfinite(frequency) ? frequency : 1000.0, kMinFilterFrequency,
                                kMaxFilterFrequencyRatio * sampleRate);
    const double g = std::clamp(std::isfinite(gainDb) ? gainDb : 0.0, kMinGainDb, kMaxGainDb);
    const double bw = std::clamp(std::isfinite(bandwidthOctaves) ? bandwidthOctaves : 1.0, kMinBandwidth, kMaxBandwidth);

    const double w0 = 2.0 * std::numbers::pi * f / sampleRate;
    const double cw = std::cos(w0), sw = std::sin(w0);
    const double A = std::pow(10.0, g / 40.0);
    // Width in octaves -> Q -> alpha. (The band-edge form with sinh() runs away for wide bands
    // near the Nyquist frequency; this one stays stable everywhere.)
    const double octaves = std::exp2(bw);
    const double alphaBw = sw * (octaves - 1.0) / (2.0 * std::sqrt(octaves));
    const double alphaButterworth = sw / std::numbers::sqrt2; // Q = 1/sqrt(2)
    const double alphaShelf = sw / std::numbers::sqrt2;       // shelf slope S = 1

    double b0 = 1, b1 = 0, b2 = 0, a0 = 1, a1 = 0, a2 = 0;
    switch (shape) {
    case FilterShape::Parametric:
        b0 = 1 + alphaBw * A;
        b1 = -2 * cw;
        b2 = 1 - alphaBw * A;
        a0 = 1 + alphaBw / A;
        a1 = -2 * cw;
        a2 = 1 - alphaBw / A;
        break;
    case FilterShape::LowShelf:
    case FilterShape::ResonantLowShelf: {
        const double alpha = shape == FilterShape::LowShelf ? alphaShelf : alphaBw;
        const double k = 2 * std::sqrt(A) * alpha;
        b0 = A * ((A + 1) - (A - 1) * cw + k);
        b1 = 2 * A * ((A - 1) - (A + 1) * cw);
        b2 = A * ((A + 1) - (A - 1) * cw - k);
        a0 = (A + 1) + (A - 1) * cw + k;
        a1 = -2 * ((A - 1) + (A + 1) * cw);
        a2 = (A + 1) + (A - 1) * cw - k;
        break;
    }
    case FilterShape::HighShelf:
    case FilterShape::ResonantHighShelf: {
        const double alpha = shape == FilterShape::HighShelf ? alphaShelf : alphaBw;
        const double k = 2 * std::sqrt(A) * alpha;
        b0 = A * ((A + 1) + (A - 1) * cw + k);
        b1 = -2 * A * ((A - 1) + (A + 1) * cw);
        b2 = A * ((A + 1) + (A - 1) * cw - k);
        a0 = (A + 1) - (A - 1) * cw + k;
        a1 = 2 * ((A - 1) - (A + 1) * cw);
        a2 = (A + 1) - (A - 1) * cw - k;
        break;
    }
    case FilterShape::LowPass:
        b0 = (1 - cw) / 2;
        b1 = 1 - cw;
        b2 = (1 - cw) / 2;
        a0 = 1 + alphaButterworth;
        a1 = -2 * cw;
        a2 = 1 - alphaButterworth;
        break;
    case FilterShape::HighPass:
        b0 = (1 + cw) / 2;
        b1 = -(1 + cw);
        b2 = (1 + cw) / 2;
        a0 = 1 + alphaButterworth;
        a1 = -2 * cw;
        a2 = 1 - alphaButterworth;
        break;
    case FilterShape::BandPass:
        b0 = alphaBw;
        b1 = 0;
        b2 = -alphaBw;
        a0 = 1 + alphaBw;
        a1 = -2 * cw;
        a2 = 1 - alphaBw;
        break;
    case FilterShape::BandStop:
        b0 = 1;
        b1 = -2 * cw;
        b2 = 1;
        a0 = 1 + alphaBw;
        a1 = -2 * cw;
        a2 = 1 - alphaBw;
        break;
    }
    return BiquadCoefficients{b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0};
}

double magnitudeAt(const BiquadCoefficients& c, double frequency, double sampleRate)
{
    const double w = 2.0 * std::numbers::pi * frequency / sampleRate;
    const std::complex<double> z1 = std::polar(1.0, -w), z2 = std::polar(1.0, -2 * w);
    const std::complex<double> num = c.b0 + c.b1 * z1 + c.b2 * z2;
    const std::complex<double> den = 1.0 + c.a1 * z1 + c.a2 * z2;
    return std::abs(num / den);
}

void BiquadCascade::setSections(const BiquadCoefficients* sections, int count)
{
    count = std::clamp(count, 0, kMaxSections);
    for (int i = 0; i < count; ++i)
        coefficients_[static_cast<std::size_t>(i)] = sections[i];
    for (int i = count; i < count_; ++i)
        for (auto& channel : state_)
            channel[static_cast<std::size_t>(i)] = {0, 0};
    count_ = count;
}

void BiquadCascade::reset()
{
    for (auto& channel : state_)
        for (auto& s : channel)
            s = {0, 0};
}

namespace {

// One channel through `count` sections. The sections' recursions are independent of each other
// apart from the feed-forward of the signal, so running them per sample lets the CPU overlap them.
template <int Count>
void runFixed(const BiquadCoefficients* c, std::array<double, 2>* st, float* data, int frames)
{
    double s1[Count], s2[Count];
    for (int k = 0; k < Count; ++k) {
        s1[k] = st[k][0];
        s2[k] = st[k][1];
    }
    for (int n = 0; n < frames; ++n) {
        double x = data[n];
#pragma GCC unroll 8
        for (int k = 0; k < Count; ++k) {
            const double y = c[k].b0 * x + s1[k];
            s1[k] = (c[k].b1 * x + s2[k]) - c[k].a1 * y;
            s2[k] = c[k].b2 * x - c[k].a2 * y;
            x = y;
        }
        data[n] = static_cast<float>(x);
    }
    for (int k = 0; k < Count; ++k)
        st[k] = {s1[k], s2[k]};
}

// Two channels at once: each lane of a two-double vector carries one channel, so the pair costs
// about what one channel does.
typedef double Pair __attribute__((vector_size(16)));

template <int Count>
void runFixedStereo(const BiquadCoefficients* c, std::array<double, 2>* stL, std::array<double, 2>* stR, float* left,
                    float* right, int frames)
{
    Pair s1[Count], s2[Count];
    for (int k = 0; k < Count; ++k) {
        s1[k] = Pair{stL[k][0], stR[k][0]};
        s2[k] = Pair{stL[k][1], stR[k][1]};
    }
    for (int n = 0; n < frames; ++n) {
        Pair x = {left[n], right[n]};
        // Unrolled, so the states stay in registers instead of going through memory.
#pragma GCC unroll 8
        for (int k = 0; k < Count; ++k) {
            const Pair y = c[k].b0 * x + s1[k];
            s1[k] = (c[k].b1 * x + s2[k]) - c[k].a1 * y; // shortest path back to the next y
            s2[k] = c[k].b2 * x - c[k].a2 * y;
            x = y;
        }
        left[n] = static_cast<float>(x[0]);
        right[n] = static_cast<float>(x[1]);
    }
    for (int k = 0; k < Count; ++k) {
        stL[k] = {s1[k][0], s2[k][0]};
        stR[k] = {s1[k][1], s2[k][1]};
    }
}

void runSection(const BiquadCoefficients& c, std::array<double, 2>& st, float* data, int frames)
{
    double s1 = st[0], s2 = st[1];
    for (int n = 0; n < frames; ++n) {
        const double x = data[n];
        const double y = c.b0 * x + s1;
        s1 = (c.b1 * x + s2) - c.a1 * y;
        s2 = c.b2 * x - c.a2 * y;
        data[n] = static_cast<float>(y);
    }
    st = {s1, s2};
}

} // namespace

void BiquadCascade::process(float* const* channels, int channelCount, int frames)
{
    if (count_ == 0 || frames <= 0)
        return;
    channelCount = std::min(channelCount, kMaxChannels);
    int ch = 0;
    for (; ch + 2 <= channelCount; ch += 2) {
        auto* stL = state_[static_cast<std::size_t>(ch)].data();
        auto* stR = state_[static_cast<std::size_t>(ch + 1)].data();
        float* left = channels[ch];
        float* right = channels[ch + 1];
        int k = 0;
        for (; k + 4 <= count_; k += 4)
            runFixedStereo<4>(&coefficients_[static_cast<std::size_t>(k)], stL + k, stR + k, left, right, frames);
        switch (count_ - k) {
        case 3: runFixedStereo<3>(&coefficients_[static_cast<std::size_t>(k)], stL + k, stR + k, left, right, frames); break;
        case 2: runFixedStereo<2>(&coefficients_[static_cast<std::size_t>(k)], stL + k, stR + k, left, right, frames); break;
        case 1: runFixedStereo<1>(&coefficients_[static_cast<std::size_t>(k)], stL + k, stR + k, left, right, frames); break;
        default: break;
        }
    }
    for (; ch < channelCount; ++ch) {
        auto* st = state_[static_cast<std::size_t>(ch)].data();
        float* data = channels[ch];
        int k = 0;
        // Groups of four sections per pass, then the rest one group at a time.
        for (; k + 4 <= count_; k += 4)
            runFixed<4>(&coefficients_[static_cast<std::size_t>(k)], st + k, data, frames);
        switch (count_ - k) {
        case 3: runFixed<3>(&coefficients_[static_cast<std::size_t>(k)], st + k, data, frames); break;
        case 2: runFixed<2>(&coefficients_[static_cast<std::size_t>(k)], st + k, data, frames); break;
        case 1: runSection(coefficients_[static_cast<std::size_t>(k)], st[k], data, frames); break;
        default: break;
        }
    }
}

} // namespace Audio::Dsp
