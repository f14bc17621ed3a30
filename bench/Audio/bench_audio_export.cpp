// Exporting a boosted song: read a whole 4-minute song, multiply every sample by a gain and write
// AAC in .m4a, beside the ffmpeg tool doing the same (-af volume, aac at 256 kbit/s) in the same
// run. Prints the time ratio (ours / tool) and the peak memory our path added; a song four times
// as long shows the memory stays bounded.
#include "AudioBenchSupport.h"

#include "Platform/Audio/AudioFile.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <limits>

namespace {

constexpr float kGain = 2.5f;
constexpr Audio::FrameCount kChunkFrames = 65536;

double toolSeconds = std::numeric_limits<double>::max();
double ourSeconds = std::numeric_limits<double>::max();
double ourPeakMB = 0;
double longSongPeakMB = 0;

double seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// The app's export path, streamed in chunks.
void exportBoosted(const std::string& from, const std::string& to, float gain)
{
    Audio::AudioFile source(Foundation::URL::fileURL(from));
    Audio::AudioFile target(Foundation::URL::fileURL(to), source.processingFormat().settings());
    Audio::PCMBuffer chunk(source.processingFormat(), kChunkFrames);
    for (;;) {
        source.read(chunk);
        if (chunk.frameLength() == 0) break;
        for (int c = 0; c < chunk.channelCount(); ++c) {
            float* data = chunk.channelData(c);
            for (Audio::FrameCount i = 0; i < chunk.frameLength(); ++i) data[i] *= gain;
        }
        target.write(chunk);
    }
    target.close();
}

// Runs our export once; returns the peak memory it added, in MB.
double exportMeasuringMemory(const std::string& from, const std::string& to)
{
    const long before = AudioBench::currentMemoryKiB();
    AudioBench::resetPeakMemory();
    exportBoosted(from, to, kGain);
    return static_cast<double>(AudioBench::peakMemoryKiB() - before) / 1024.0;
}

void BM_FfmpegToolExport(benchmark::State& state)
{
    const std::string song = AudioBench::makeSong("song.mp3", 240, "-c:a libmp3lame -b:a 192k");
    const std::string out = AudioBench::temporaryFolder() + "/tool.m4a";
    const std::string command = "ffmpeg -hide_banner -nostdin -v error -y -i '" + song + "' -af volume=" + std::to_string(kGain) +
                                " -c:a aac -b:a 256k '" + out + "'";
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (std::system(command.c_str()) != 0) state.SkipWithError("the ffmpeg tool failed");
        toolSeconds = std::min(toolSeconds, seconds(start));
    }
}

void BM_OurExport(benchmark::State& state)
{
    const std::string song = AudioBench::makeSong("song.mp3", 240, "-c:a libmp3lame -b:a 192k");
    const std::string out = AudioBench::temporaryFolder() + "/ours.m4a";
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        ourPeakMB = std::max(ourPeakMB, exportMeasuringMemory(song, out));
        ourSeconds = std::min(ourSeconds, seconds(start));
    }
    state.counters["peak_rss_delta_MB"] = ourPeakMB;
    state.counters["time_vs_ffmpeg_tool"] = ourSeconds / toolSeconds;
}

void BM_OurExportOf16MinuteSong(benchmark::State& state)
{
    const std::string song = AudioBench::makeSong("long.mp3", 16 * 60, "-c:a libmp3lame -b:a 192k");
    const std::string out = AudioBench::temporaryFolder() + "/long.m4a";
    for (auto _ : state) longSongPeakMB = exportMeasuringMemory(song, out);
    state.counters["peak_rss_delta_MB"] = longSongPeakMB;
}

BENCHMARK(BM_FfmpegToolExport)->Iterations(2)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_OurExport)->Iterations(2)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_OurExportOf16MinuteSong)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (ourSeconds < std::numeric_limits<double>::max() && toolSeconds < std::numeric_limits<double>::max()) {
        std::printf("Boosted export of a 4-minute song: ours %.2f s, ffmpeg tool %.2f s, ratio %.2f (goal: at most 1.00)\n",
                    ourSeconds, toolSeconds, ourSeconds / toolSeconds);
        std::printf("Peak memory added by the export: %.1f MB for 4 minutes, %.1f MB for 16 minutes (goal: under 100 MB)\n",
                    ourPeakMB, longSongPeakMB);
    }
    std::filesystem::remove_all(AudioBench::temporaryFolder());
    return 0;
}
