// Scanning a music library of 10,000 small MP3 files (title, artist and album tags), cold (no scan
// cache: every file is read with FFmpeg) and warm (a later start: the cache is loaded and every
// file is unchanged). Budget: cold well under 10 s, warm under 1 s; the counters say how much of
// it a scan uses.
//   THRUMBELT_BENCH_LIBRARY_FILES=<n> changes the number of files.
#include "LibraryBenchSupport.h"

#include "Platform/Foundation/AppDirectories.h"
#include "Platform/Media/MusicLibrary.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

constexpr double kColdBudgetSeconds = 10.0;
constexpr double kWarmBudgetSeconds = 1.0;

struct BenchLibrary {
    fs::path folder;
    fs::path music;
    fs::path cache;
    std::size_t files = 0;

    BenchLibrary()
    {
        folder = LibraryBench::makeTemporaryFolder("thrumbelt-bench-library");
        music = folder / "Music";
        cache = folder / "MusicLibrary.cache";
        Foundation::AppDirectories::setDataRootForTesting((folder / "data").string());
        generate(LibraryBench::songCount());
    }
    ~BenchLibrary()
    {
        std::error_code error;
        fs::remove_all(folder, error);
    }

    void generate(std::size_t count)
    {
        LibraryBench::writeSongs(music, count, folder);
        files = count;
    }
};

BenchLibrary& library()
{
    static BenchLibrary instance;
    return instance;
}

void report(benchmark::State& state, std::size_t items, double totalSeconds, double budget)
{
    const double iterations = static_cast<double>(state.iterations());
    state.counters["files"] = static_cast<double>(library().files);
    state.counters["items"] = static_cast<double>(items);
    state.counters["files_per_s"] = static_cast<double>(library().files) * iterations / totalSeconds;
    state.counters["budget_s"] = budget;
    // Mean scan time as a share of the budget (1.0 = the whole budget).
    state.counters["share_of_budget"] = totalSeconds / iterations / budget;
}

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_ColdScan(benchmark::State& state)
{
    auto& bench = library();
    std::size_t items = 0;
    double total = 0;
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove(bench.cache);
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        Media::MusicLibrary scan(bench.music.string(), bench.cache.string());
        items = scan.items().size();
        total += secondsSince(start);
        if (scan.lastScanStatistics().filesRead != bench.files) state.SkipWithError("cold scan used the cache");
    }
    report(state, items, total, kColdBudgetSeconds);
}
BENCHMARK(BM_ColdScan)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_WarmScan(benchmark::State& state)
{
    auto& bench = library();
    {
        Media::MusicLibrary first(bench.music.string(), bench.cache.string());
        first.items();
    }
    std::size_t items = 0;
    double total = 0;
    for (auto _ : state) {
        // A later start: the cache is read from disk and every file is unchanged.
        const auto start = std::chrono::steady_clock::now();
        Media::MusicLibrary scan(bench.music.string(), bench.cache.string());
        items = scan.items().size();
        total += secondsSince(start);
        if (scan.lastScanStatistics().filesRead != 0) state.SkipWithError("warm scan read files again");
    }
    report(state, items, total, kWarmBudgetSeconds);
}
BENCHMARK(BM_WarmScan)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
