// The first opening of the song list on a first run with a large library: 10,000 songs, a fresh
// data root (no scan cache), the library not yet authorised when the program starts. Each run is
// a fresh process of this program that does what the app does at start (the library begins
// indexing), waits, answers the access prompt with Allow, and opens the list. What it measures
// is the main thread's longest stall: the one synchronous stretch from the Allow to the list's
// first frame (storyboard scene, the song query, layout, the frame drawn at 3x), during which the
// window can neither redraw nor answer; beside it, the main thread's own processor time in that
// stretch (the rest is waiting: for the index, or for a processor on a loaded machine). Cases: the list opened 5 s after the start (about when a
// person who passed consent and onboarding reaches it; goal under 100 ms), opened at once, and,
// for comparison, opened 5 s after a start that does not index (the library is read by the query,
// on the main thread).
//   THRUMBELT_BENCH_LIBRARY_FILES=<n> changes the number of songs.
#include "bench/Media/LibraryBenchSupport.h"

#include "AppShell/MainStoryboard.h"
#include "Screens/MusicList/MusicListVC.h"

#include "Platform/Foundation/MainLoop.h"
#include "Platform/Media/Authorization.h"
#include "Platform/Media/MediaQuery.h"
#include "Platform/Media/MusicLibrary.h"
#include "Platform/UI/Storyboard.h"
#include "Platform/UI/Window.h"

#include <QGuiApplication>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr double kGoalMs = 100;

struct Library {
    fs::path folder;
    fs::path music;
    Library()
    {
        folder = LibraryBench::makeTemporaryFolder("thrumbelt-bench-first-list");
        music = folder / "Music";
        LibraryBench::writeSongs(music, LibraryBench::songCount(), folder / "work");
    }
    ~Library()
    {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
};

Library& library()
{
    static Library instance;
    return instance;
}

// Stalls in ms by case, over all runs; runs in which the index was complete when the list opened,
// by delay.
std::map<std::string, std::vector<double>> stalls;
std::map<double, int> indexCompleteRuns;
// The main thread's processor time during the stall, by delay (plus 1000 without indexing).
std::map<double, std::vector<double>> mainThreadCpu;

// One fresh process: the stall in ms, or a negative number when the run failed.
double runOnce(double delaySeconds, bool index, int run)
{
    const fs::path home = library().folder / ("home-" + std::to_string(run));
    std::error_code ignored;
    fs::remove_all(home, ignored);
    fs::create_directories(home);
    char self[4096] = {0};
    if (::readlink("/proc/self/exe", self, sizeof self - 1) <= 0) return -1;
    const std::string command = "THRUMBELT_HOME='" + home.string() + "' THRUMBELT_MUSIC_DIR='" + library().music.string() +
                                "' '" + self + "' --open-list-after " + std::to_string(delaySeconds) + (index ? "" : " --no-index");
    FILE* pipe = ::popen(command.c_str(), "r");
    double ms = -1;
    std::size_t songs = 0;
    int indexed = 0;
    double cpuMs = 0;
    if (pipe && std::fscanf(pipe, "%lf %zu %d %lf", &ms, &songs, &indexed, &cpuMs) != 4) ms = -1;
    if (indexed) ++indexCompleteRuns[delaySeconds];
    mainThreadCpu[delaySeconds + (index ? 0 : 1000)].push_back(cpuMs);
    if (pipe) ::pclose(pipe);
    fs::remove_all(home, ignored);
    return songs == LibraryBench::songCount() ? ms : -1;
}

void BM_FirstListOpen(benchmark::State& state, double delaySeconds, bool index, std::string label)
{
    library();
    int run = 0;
    for (auto _ : state) {
        const double ms = runOnce(delaySeconds, index, run++);
        if (ms < 0) {
            state.SkipWithError("the run failed or the list did not show every song");
            return;
        }
        state.SetIterationTime(ms / 1000);
        stalls[label].push_back(ms);
    }
}

BENCHMARK_CAPTURE(BM_FirstListOpen, opened_5s_after_start, 5.0, true, std::string("opened 5 s after start"))
    ->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FirstListOpen, opened_at_once, 0.0, true, std::string("opened at once"))
    ->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FirstListOpen, opened_5s_after_start_without_index, 5.0, false,
                  std::string("opened 5 s after a start without indexing"))
    ->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

// Processor time of the calling thread so far, in ms.
double threadCpuMs()
{
    timespec now {};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1000 + static_cast<double>(now.tv_nsec) / 1e6;
}

// The child: the program's start, the wait, the Allow and the list's opening; prints the stall
// in ms and the number of songs the list holds.
int openListAfter(double delaySeconds, bool index, int argc, char** argv)
{
    // What the program does as it starts.
    if (index) Media::MusicLibrary::shared().startIndexing();
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::setenv("THRUMBELT_AUDIO_OUTPUT", "null", 0);
    QGuiApplication app(argc, argv);
    Foundation::MainLoop::instance().useDriver(Foundation::MainLoop::Driver::Virtual);
    defineMainStoryboard();
    std::this_thread::sleep_for(std::chrono::duration<double>(delaySeconds));

    // Whether the index was complete when the list was opened (the statistics never wait).
    const bool indexed = Media::MusicLibrary::shared().lastScanStatistics().items > 0;
    Media::LibraryAuthorization::storeStatus(Media::AuthorizationStatus::Authorized); // Allow
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = threadCpuMs();
    auto window = std::make_shared<UI::Window>(UI::Rect(0, 0, 390, 844));
    auto list = UI::Storyboard::named("Main")->instantiate<MusicListVC>("MusicListVC");
    UI::setRootViewController(*window, list);
    window->layoutIfNeeded();
    auto frame = window->renderImage(3);
    benchmark::DoNotOptimize(frame);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    const double cpuMs = threadCpuMs() - cpuStart;
    std::printf("%.3f %zu %d %.3f\n", ms, Media::MediaQuery::songs().items().size(), indexed ? 1 : 0, cpuMs);
    std::fflush(stdout);
    UI::setRootViewController(*window, nullptr);
    Media::MusicLibrary::shared().stopIndexing();
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 3 && std::string(argv[1]) == "--open-list-after")
        return openListAfter(std::atof(argv[2]), !(argc >= 4 && std::string(argv[3]) == "--no-index"), argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("Main thread's longest stall opening the song list of %zu songs on a first run, each run a fresh process:\n",
                LibraryBench::songCount());
    for (auto& [label, ms] : stalls) {
        if (ms.empty()) continue;
        std::sort(ms.begin(), ms.end());
        std::printf("  %s (%zu runs): min %.1f ms, median %.1f ms, max %.1f ms", label.c_str(), ms.size(), ms.front(),
                    ms[ms.size() / 2], ms.back());
        if (label == "opened 5 s after start") {
            std::printf(" (goal: under %.0f ms) %s; the index was complete in %d of the runs", kGoalMs,
                        ms[ms.size() / 2] < kGoalMs ? "PASS" : "FAIL", indexCompleteRuns[5.0]);
        }
        std::printf("\n");
    }
    for (auto& [key, ms] : mainThreadCpu) {
        if (ms.empty()) continue;
        std::sort(ms.begin(), ms.end());
        std::printf("  of which the main thread's own processor time, %s: min %.1f ms, median %.1f ms, max %.1f ms\n",
                    key >= 1000 ? "5 s after a start without indexing" : key > 0 ? "5 s after start" : "at once", ms.front(),
                    ms[ms.size() / 2], ms.back());
    }
    return 0;
}
