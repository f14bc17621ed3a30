// Opening an audio file and reading its exact length, as screens do whenever they show a song:
// the first open of a file (the length is scanned) and later opens (the length is cached).
#include "AudioBenchSupport.h"

#include "Platform/Audio/AudioFile.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>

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

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    for (const auto& [name, ms] : reporter.figures_)
        std::printf("%s: open and read the length of a 4-minute mp3 in %.3f ms (goal: under 5 ms)\n",
                    name.rfind("BM_FirstOpen", 0) == 0 ? "First open" : "Later open", ms);
    std::filesystem::remove_all(AudioBench::temporaryFolder());
    return 0;
}
