#include "DspHrtf.h"

#include "SampleFinite.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace Audio::Dsp {

// ---- BinauralConvolver --------------------------------------------------------------------------

namespace {
int fftSizeFor(int block, int filterLength)
{
    int n = 16;
    while (n < block + filterLength - 1)
        n *= 2;
    return n;
}
} // namespace

BinauralConvolver::BinauralConvolver(int filterLength)
    : filterLength_(std::max(1, filterLength)), fftSize_(fftSizeFor(kBlock, filterLength_)),
      overlapLength_(fftSize_ - kBlock), fft_(fftSize_), inverse_(fftSize_, true),
      inputBlock_(static_cast<std::size_t>(fftSize_)), inputSpectrum_(static_cast<std::size_t>(fftSize_ + 2)),
      time_(static_cast<std::size_t>(2 * fftSize_)), work_(static_cast<std::size_t>(2 * fftSize_)),
      filter_(static_cast<std::size_t>(4 * (fftSize_ / 2 + 1))), nextFilter_(filter_.size()),
      products_(filter_.size()), overlapL_(static_cast<std::size_t>(overlapLength_)),
      overlapR_(static_cast<std::size_t>(overlapLength_)), readyL_(static_cast<std::size_t>(kBlock)),
      readyR_(static_cast<std::size_t>(kBlock)), fadeIn_(static_cast<std::size_t>(kBlock)),
      fadeOut_(static_cast<std::size_t>(kBlock))
{
    // Raised-cosine fade: smooth at both ends.
    for (int i = 0; i < kBlock; ++i) {
        fadeIn_[static_cast<std::size_t>(i)] =
            static_cast<float>(0.5 - 0.5 * std::cos(std::numbers::pi * (i + 0.5) / kBlock));
        fadeOut_[static_cast<std::size_t>(i)] = 1.0f - fadeIn_[static_cast<std::size_t>(i)];
    }
}

void BinauralConvolver::reset()
{
    inputBlock_.clear();
    overlapL_.clear();
    overlapR_.clear();
    readyL_.clear();
    readyR_.clear();
    fill_ = 0;
}

void BinauralConvolver::setImpulseResponses(const float* left, const float* right)
{
    // Each response's spectrum, split into real and imaginary planes and scaled by 1/N (the
    // inverse transform does not scale): [left re | left im | right re | right im].
    const int bins = fftSize_ / 2 + 1;
    const float scale = 1.0f / static_cast<float>(fftSize_);
    // Made in the scratch planes first, so that a pair that is not used leaves both filters as
    // they were.
    AlignedFloats& spectra = products_;
    auto toSpectrum = [&](const float* ir, float* re, float* im) {
        time_.clear();
        std::memcpy(time_.data(), ir, static_cast<std::size_t>(filterLength_) * sizeof(float));
        fft_.forward(time_.data(), work_.data());
        for (int k = 0; k < bins; ++k) {
            re[k] = work_[static_cast<std::size_t>(2 * k)] * scale;
            im[k] = work_[static_cast<std::size_t>(2 * k + 1)] * scale;
        }
    };
    toSpectrum(left, spectra.data(), spectra.data() + bins);
    toSpectrum(right, spectra.data() + 2 * bins, spectra.data() + 3 * bins);
    // Responses that are not numbers (or too large to transform) would make every block after
    // them NaN: they are not used, the ones before them stay (none: silence).
    if (!detail::allFinite(spectra.data(), spectra.size()))
        return;
    AlignedFloats& target = hasFilter_ ? nextFilter_ : filter_;
    std::memcpy(target.data(), spectra.data(), spectra.size() * sizeof(float));
    pendingFilter_ = hasFilter_;
    hasFilter_ = true;
}

void BinauralConvolver::process(const float* input, float* outLeft, float* outRight, int frames)
{
    int done = 0;
    while (done < frames) {
        const int n = std::min(kBlock - fill_, frames - done);
        std::memcpy(inputBlock_.data() + fill_, input + done, static_cast<std::size_t>(n) * sizeof(float));
        const float* rl = readyL_.data() + fill_;
        const float* rr = readyR_.data() + fill_;
        for (int i = 0; i < n; ++i) {
            outLeft[done + i] += rl[i];
            outRight[done + i] += rr[i];
        }
        fill_ += n;
        done += n;
        if (fill_ == kBlock) {
            runBlock();
            fill_ = 0;
        }
    }
}

namespace {

// Both ears' spectra (X HL and X HR, each the half spectrum of a real signal) as one full complex
// spectrum Z = X HL + i X HR, scaled by 1/N: its inverse transform is yL + i yR. The responses'
// spectra are kept split into real and imaginary parts (scaled by 1/N already), so the products
// are plain vectorised loops; `products` holds four planes of N/2 + 1 floats.
void packEars(const float* __restrict x, const float* __restrict spectra, float* __restrict products,
              float* __restrict z, int size)
{
    const int bins = size / 2 + 1;
    const float* __restrict hlr = spectra;
    const float* __restrict hli = spectra + bins;
    const float* __restrict hrr = spectra + 2 * bins;
    const float* __restrict hri = spectra + 3 * bins;
    float* __restrict lr = products;
    float* __restrict li = products + bins;
    float* __restrict rr = products + 2 * bins;
    float* __restrict ri = products + 3 * bins;
    for (int k = 0; k < bins; ++k) {
        const float xr = x[2 * k], xi = x[2 * k + 1];
        lr[k] = xr * hlr[k] - xi * hli[k];
        li[k] = xr * hli[k] + xi * hlr[k];
        rr[k] = xr * hrr[k] - xi * hri[k];
        ri[k] = xr * hri[k] + xi * hrr[k];
    }
    for (int k = 0; k < bins; ++k) {
        z[2 * k] = lr[k] - ri[k];
        z[2 * k + 1] = li[k] + rr[k];
    }
    // Bins above N/2 hold conj(L) + i conj(R) of the mirrored bin.
    for (int j = bins; j < size; ++j) {
        const int k = size - j;
        z[2 * j] = lr[k] + ri[k];
        z[2 * j + 1] = rr[k] - li[k];
    }
}

// Both ears of a block: the output is y[0, B) plus the tail carried from earlier blocks (`ready` =
// y + overlap, or += y * fade when `fade`); the tail carried on is y[B, N) plus what is left of
// the old tail. `z` holds yL + i yR, interleaved.
inline void finishEars(const float* __restrict z, float* __restrict overlapL, float* __restrict overlapR,
                       float* __restrict readyL, float* __restrict readyR, const float* __restrict fade, int block,
                       int overlapLength)
{
    if (fade) {
        for (int i = 0; i < block; ++i) {
            readyL[i] += z[2 * i] * fade[i] + overlapL[i];
            readyR[i] += z[2 * i + 1] * fade[i] + overlapR[i];
        }
    } else {
        for (int i = 0; i < block; ++i) {
            readyL[i] = z[2 * i] + overlapL[i];
            readyR[i] = z[2 * i + 1] + overlapR[i];
        }
    }
    // With responses no longer than a block (the usual case) the old tail is used up entirely.
    const int kept = std::max(0, overlapLength - block);
    for (int i = 0; i < kept; ++i) {
        overlapL[i] = overlapL[i + block] + z[2 * (block + i)];
        overlapR[i] = overlapR[i + block] + z[2 * (block + i) + 1];
    }
    for (int i = kept; i < overlapLength; ++i) {
        overlapL[i] = z[2 * (block + i)];
        overlapR[i] = z[2 * (block + i) + 1];
    }
}

} // namespace

void BinauralConvolver::runBlock()
{
    if (!hasFilter_) {
        readyL_.clear();
        readyR_.clear();
        return;
    }
    convolveBlock();
    // A block that came out infinite or NaN (an input sample that is not a number, or one too
    // large for the responses) is heard as silence where it is, and its tail is dropped so that it
    // does not reach the blocks after it.
    if (!detail::allFinite(readyL_.data(), readyL_.size()) || !detail::allFinite(readyR_.data(), readyR_.size()) ||
        !detail::allFinite(overlapL_.data(), overlapL_.size()) || !detail::allFinite(overlapR_.data(), overlapR_.size())) {
        detail::zeroNonFinite(readyL_.data(), readyL_.size());
        detail::zeroNonFinite(readyR_.data(), readyR_.size());
        overlapL_.clear();
        overlapR_.clear();
    }
}

void BinauralConvolver::convolveBlock()
{
    // The input block, zero-padded to the transform size (the padding stays zero: only the first
    // kBlock floats of inputBlock_ are ever written).
    fft_.forward(inputBlock_.data(), inputSpectrum_.data());

    // Both ears through one complex inverse transform: left in the real parts, right in the
    // imaginary ones.
    auto convolve = [&](const AlignedFloats& spectra) {
        packEars(inputSpectrum_.data(), spectra.data(), products_.data(), work_.data(), fftSize_);
        inverse_.run(work_.data(), time_.data());
    };

    if (!pendingFilter_) {
        convolve(filter_);
        finishEars(time_.data(), overlapL_.data(), overlapR_.data(), readyL_.data(), readyR_.data(), nullptr, kBlock,
                   overlapLength_);
        return;
    }
    // Crossfade: this block's input through the old responses fades out (their tail is dropped),
    // through the new ones fades in; the new responses carry the tail on.
    convolve(filter_);
    {
        const float* __restrict z = time_.data();
        const float* __restrict w = fadeOut_.data();
        float* __restrict l = readyL_.data();
        float* __restrict r = readyR_.data();
        for (int i = 0; i < kBlock; ++i) {
            l[i] = z[2 * i] * w[i];
            r[i] = z[2 * i + 1] * w[i];
        }
    }
    std::memcpy(filter_.data(), nextFilter_.data(), filter_.size() * sizeof(float));
    pendingFilter_ = false;
    convolve(filter_);
    finishEars(time_.data(), overlapL_.data(), overlapR_.data(), readyL_.data(), readyR_.data(), fadeIn_.data(), kBlock,
               overlapLength_);
}

// ---- Geometry -----------------------------------------------------------------------------------

float inverseDistanceGain(float distance, float referenceDistance, float maximumDistance, float rolloffFactor)
{
    if (!(referenceDistance > 0))
        return 1.0f;
    float d = std::isfinite(distance) ? distance : maximumDistance;
    d = std::clamp(d, referenceDistance, std::max(referenceDistance, maximumDistance));
    return referenceDistance / (referenceDistance + rolloffFactor * (d - referenceDistance));
}

Direction directionFromListener(float sourceX, float sourceY, float sourceZ, float listenerX, float listenerY,
                                float listenerZ, float* distance)
{
    const double dx = static_cast<double>(sourceX) - listenerX;
    const double dy = static_cast<double>(sourceY) - listenerY;
    const double dz = static_cast<double>(sourceZ) - listenerZ;
    const double d = std::sqrt(dx * dx + dy * dy + dz * dz);
    if (distance)
        *distance = static_cast<float>(d);
    if (!(d > 1e-9) || !std::isfinite(d))
        return Direction{1, 0, 0};
    // Scene (+x right, +y up, facing -z) -> response set (+x front, +y left, +z up).
    return Direction{static_cast<float>(-dz / d), static_cast<float>(-dx / d), static_cast<float>(dy / d)};
}

} // namespace Audio::Dsp
