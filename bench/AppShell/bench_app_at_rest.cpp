// The app at rest: home after the first run (onboarding skipped), nothing touched, whatever timers
// the app keeps left running (scheduled_blocks: what still waits on the main loop). The window
// should repaint nothing while nothing on screen changes (goal: 0 redraws per second).
// Each iteration is one frame interval (1/60 s) of app time on the virtual clock: what falls due
// runs, and the window's frame tick runs when anything asked for one. Also the cost of a frame
// tick with nothing to draw (the layout pass and the animation bookkeeping).
#include "bench/AppShell/AppBenchSupport.h"
#include "bench/Audio/AudioBenchSupport.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

namespace {

constexpr double kFrame = 1.0 / 60.0;
constexpr double kSettleSeconds = 5;
double redrawsPerSecond = -1;
double areaPerSecond = -1;

// The app, launched and walked to home once for both benchmarks (let go of before the end of main).
std::shared_ptr<AppDelegate> gApp;
std::string gFailure;
bool gLaunched = false;

// Null (and the benchmark skipped with the reason) when home never came.
std::shared_ptr<AppDelegate> homeApp(benchmark::State& state)
{
    if (!gLaunched) {
        gLaunched = true;
        gApp = AppBench::launchToHome(&gFailure);
        // What the arrival still moves (the push, a toast, the ad card filling in) ends first.
        if (gApp) Foundation::MainLoop::instance().advance(kSettleSeconds);
    }
    if (!gApp) state.SkipWithError(gFailure.c_str());
    return gApp;
}

void BM_HomeAtRestFrameInterval(benchmark::State& state)
{
    auto delegate = homeApp(state);
    if (!delegate) return;
    auto& window = *delegate->window;
    auto& loop = Foundation::MainLoop::instance();
    const auto repaints = window.repaintCount();
    const double area = window.repaintedArea();
    const double start = loop.now();
    for (auto _ : state) loop.advance(kFrame);
    const double seconds = loop.now() - start;
    redrawsPerSecond = double(window.repaintCount() - repaints) / seconds;
    areaPerSecond = (window.repaintedArea() - area) / seconds;
    state.counters["app_seconds"] = seconds;
    state.counters["redraws_per_s"] = redrawsPerSecond;
    state.counters["repainted_pt2_per_s"] = areaPerSecond;
    // The timers still waiting to fire (the app is at rest, not stopped).
    state.counters["scheduled_blocks"] = double(loop.pendingCount());
}
// 10 s of app time.
BENCHMARK(BM_HomeAtRestFrameInterval)->Iterations(600)->Unit(benchmark::kMicrosecond);

void BM_IdleFrameTick(benchmark::State& state)
{
    auto delegate = homeApp(state);
    if (!delegate) return;
    auto& window = *delegate->window;
    for (auto _ : state) {
        window.displayIfNeeded();
        benchmark::DoNotOptimize(window.pendingDirtyRect());
    }
}
BENCHMARK(BM_IdleFrameTick)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    AppBench::prepareProcess(AudioBench::temporaryFolder());
    if (!AppBench::runBenchmarks(argc, argv, [] { gApp.reset(); })) return 1;
    if (redrawsPerSecond >= 0)
        std::printf("Home at rest: %.2f redraws per second, %.0f square points repainted per second (goal: 0) %s\n",
                    redrawsPerSecond, areaPerSecond, redrawsPerSecond == 0 ? "PASS" : "FAIL");
    std::filesystem::remove_all(AudioBench::temporaryFolder());
    return 0;
}
