#include "DspHrtf.h"

#include "Platform/Foundation/Log.h"

#include <mysofa.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <numbers>
#include <stdexcept>
#include <vector>

namespace Audio::Dsp {

// ---- HrtfDatabase -------------------------------------------------------------------------------

std::shared_ptr<HrtfDatabase> HrtfDatabase::shared(double sampleRate)
{
    static std::mutex mutex;
    static std::map<double, std::shared_ptr<HrtfDatabase>> sets;
    static std::map<double, bool> failed;
    std::lock_guard lock(mutex);
    if (auto it = sets.find(sampleRate); it != sets.end())
        return it->second;
    if (failed.count(sampleRate))
        return nullptr;
    try {
        auto set = std::make_shared<HrtfDatabase>(kDefaultPath, sampleRate);
        sets[sampleRate] = set;
        return set;
    } catch (const std::exception& e) {
        failed[sampleRate] = true;
        Foundation::log(std::string("Head-related responses unavailable: ") + e.what());
        return nullptr;
    }
}

HrtfDatabase::HrtfDatabase(const std::string& path, double sampleRate) : sampleRate_(sampleRate)
{
    int error = 0;
    easy_ = mysofa_open(path.c_str(), static_cast<float>(sampleRate), &filterLength_, &error);
    if (!easy_ || error != MYSOFA_OK || filterLength_ <= 0) {
        if (easy_)
            mysofa_close(easy_);
        easy_ = nullptr;
        throw std::runtime_error("cannot load " + path + " (libmysofa error " + std::to_string(error) + ")");
    }
}

HrtfDatabase::~HrtfDatabase()
{
    if (easy_)
        mysofa_close(easy_);
}

void HrtfDatabase::lookUp(float x, float y, float z, float* left, float* right)
{
    float delayLeft = 0, delayRight = 0;
    mysofa_getfilter_float(easy_, x, y, z, left, right, &delayLeft, &delayRight);
    // Sets that keep the interaural delay apart from the responses: fold it back in.
    auto shift = [this](float* ir, float delaySeconds) {
        const int d = static_cast<int>(std::lround(delaySeconds * sampleRate_));
        if (d <= 0)
            return;
        const int n = filterLength_;
        const int keep = std::max(0, n - d);
        std::memmove(ir + std::min(d, n), ir, static_cast<std::size_t>(keep) * sizeof(float));
        std::fill(ir, ir + std::min(d, n), 0.0f);
    };
    shift(left, delayLeft);
    shift(right, delayRight);
}

void HrtfDatabase::impulseResponses(float x, float y, float z, float* left, float* right)
{
    std::lock_guard lock(mutex_);
    lookUp(x, y, z, left, right);
}

bool HrtfDatabase::tryImpulseResponses(float x, float y, float z, float* left, float* right)
{
    std::unique_lock lock(mutex_, std::try_to_lock);
    if (!lock.owns_lock())
        return false;
    lookUp(x, y, z, left, right);
    return true;
}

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
      overlapLength_(fftSize_ - kBlock), fft_(fftSize_), inputBlock_(static_cast<std::size_t>(fftSize_)),
      inputSpectrum_(static_cast<std::size_t>(fftSize_ + 2)), time_(static_cast<std::size_t>(fftSize_)),
      work_(static_cast<std::size_t>(fftSize_ + 2)), filterL_(static_cast<std::size_t>(fftSize_ + 2)),
      filterR_(static_cast<std::size_t>(fftSize_ + 2)), nextFilterL_(static_cast<std::size_t>(fftSize_ + 2)),
      nextFilterR_(static_cast<std::size_t>(fftSize_ + 2)), overlapL_(static_cast<std::size_t>(overlapLength_)),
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
    auto toSpectrum = [this](const float* ir, AlignedFloats& spectrum) {
        time_.clear();
        std::memcpy(time_.data(), ir, static_cast<std::size_t>(filterLength_) * sizeof(float));
        fft_.forward(time_.data(), spectrum.data());
    };
    if (!hasFilter_) {
        toSpectrum(left, filterL_);
        toSpectrum(right, filterR_);
        hasFilter_ = true;
        pendingFilter_ = false;
        return;
    }
    toSpectrum(left, nextFilterL_);
    toSpectrum(right, nextFilterR_);
    pendingFilter_ = true;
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

// The block's output is y[0, B) plus the tail carried from earlier blocks (`ready` = y + overlap,
// or + y * fade when `fade`); the tail carried on is y[B, N) plus what is left of the old tail.
inline void finishEar(const float* __restrict y, float* __restrict overlap, float* __restrict ready,
                      const float* __restrict fade, int block, int overlapLength)
{
    if (fade) {
        for (int i = 0; i < block; ++i)
            ready[i] += y[i] * fade[i] + overlap[i];
    } else {
        for (int i = 0; i < block; ++i)
            ready[i] = y[i] + overlap[i];
    }
    // With responses no longer than a block (the usual case) the old tail is used up entirely.
    const int kept = std::max(0, overlapLength - block);
    for (int i = 0; i < kept; ++i)
        overlap[i] = overlap[i + block] + y[block + i];
    for (int i = kept; i < overlapLength; ++i)
        overlap[i] = y[block + i];
}

} // namespace

void BinauralConvolver::runBlock()
{
    const int floats = fftSize_ + 2;
    if (!hasFilter_) {
        readyL_.clear();
        readyR_.clear();
        return;
    }
    // The input block, zero-padded to the transform size (the padding stays zero: only the first
    // kBlock floats of inputBlock_ are ever written).
    fft_.forward(inputBlock_.data(), inputSpectrum_.data());

    auto convolve = [&](const AlignedFloats& filter) {
        multiplySpectra(inputSpectrum_.data(), filter.data(), work_.data(), floats);
        fft_.inverse(work_.data(), time_.data());
    };

    if (!pendingFilter_) {
        convolve(filterL_);
        finishEar(time_.data(), overlapL_.data(), readyL_.data(), nullptr, kBlock, overlapLength_);
        convolve(filterR_);
        finishEar(time_.data(), overlapR_.data(), readyR_.data(), nullptr, kBlock, overlapLength_);
        return;
    }
    // Crossfade: this block's input through the old responses fades out (their tail is dropped),
    // through the new ones fades in; the new responses carry the tail on.
    auto fadeOut = [&](AlignedFloats& ready) {
        const float* __restrict y = time_.data();
        const float* __restrict w = fadeOut_.data();
        float* __restrict r = ready.data();
        for (int i = 0; i < kBlock; ++i)
            r[i] = y[i] * w[i];
    };
    convolve(filterL_);
    fadeOut(readyL_);
    convolve(filterR_);
    fadeOut(readyR_);
    std::memcpy(filterL_.data(), nextFilterL_.data(), static_cast<std::size_t>(floats) * sizeof(float));
    std::memcpy(filterR_.data(), nextFilterR_.data(), static_cast<std::size_t>(floats) * sizeof(float));
    pendingFilter_ = false;
    convolve(filterL_);
    finishEar(time_.data(), overlapL_.data(), readyL_.data(), fadeIn_.data(), kBlock, overlapLength_);
    convolve(filterR_);
    finishEar(time_.data(), overlapR_.data(), readyR_.data(), fadeIn_.data(), kBlock, overlapLength_);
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
