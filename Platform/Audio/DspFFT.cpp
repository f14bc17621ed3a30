/*
 * Provides 64-byte aligned float buffers and thin wrappers over libavutil's tx transforms: a real
 * transform pair (forward unscaled, inverse scaled by 1/size) and a one-direction unscaled complex
 * transform, plus a bin-by-bin complex product. Each wrapper keeps its libavutil contexts and
 * function pointers in a private Impl made by the constructor and released by Impl's destructor,
 * so the transforms themselves only call the stored function pointers.
 */
#include "DspFFT.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>

extern "C" {
#include <libavutil/tx.h>
}

namespace Audio::Dsp {

AlignedFloats::AlignedFloats(std::size_t count) : size_(count)
{
    // std::aligned_alloc wants a size that is a multiple of the alignment: the byte count is
    // rounded up, e.g. 10 floats = 40 bytes become 64.
    const std::size_t bytes = ((count * sizeof(float) + 63) / 64) * 64;
    // A count of 0 still allocates one 64-byte block, so data() is not null.
    void* p = std::aligned_alloc(64, bytes == 0 ? 64 : bytes);
    if (!p)
        throw std::bad_alloc();
    std::memset(p, 0, bytes == 0 ? 64 : bytes);
    data_.reset(static_cast<float*>(p));
}

void AlignedFloats::Free::operator()(float* p) const { std::free(p); }

void AlignedFloats::clear()
{
    if (size_)
        std::memset(data_.get(), 0, size_ * sizeof(float));
}

struct RealFFT::Impl {
    AVTXContext* forwardContext = nullptr;
    AVTXContext* inverseContext = nullptr;
    av_tx_fn forwardFn = nullptr;
    av_tx_fn inverseFn = nullptr;
    ~Impl()
    {
        av_tx_uninit(&forwardContext);
        av_tx_uninit(&inverseContext);
    }
};

RealFFT::RealFFT(int size) : impl_(std::make_unique<Impl>()), size_(size)
{
    // size & (size - 1) is zero only when size has a single bit set.
    if (size < 16 || (size & (size - 1)) != 0)
        throw std::invalid_argument("FFT size must be a power of two of at least 16");
    const float forwardScale = 1.0f;
    const float inverseScale = 1.0f / static_cast<float>(size);
    // Direction 0 is forward, 1 inverse; the inverse scale folds the 1/size normalisation into the
    // library call.
    if (av_tx_init(&impl_->forwardContext, &impl_->forwardFn, AV_TX_FLOAT_RDFT, 0, size, &forwardScale, 0) < 0 ||
        av_tx_init(&impl_->inverseContext, &impl_->inverseFn, AV_TX_FLOAT_RDFT, 1, size, &inverseScale, 0) < 0)
        throw std::runtime_error("cannot set up the FFT");
}

RealFFT::~RealFFT() = default;

void RealFFT::forward(const float* time, float* spectrum)
{
    impl_->forwardFn(impl_->forwardContext, spectrum, const_cast<float*>(time), sizeof(float));
    // The library leaves the last bin's imaginary part (always 0 for real input) unwritten.
    spectrum[size_ + 1] = 0.0f;
}

void RealFFT::inverse(float* spectrum, float* time)
{
    impl_->inverseFn(impl_->inverseContext, time, spectrum, sizeof(float));
}

struct ComplexFFT::Impl {
    AVTXContext* context = nullptr;
    av_tx_fn fn = nullptr;
    ~Impl() { av_tx_uninit(&context); }
};

ComplexFFT::ComplexFFT(int size, bool inverse) : impl_(std::make_unique<Impl>()), size_(size)
{
    if (size < 16 || (size & (size - 1)) != 0)
        throw std::invalid_argument("FFT size must be a power of two of at least 16");
    const float unit = 1.0f;
    if (av_tx_init(&impl_->context, &impl_->fn, AV_TX_FLOAT_FFT, inverse ? 1 : 0, size, &unit, 0) < 0)
        throw std::runtime_error("cannot set up the FFT");
}

ComplexFFT::~ComplexFFT() = default;

void ComplexFFT::run(const float* in, float* out)
{
    // The stride is one interleaved complex value (two floats).
    impl_->fn(impl_->context, out, const_cast<float*>(in), 2 * sizeof(float));
}

// Inputs and output are interleaved (re, im) pairs; the __restrict qualifiers require out to share
// no memory with a or b.
void multiplySpectra(const float* __restrict a, const float* __restrict b, float* __restrict out, int floats)
{
    for (int i = 0; i < floats; i += 2) {
        const float ar = a[i], ai = a[i + 1], br = b[i], bi = b[i + 1];
        out[i] = ar * br - ai * bi;
        out[i + 1] = ar * bi + ai * br;
    }
}

} // namespace Audio::Dsp
