// The render cost of each DSP stage per block of 512 frames.
#include "Platform/Audio/DspBiquad.h"
#include "Platform/Audio/DspEcho.h"
#include "Platform/Audio/DspFFT.h"
#include "Platform/Audio/DspHrtf.h"
#include "Platform/Audio/DspReverb.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

using namespace Audio::Dsp;

namespace {

// Every benchmark processes one block of this many frames per iteration, and SetItemsProcessed
// counts frames, so the report shows frames per second.
constexpr int kFrames = 512;

// One block of a sine wave with amplitude 0.3 and a step of 0.05 radians per frame; for example,
// frame 10 is 0.3 * sin(0.5), about 0.144. Each call returns a fresh vector, so the in-place
// stages below each work on their own copy.
std::vector<float> signal()
{
    std::vector<float> v(kFrames);
    for (int i = 0; i < kFrames; ++i)
        v[static_cast<std::size_t>(i)] = 0.3f * std::sin(0.05f * static_cast<float>(i));
    return v;
}

void binauralSource(benchmark::State& state)
{
    // The impulse responses are fetched and installed once, outside the loop, so the loop times
    // the convolution alone for a source that does not move.
    auto set = HrtfDatabase::shared(44100);
    BinauralConvolver convolver(set->filterLength());
    std::vector<float> l(static_cast<std::size_t>(set->filterLength())), r(l.size());
    set->impulseResponses(0.7f, -0.7f, 0, l.data(), r.data());
    convolver.setImpulseResponses(l.data(), r.data());
    auto in = signal();
    std::vector<float> outL(kFrames), outR(kFrames);
    for (auto _ : state) {
        convolver.process(in.data(), outL.data(), outR.data(), kFrames);
        benchmark::DoNotOptimize(outL.data());
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(binauralSource);

// One forward and one inverse real transform of the given size (the convolver runs one real
// forward transform and one complex inverse transform for both ears per block).
void realTransformPair(benchmark::State& state)
{
    // The size comes from Arg (512, 1024 or 2048). The spectrum holds size + 2 floats, for example
    // 514 for 512, which is room for size / 2 + 1 complex pairs.
    const int size = static_cast<int>(state.range(0));
    RealFFT fft(size);
    AlignedFloats time(static_cast<std::size_t>(size)), spectrum(static_cast<std::size_t>(size + 2));
    for (int i = 0; i < size; ++i)
        time[static_cast<std::size_t>(i)] = 0.3f * std::sin(0.05f * static_cast<float>(i));
    for (auto _ : state) {
        fft.forward(time.data(), spectrum.data());
        // The inverse writes back into `time`, so each iteration's forward transform reads the
        // previous iteration's output rather than a fresh input.
        fft.inverse(spectrum.data(), time.data());
        benchmark::DoNotOptimize(time.data());
    }
}
BENCHMARK(realTransformPair)->Arg(512)->Arg(1024)->Arg(2048);

void binauralSourceMoving(benchmark::State& state)
{
    auto set = HrtfDatabase::shared(44100);
    BinauralConvolver convolver(set->filterLength());
    std::vector<float> l(static_cast<std::size_t>(set->filterLength())), r(l.size());
    auto in = signal();
    std::vector<float> outL(kFrames), outR(kFrames);
    float angle = 0;
    for (auto _ : state) {
        // The angle advances 0.1 radians per block, so every iteration fetches and installs new
        // impulse responses; the time therefore includes that work on top of the convolution.
        angle += 0.1f;
        set->impulseResponses(std::cos(angle), std::sin(angle), 0, l.data(), r.data());
        convolver.setImpulseResponses(l.data(), r.data());
        convolver.process(in.data(), outL.data(), outR.data(), kFrames);
        benchmark::DoNotOptimize(outL.data());
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(binauralSourceMoving);

void equaliserStereo(benchmark::State& state)
{
    BiquadCascade cascade;
    std::vector<BiquadCoefficients> sections;
    // The section count comes from Arg (1, 3 or 8), and section i sits at 60 + 20 * i Hz; with 3
    // sections, that is 60, 80 and 100 Hz.
    for (int i = 0; i < state.range(0); ++i)
        sections.push_back(designBiquad(FilterShape::LowShelf, 60 + 20 * i, 3, 1, 44100));
    cascade.setSections(sections.data(), static_cast<int>(sections.size()));
    auto left = signal(), right = signal();
    float* channels[] = {left.data(), right.data()};
    for (auto _ : state) {
        cascade.process(channels, 2, kFrames);
        benchmark::DoNotOptimize(left.data());
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(equaliserStereo)->Arg(1)->Arg(3)->Arg(8);

void echoStereo(benchmark::State& state)
{
    EchoProcessor echo(44100);
    echo.setSettings(EchoSettings{0.3, 40, 5000, 50});
    auto left = signal(), right = signal();
    float* channels[] = {left.data(), right.data()};
    for (auto _ : state) {
        echo.process(channels, 2, kFrames);
        benchmark::DoNotOptimize(left.data());
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(echoStereo);

void reverbStereo(benchmark::State& state)
{
    ReverbProcessor reverb(44100);
    auto left = signal(), right = signal();
    float* channels[] = {left.data(), right.data()};
    for (auto _ : state) {
        reverb.process(channels, 2, kFrames, 0.3f);
        benchmark::DoNotOptimize(left.data());
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(reverbStereo);

} // namespace

int main(int argc, char** argv)
{
    // A data root of the benchmark's own, so that the head-related set's prepared copy is made
    // there and not among the user's caches.
    std::string home = (std::filesystem::temp_directory_path() / "thrumbelt-dsp-bench-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place in the string's own buffer, and if no folder can be
    // made the program exits with 2 before any benchmark runs.
    if (!::mkdtemp(home.data()))
        return 2;
    ::setenv("THRUMBELT_HOME", home.c_str(), 1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // This removes the temporary root together with anything the benchmarks wrote into it.
    std::filesystem::remove_all(home);
    return 0;
}
