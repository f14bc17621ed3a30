// Exporting a boosted song as the boost screens do: a decode-only pass measures the song's peak,
// then the whole 4-minute song is read, every sample multiplied by the gain, and written as AAC in
// .m4a with the peak bound gain x peak, stretches of the song encoded in parallel. Beside it the ffmpeg tool does the same (-af volume, its
// AAC encoder at the same 256 kbit/s; it needs no peak pass). Both run as child processes, once
// free on all cores and once each pinned to one core (taskset -c 0); wall time and the CPU time of
// all their threads are measured. Prints min/median/max over the runs and the ratios (ours /
// tool) against their goals, and the peak memory of a 4- and a 16-minute export.
//
// Usage: bench_audio_export [runs, default 5] [gain, default 2.5; the song peaks at 0.195, so 10 makes
//        the writer keep headroom and raise the channel pair's gains]
//        bench_audio_export --export <from> <to> <gain> [single]   (one export; prints its peak memory;
//                                                                     "single": one encoder)
//        bench_audio_export --parts <from>   (the peak pass and a plain decode on their own)
#include "AudioBenchSupport.h"

#include "Platform/Audio/AudioFile.h"
#include "Platform/Audio/AudioFilePeak.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

namespace {

constexpr Audio::FrameCount kChunkFrames = 65536;

// The app's export path, streamed in chunks.
void exportBoosted(const std::string& from, const std::string& to, float gain, bool inParallel = true)
{
    const Foundation::URL source = Foundation::URL::fileURL(from);
    Audio::AudioFile in(source);
    Audio::AudioSettings settings = in.processingFormat().settings();
    settings.peakBound = gain * Audio::measureFilePeak(source);
    settings.encodeInParallel = inParallel;
    Audio::AudioFile target(Foundation::URL::fileURL(to), settings);
    Audio::PCMBuffer chunk(in.processingFormat(), kChunkFrames);
    for (;;) {
        in.read(chunk);
        if (chunk.frameLength() == 0) break;
        for (int c = 0; c < chunk.channelCount(); ++c) {
            float* data = chunk.channelData(c);
            for (Audio::FrameCount i = 0; i < chunk.frameLength(); ++i) data[i] *= gain;
        }
        target.write(chunk);
    }
    target.close();
}

struct Timing {
    double wall = 0;
    double cpu = 0; // user + system of the child and all its threads
};

double cpuOfChildren()
{
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

Timing run(const std::string& command)
{
    const double cpuBefore = cpuOfChildren();
    const auto start = std::chrono::steady_clock::now();
    if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "failed: %s\n", command.c_str());
        std::exit(2);
    }
    return {std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), cpuOfChildren() - cpuBefore};
}

struct Spread {
    double min = 0, median = 0, max = 0;
};

Spread spreadOf(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return {values.front(), values[values.size() / 2], values.back()};
}

std::string selfPath()
{
    char path[4096] = {0};
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    return n > 0 ? std::string(path, static_cast<std::size_t>(n)) : std::string();
}

} // namespace

// The stages of the export on their own: the peak pass, and one reader decoding the whole song.
void printStages(const std::string& song)
{
    const auto t0 = std::chrono::steady_clock::now();
    const double peak = Audio::measureFilePeak(Foundation::URL::fileURL(song));
    const auto t1 = std::chrono::steady_clock::now();
    Audio::AudioFile in(Foundation::URL::fileURL(song));
    Audio::PCMBuffer chunk(in.processingFormat(), kChunkFrames);
    do in.read(chunk);
    while (chunk.frameLength() > 0);
    const auto t2 = std::chrono::steady_clock::now();
    std::printf("stages: peak pass %.3f s (peak %.3f), one reader decoding the song %.3f s\n",
                std::chrono::duration<double>(t1 - t0).count(), peak, std::chrono::duration<double>(t2 - t1).count());
}

int main(int argc, char** argv)
{
    if (argc == 3 && std::string(argv[1]) == "--parts") {
        printStages(argv[2]);
        return 0;
    }
    if ((argc == 5 || argc == 6) && std::string(argv[1]) == "--export") {
        exportBoosted(argv[2], argv[3], std::stof(argv[4]), argc == 5);
        std::printf("%.1f\n", static_cast<double>(AudioBench::peakMemoryKiB()) / 1024.0);
        return 0;
    }
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const float gain = argc > 2 ? std::stof(argv[2]) : 2.5f;
    const std::string song = AudioBench::makeSong("song.mp3", 240, "-c:a libmp3lame -b:a 192k");
    const std::string folder = AudioBench::temporaryFolder();
    const std::string ours = "'" + selfPath() + "' --export '" + song + "' '" + folder + "/ours.m4a' " + std::to_string(gain) + " >/dev/null";
    const std::string tool = "ffmpeg -hide_banner -nostdin -v error -y -i '" + song + "' -af volume=" + std::to_string(gain) +
                             " -c:a aac -b:a 256k '" + folder + "/tool.m4a'";
    const std::string pin = "taskset -c 0 ";
    std::fflush(stdout);
    std::system(("'" + selfPath() + "' --parts '" + song + "'").c_str());

    std::vector<double> ourWall, toolWall, ourCpu, toolCpu, ratioAll, ourPinned, toolPinned, ratioPinned;
    for (int i = 0; i < runs; ++i) {
        const Timing t = run(tool), o = run(ours), tp = run(pin + tool), op = run(pin + ours);
        toolWall.push_back(t.wall), ourWall.push_back(o.wall), toolCpu.push_back(t.cpu), ourCpu.push_back(o.cpu);
        ratioAll.push_back(o.wall / t.wall);
        toolPinned.push_back(tp.wall), ourPinned.push_back(op.wall);
        ratioPinned.push_back(op.wall / tp.wall);
    }

    auto print = [](const char* what, const Spread& s, const char* unit) {
        std::printf("%-50s min %.3f%s, median %.3f%s, max %.3f%s\n", what, s.min, unit, s.median, unit, s.max, unit);
    };
    std::printf("Boosted export (x%.1f) of a 4-minute mp3 to 256 kbit/s AAC, peak pass included, %d runs\n", gain, runs);
    print("ffmpeg tool, all cores, wall:", spreadOf(toolWall), " s");
    print("ours, all cores, wall:", spreadOf(ourWall), " s");
    print("ffmpeg tool, CPU time of all threads:", spreadOf(toolCpu), " s");
    print("ours, CPU time of all threads:", spreadOf(ourCpu), " s");
    print("ffmpeg tool, pinned to one core, wall:", spreadOf(toolPinned), " s");
    print("ours, pinned to one core, wall:", spreadOf(ourPinned), " s");
    const Spread all = spreadOf(ratioAll), pinned = spreadOf(ratioPinned);
    print("ratio ours/ffmpeg, all cores (goal: at most 0.50):", all, "");
    print("ratio ours/ffmpeg, one core (goal: at most 1.00):", pinned, "");

    // Peak memory of one export, 4 and 16 minutes (the child's VmHWM, libraries included).
    auto memoryOf = [&](const std::string& from) {
        const std::string command = "'" + selfPath() + "' --export '" + from + "' '" + folder + "/memory.m4a' " + std::to_string(gain);
        FILE* pipe = ::popen(command.c_str(), "r");
        double mb = 0;
        if (!pipe || std::fscanf(pipe, "%lf", &mb) != 1) mb = -1;
        if (pipe) ::pclose(pipe);
        return mb;
    };
    const double shortMB = memoryOf(song);
    const double longMB = memoryOf(AudioBench::makeSong("long.mp3", 16 * 60, "-c:a libmp3lame -b:a 192k"));
    std::printf("Peak memory of the export process: %.1f MB for 4 minutes, %.1f MB for 16 minutes (goal: under 100 MB)\n", shortMB, longMB);
    std::printf("goals: all cores %s, one core %s, memory %s\n", all.median <= 0.5 ? "PASS" : "FAIL", pinned.median <= 1.0 ? "PASS" : "FAIL",
                std::max(shortMB, longMB) < 100 ? "PASS" : "FAIL");
    std::filesystem::remove_all(folder);
    return 0;
}
