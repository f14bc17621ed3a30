/*
 * Checks the real and complex FFTs against a direct DFT computed in double precision. The real
 * transform writes size/2+1 interleaved real/imaginary pairs, and the buffer is filled with junk
 * first so that every bin must be written; the input must survive unchanged, and the inverse must
 * return it, so that inverse includes the 1/size scaling. The complex inverse must equal the
 * unscaled positive-sign DFT, and two unsupported sizes must throw.
 */
#include "Platform/Audio/DspFFT.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <random>
#include <vector>

using namespace Audio::Dsp;

namespace {

// sign −1 gives the forward transform and +1 the unscaled inverse; reducing k·t mod n keeps each
// angle below 2π.
std::vector<std::complex<double>> dft(const std::vector<std::complex<double>>& x, int sign)
{
    const auto n = x.size();
    std::vector<std::complex<double>> out(n);
    for (std::size_t k = 0; k < n; ++k)
        for (std::size_t t = 0; t < n; ++t)
            out[k] += x[t] * std::polar(1.0, sign * 2 * std::numbers::pi * double(k * t % n) / double(n));
    return out;
}

} // namespace

TEST(DspFFT, RealTransformGivesEveryBinWhateverTheBufferHeld)
{
    for (const int size : {16, 64, 1024}) {
        SCOPED_TRACE(size);
        std::mt19937 random(3);
        std::uniform_real_distribution<float> uniform(-1, 1);
        RealFFT fft(size);
        // size+2 floats hold bins 0..size/2 as pairs; for size 16 that is 9 bins, or 18 floats.
        AlignedFloats time(static_cast<std::size_t>(size)), spectrum(static_cast<std::size_t>(size + 2));
        std::vector<std::complex<double>> x(static_cast<std::size_t>(size));
        for (int i = 0; i < size; ++i) {
            time[static_cast<std::size_t>(i)] = uniform(random);
            x[static_cast<std::size_t>(i)] = time[static_cast<std::size_t>(i)];
        }
        // A spectrum buffer that held something else before.
        for (std::size_t i = 0; i < spectrum.size(); ++i)
            spectrum[i] = 1e3f;
        fft.forward(time.data(), spectrum.data());
        const auto expected = dft(x, -1);
        for (int k = 0; k <= size / 2; ++k) {
            // A 1e-3 tolerance allows for float rounding over up to 1024 terms.
            ASSERT_NEAR(spectrum[static_cast<std::size_t>(2 * k)], expected[static_cast<std::size_t>(k)].real(), 1e-3) << k;
            ASSERT_NEAR(spectrum[static_cast<std::size_t>(2 * k + 1)], expected[static_cast<std::size_t>(k)].imag(), 1e-3) << k;
        }
        // The input is kept, and the inverse gives it back.
        for (int i = 0; i < size; ++i)
            ASSERT_EQ(time[static_cast<std::size_t>(i)], static_cast<float>(x[static_cast<std::size_t>(i)].real()));
        AlignedFloats back(static_cast<std::size_t>(size));
        fft.inverse(spectrum.data(), back.data());
        for (int i = 0; i < size; ++i)
            ASSERT_NEAR(back[static_cast<std::size_t>(i)], time[static_cast<std::size_t>(i)], 1e-5) << i;
    }
}

TEST(DspFFT, ComplexInverseIsUnscaled)
{
    const int size = 64;
    std::mt19937 random(4);
    std::uniform_real_distribution<float> uniform(-1, 1);
    // The second argument selects the inverse direction.
    ComplexFFT inverse(size, true);
    // Complex samples are interleaved real/imaginary, 2·size floats.
    AlignedFloats in(2 * size), out(2 * size);
    std::vector<std::complex<double>> x(size);
    for (int i = 0; i < size; ++i) {
        in[static_cast<std::size_t>(2 * i)] = uniform(random);
        in[static_cast<std::size_t>(2 * i + 1)] = uniform(random);
        x[static_cast<std::size_t>(i)] = {in[static_cast<std::size_t>(2 * i)], in[static_cast<std::size_t>(2 * i + 1)]};
    }
    inverse.run(in.data(), out.data());
    const auto expected = dft(x, +1);
    // No division by size in the expected values: this inverse is unscaled.
    for (int k = 0; k < size; ++k) {
        ASSERT_NEAR(out[static_cast<std::size_t>(2 * k)], expected[static_cast<std::size_t>(k)].real(), 1e-4) << k;
        ASSERT_NEAR(out[static_cast<std::size_t>(2 * k + 1)], expected[static_cast<std::size_t>(k)].imag(), 1e-4) << k;
    }
    // 48 is not a power of two and must throw; RealFFT(8) must throw too, while 16 works above.
    EXPECT_THROW(ComplexFFT(48, true), std::invalid_argument);
    EXPECT_THROW(RealFFT(8), std::invalid_argument);
}
