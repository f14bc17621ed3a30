#pragma once
// Real-input FFT of a power-of-two size, used by the convolution stages. The transform itself runs
// on preallocated tables and touches no allocator, so it is safe on the render thread.
#include <cstddef>
#include <memory>

namespace Audio::Dsp {

// 64-byte aligned float storage (the transforms want SIMD-aligned arrays).
class AlignedFloats {
public:
    AlignedFloats() = default;
    explicit AlignedFloats(std::size_t count);
    float* data() { return data_.get(); }
    const float* data() const { return data_.get(); }
    std::size_t size() const { return size_; }
    float& operator[](std::size_t i) { return data_[i]; }
    const float& operator[](std::size_t i) const { return data_[i]; }
    void clear(); // all zeros

private:
    struct Free { void operator()(float* p) const; };
    std::unique_ptr<float[], Free> data_;
    std::size_t size_ = 0;
};

class RealFFT {
public:
    // `size` must be a power of two, at least 16. Throws std::invalid_argument otherwise.
    explicit RealFFT(int size);
    ~RealFFT();
    RealFFT(const RealFFT&) = delete;
    RealFFT& operator=(const RealFFT&) = delete;

    int size() const { return size_; }
    // Number of floats of a spectrum: size/2 + 1 complex bins as (re, im) pairs.
    int spectrumFloats() const { return size_ + 2; }

    // `time` (size floats) -> `spectrum` (size + 2 floats). Both 64-byte aligned; `time` is kept.
    void forward(const float* time, float* spectrum);
    // `spectrum` -> `time`, scaled by 1/size so that inverse(forward(x)) == x. `spectrum` is
    // overwritten.
    void inverse(float* spectrum, float* time);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    int size_;
};

// Complex FFT of a power-of-two size over interleaved (re, im) floats, one direction, unscaled.
// Used to turn two real spectra back into two real signals at once (one as the real part, one as
// the imaginary part), which costs less than two real inverse transforms.
class ComplexFFT {
public:
    // `size` complex points, a power of two of at least 16. Throws std::invalid_argument otherwise.
    ComplexFFT(int size, bool inverse);
    ~ComplexFFT();
    ComplexFFT(const ComplexFFT&) = delete;
    ComplexFFT& operator=(const ComplexFFT&) = delete;

    int size() const { return size_; }
    // `in` -> `out`, each 2 * size floats, 64-byte aligned, not the same array. `in` is kept.
    void run(const float* in, float* out);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    int size_;
};

// out = a * b, bin by bin (complex; all `floats` long).
void multiplySpectra(const float* a, const float* b, float* out, int floats);

} // namespace Audio::Dsp
