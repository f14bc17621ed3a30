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
            channel[static_cast<std::size_t>(i)] = {0, 0, 0, 0};
    count_ = count;
}

void BiquadCascade::reset()
{
    for (auto& channel : state_)
        for (auto& s : channel)
            s = {0, 0, 0, 0};
}

namespace {

// Direct form I: y = b1 x1 + b2 x2 - a2 y2 + b0 x - a1 y1. The first three terms are known before
// the sample's input or the previous output is, so the recursion from one output to the next is a
// single multiply-subtract (one fused operation where the CPU has them), against three dependent
// operations in the transposed form, and the input, which in a cascade is the output of the section
// before, passes through two. In double precision the form is as well behaved at a few hertz. The
// sections of a group run per sample, so their recursions overlap.
using State = std::array<double, 4>; // x1, x2, y1, y2

template <class V, int Count>
[[gnu::always_inline]] inline void runCascade(const BiquadCoefficients* c, V* x1, V* x2, V* y1, V* y2,
                                             V (*load)(const float*, const float*, int), float* a, float* b,
                                             void (*store)(V, float*, float*, int), int frames)
{
    for (int n = 0; n < frames; ++n) {
        V x = load(a, b, n);
#pragma GCC unroll 8
        for (int k = 0; k < Count; ++k) {
            const V known = c[k].b1 * x1[k] + c[k].b2 * x2[k] - c[k].a2 * y2[k];
            const V t = known + c[k].b0 * x;
            const V y = t - c[k].a1 * y1[k];
            x2[k] = x1[k];
            x1[k] = x;
            y2[k] = y1[k];
            y1[k] = y;
            x = y;
        }
        store(x, a, b, n);
    }
}

// Two channels at once: each lane of a two-double vector carries one channel.
typedef double Pair __attribute__((vector_size(16)));

inline Pair loadPair(const float* a, const float* b, int n) { return Pair{a[n], b[n]}; }
inline void storePair(Pair v, float* a, float* b, int n)
{
    a[n] = static_cast<float>(v[0]);
    b[n] = static_cast<float>(v[1]);
}
inline double loadOne(const float* a, const float*, int n) { return a[n]; }
inline void storeOne(double v, float* a, float*, int n) { a[n] = static_cast<float>(v); }

template <int Count>
[[gnu::always_inline]] inline void stereoGroup(const BiquadCoefficients* c, State* stL, State* stR, float* left,
                                              float* right, int frames)
{
    Pair x1[Count], x2[Count], y1[Count], y2[Count];
    for (int k = 0; k < Count; ++k) {
        x1[k] = Pair{stL[k][0], stR[k][0]};
        x2[k] = Pair{stL[k][1], stR[k][1]};
        y1[k] = Pair{stL[k][2], stR[k][2]};
        y2[k] = Pair{stL[k][3], stR[k][3]};
    }
    runCascade<Pair, Count>(c, x1, x2, y1, y2, loadPair, left, right, storePair, frames);
    for (int k = 0; k < Count; ++k) {
        stL[k] = {x1[k][0], x2[k][0], y1[k][0], y2[k][0]};
        stR[k] = {x1[k][1], x2[k][1], y1[k][1], y2[k][1]};
    }
}

template <int Count>
[[gnu::always_inline]] inline void monoGroup(const BiquadCoefficients* c, State* st, float* data, int frames)
{
    double x1[Count], x2[Count], y1[Count], y2[Count];
    for (int k = 0; k < Count; ++k) {
        x1[k] = st[k][0];
        x2[k] = st[k][1];
        y1[k] = st[k][2];
        y2[k] = st[k][3];
    }
    runCascade<double, Count>(c, x1, x2, y1, y2, loadOne, data, nullptr, storeOne, frames);
    for (int k = 0; k < Count; ++k)
        st[k] = {x1[k], x2[k], y1[k], y2[k]};
}

// All sections of one channel or pair, in groups of up to four per pass.
[[gnu::always_inline]] inline void runAll(const BiquadCoefficients* c, int count, State* stL, State* stR, float* left,
                                          float* right, int frames)
{
    int k = 0;
    if (stR) {
        for (; k + 4 <= count; k += 4)
            stereoGroup<4>(c + k, stL + k, stR + k, left, right, frames);
        switch (count - k) {
        case 3: stereoGroup<3>(c + k, stL + k, stR + k, left, right, frames); break;
        case 2: stereoGroup<2>(c + k, stL + k, stR + k, left, right, frames); break;
        case 1: stereoGroup<1>(c + k, stL + k, stR + k, left, right, frames); break;
        default: break;
        }
        return;
    }
    for (; k + 4 <= count; k += 4)
        monoGroup<4>(c + k, stL + k, left, frames);
    switch (count - k) {
    case 3: monoGroup<3>(c + k, stL + k, left, frames); break;
    case 2: monoGroup<2>(c + k, stL + k, left, frames); break;
    case 1: monoGroup<1>(c + k, stL + k, left, frames); break;
    default: break;
    }
}

// The same code built twice: for any x86-64, and for CPUs with fused multiply-add (this file is
// compiled with contraction allowed, so there the recursion is one fused operation).
void runPlain(const BiquadCoefficients* c, int count, State* stL, State* stR, float* left, float* right, int frames)
{
    runAll(c, count, stL, stR, left, right, frames);
}

#if defined(__x86_64__) && defined(__GNUC__)
__attribute__((target("fma"))) void runFused(const BiquadCoefficients* c, int count, State* stL, State* stR,
                                             float* left, float* right, int frames)
{
    runAll(c, count, stL, stR, left, right, frames);
}

bool hasFusedMultiplyAdd()
{
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("fma") != 0;
    }();
    return has;
}
#endif

} // namespace

void BiquadCascade::process(float* const* channels, int channelCount, int frames)
{
    if (count_ == 0 || frames <= 0)
        return;
    channelCount = std::min(channelCount, kMaxChannels);
    auto run = [&](State* stL, State* stR, float* left, float* right) {
#if defined(__x86_64__) && defined(__GNUC__)
        if (hasFusedMultiplyAdd()) {
            runFused(coefficients_.data(), count_, stL, stR, left, right, frames);
            return;
        }
#endif
        runPlain(coefficients_.data(), count_, stL, stR, left, right, frames);
    };
    int ch = 0;
    for (; ch + 2 <= channelCount; ch += 2)
        run(state_[static_cast<std::size_t>(ch)].data(), state_[static_cast<std::size_t>(ch + 1)].data(), channels[ch],
            channels[ch + 1]);
    for (; ch < channelCount; ++ch)
        run(state_[static_cast<std::size_t>(ch)].data(), nullptr, channels[ch], nullptr);
}

} // namespace Audio::Dsp
