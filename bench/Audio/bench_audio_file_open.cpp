// Opening an audio file and reading its exact length, as screens do whenever they show a song:
// the first open of a file (the length is scanned) and later opens (the length is cached), in a
// warm loop; then the first open in a fresh process, as a screen meets it right after launch
// (FFmpeg's one-time set-up included): this program started again for one open, several times.
#include "AudioBenchSupport.h"

#include "Platform/Audio/AudioFile.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <vector>

#include <unistd.h>

namespace {

std::map<std::string, double> firstOpenMs;

std::string songFor(const std::string& kind)
{
    if (kind == "mp3") return AudioBench::makeSong("song.mp3", 240, "-c:a libmp3lame -b:a 192k");
    if (kind == "m4a") return AudioBench::makeSong("song.m4a", 240, "-c:a aac -b:a 256k");
    if (kind == "flac") return AudioBench::makeSong("song.flac", 240, "-c:a flac");
    return AudioBench::makeSong("song.wav", 240, "-c:a pcm_s16le");
}

void openAndReadLength(benchmark::State& state, const std::string& kind, bool cached)
{
    const Foundation::URL url = Foundation::URL::fileURL(songFor(kind));
    Audio::AudioFile::clearLengthCacheForTesting();
    { Audio::AudioFile warmUp(url); } // page cache and FFmpeg's one-time set-up
    for (auto _ : state) {
        if (!cached) Audio::AudioFile::clearLengthCacheForTesting();
        Audio::AudioFile file(url);
        benchmark::DoNotOptimize(file.length());
    }
    state.counters["frames"] = static_cast<double>(Audio::AudioFile(url).length());
}

void BM_FirstOpen(benchmark::State& state, std::string kind)
{
    openAndReadLength(state, kind, false);
}

void BM_CachedOpen(benchmark::State& state, std::string kind)
{
    openAndReadLength(state, kind, true);
}

BENCHMARK_CAPTURE(BM_FirstOpen, mp3_4min, std::string("mp3"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CachedOpen, mp3_4min, std::string("mp3"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FirstOpen, m4a_4min, std::string("m4a"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CachedOpen, m4a_4min, std::string("m4a"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FirstOpen, flac_4min, std::string("flac"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FirstOpen, wav_4min, std::string("wav"))->Unit(benchmark::kMillisecond);

// Prints the mp3 figures in plain words after the table.
class Reporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            if (run.benchmark_name().find("mp3_4min") != std::string::npos)
                figures_.emplace_back(run.benchmark_name(), run.GetAdjustedRealTime());
        ConsoleReporter::ReportRuns(runs);
    }
    std::vector<std::pair<std::string, double>> figures_;
};

} // namespace

// One open in this (fresh) process: prints its time in ms.
int openOnce(const char* path)
{
    const auto start = std::chrono::steady_clock::now();
    Audio::AudioFile file(Foundation::URL::fileURL(path));
    benchmark::DoNotOptimize(file.length());
    std::printf("%.3f\n", std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    return 0;
}

// The first open of the 4-minute mp3 in `runs` fresh processes: min, median, max in ms.
void firstOpenInFreshProcesses(int runs)
{
    char self[4096] = {0};
    if (::readlink("/proc/self/exe", self, sizeof self - 1) <= 0) return;
    const std::string command = std::string("'") + self + "' --open-once '" + songFor("mp3") + "'";
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        FILE* pipe = ::popen(command.c_str(), "r");
        double value = 0;
        if (pipe && std::fscanf(pipe, "%lf", &value) == 1) ms.push_back(value);
        if (pipe) ::pclose(pipe);
    }
    if (ms.empty()) return;
    std::sort(ms.begin(), ms.end());
    std::printf("First open in a fresh process (%zu runs): min %.3f ms, median %.3f ms, max %.3f ms (goal: under 5 ms) %s\n", ms.size(),
                ms.front(), ms[ms.size() / 2], ms.back(), ms[ms.size() / 2] < 5 ? "PASS" : "FAIL");
}

int main(int argc, char** argv)
{
    if (argc == 3 && std::string(argv[1]) == "--open-once") return openOnce(argv[2]);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    for (const auto& [name, ms] : reporter.figures_)
        std::printf("%s: open and read the length of a 4-minute mp3 in %.3f ms (goal: under 5 ms)\n",
                    name.rfind("BM_FirstOpen", 0) == 0 ? "First open (warm loop)" : "Later open", ms);
    firstOpenInFreshProcesses(9);
    std::filesystem::remove_all(AudioBench::temporaryFolder());
    return 0;
}
