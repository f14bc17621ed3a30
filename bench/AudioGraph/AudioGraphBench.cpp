// Renders a four-minute mono song through the app's full 3D chain (player, head-related rendering
// of the mono source, echo, 13- and 21-band equalisers with a few bass bands raised, reverb, main
// mixer) offline on one thread, against `ffmpeg -threads 1 -filter_threads 1 -i song -af
// sofalizer=... -f null -` on the same mono song: equal work (one virtual source each, one thread
// each, the song decoded on both sides).
//
// Both sides are timed alike, as whole processes: each run starts a fresh process for each side
// (this program again, with --render, for ours) and times it from its start to its exit, so both
// pay their own start-up, library loading and the head-related set's load. Each process is timed
// two ways: its CPU time (user + system, as the kernel counted it), which the goal is held on
// because a busy machine does not stretch it, and its wall time. Ours loads the set as
// the app does: from the prepared copy an earlier start kept, or, on a first start, from the .sofa
// file (keeping the copy). Lines of ours: the chain as the app runs it (echo bypassed, reverb dry)
// with the prepared copy and on a first start, and with the echo and reverb switched on. Prints
// min, median and max of each time and ratio and the load average; exits with 1 when the app's
// chain (prepared copy) is not at least twice as fast as ffmpeg in the median. Also prints the
// set's load alone, timed inside a fresh process (from the .sofa file and from the copy).
//
// Usage: bench_audio_graph [seconds of song, default 240] [runs, default 5]
#include "bench/Audio/AudioBenchSupport.h"

#include "Platform/Audio/AudioFile.h"
#include "Platform/Audio/DelayUnit.h"
#include "Platform/Audio/DspHrtf.h"
#include "Platform/Audio/Engine.h"
#include "Platform/Audio/EnvironmentNode.h"
#include "Platform/Audio/EqualizerUnit.h"
#include "Platform/Audio/MixerNode.h"
#include "Platform/Audio/PlayerNode.h"
#include "Platform/Audio/ReverbUnit.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

using namespace Audio;

namespace {

double wallSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

struct ProcessTime {
    double wall = 0; // from its start to its exit
    double cpu = 0;  // user + system time the kernel counted for it
};

// Runs `arguments` as a process of its own and times it.
ProcessTime timeProcess(const std::vector<std::string>& arguments)
{
    std::vector<char*> argv;
    for (const auto& a : arguments)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const double start = wallSeconds();
    pid_t child = 0;
    int status = 0;
    rusage usage{};
    if (::posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0 ||
        ::wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s failed\n", arguments[0].c_str());
        std::exit(2);
    }
    ProcessTime time;
    time.wall = wallSeconds() - start;
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6; };
    time.cpu = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    return time;
}

std::string selfPath()
{
    char path[4096] = {};
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) {
        std::fprintf(stderr, "cannot find this program\n");
        std::exit(2);
    }
    return std::string(path, static_cast<std::size_t>(n));
}

struct ChainResult {
    FrameCount frames = 0;
    double peak = 0;
};

ChainResult renderChain(const std::string& song, bool effectsOn)
{
    const std::vector<int> bass = {5, 10, 15, 20, 25, 30, 35, 40, 60, 75, 100, 150, 230};
    const std::vector<int> upper = {60, 100, 230, 500, 1100, 2400, 5400, 12000};

    Engine engine;
    constexpr int kBlock = 4096;
    engine.enableManualRenderingMode(AudioFormat(44100, 2), kBlock);

    auto player = std::make_shared<PlayerNode>();
    auto environment = std::make_shared<EnvironmentNode>();
    auto echo = std::make_shared<DelayUnit>();
    echo->setDelayTime(1.44);
    echo->setFeedback(-8.32f);
    echo->setLowPassCutoff(5633.91f);
    echo->setWetDryMix(effectsOn ? 30 : 0);
    echo->setBypass(!effectsOn);
    auto lowShelves = std::make_shared<EqualizerUnit>(13);
    lowShelves->setGlobalGain(1);
    for (int i = 0; i < 13; ++i) {
        auto& band = lowShelves->band(i);
        band.setFrequency(static_cast<float>(bass[static_cast<std::size_t>(i)]));
        band.setGain(0);
        band.setBypass(false);
        band.setFilterType(EQFilterType::LowShelf);
    }
    lowShelves->band(8).setGain(4);  // 60 Hz
    lowShelves->band(9).setGain(3);  // 75 Hz
    lowShelves->band(10).setGain(2); // 100 Hz
    auto reverb = std::make_shared<ReverbUnit>();
    reverb->setWetDryMix(effectsOn ? 30 : 0);
    reverb->loadFactoryPreset(ReverbPreset::SmallRoom);
    auto peaks = std::make_shared<EqualizerUnit>(21);
    peaks->setGlobalGain(1);
    for (int i = 0; i < 21; ++i) {
        auto& band = peaks->band(i);
        band.setFrequency(static_cast<float>(i < 13 ? bass[static_cast<std::size_t>(i)] : upper[static_cast<std::size_t>(i - 13)]));
        band.setGain(0);
        band.setBypass(false);
        band.setFilterType(EQFilterType::Parametric);
    }
    peaks->band(13).setGain(3); // 60 Hz
    peaks->band(14).setGain(2); // 100 Hz

    for (auto node : std::initializer_list<std::shared_ptr<Node>>{reverb, lowShelves, echo, peaks, environment, player})
        engine.attach(node);
    engine.connect(reverb, peaks);
    engine.connect(lowShelves, reverb);
    engine.connect(echo, lowShelves);
    engine.connect(peaks, engine.mainMixerNode());
    engine.connect(environment, echo);
    engine.connect(player, environment, AudioFormat(44100, 1));
    player->setRenderingAlgorithm(RenderingAlgorithm::HeadRelated);
    player->setPosition({5, 0, -5});
    environment->setListenerPosition({0, 0, 0});

    auto file = AudioFile::openForReading(Foundation::URL::fileURL(song));
    const FrameCount length = file->length();
    player->scheduleFile(file);
    engine.start();
    player->play();

    PCMBuffer buffer(AudioFormat(44100, 2), kBlock);
    ChainResult result;
    float peak = 0;
    for (FrameCount done = 0; done < length; done += kBlock) {
        const FrameCount n = std::min<FrameCount>(kBlock, length - done);
        engine.renderOffline(n, buffer);
        for (int c = 0; c < 2; ++c)
            for (FrameCount i = 0; i < n; i += 64)
                peak = std::max(peak, std::abs(buffer.channelData(c)[i]));
    }
    engine.stop();
    result.frames = length;
    result.peak = peak;
    return result;
}


struct Spread {
    double min = 0, median = 0, max = 0;
};

Spread spreadOf(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return {values.front(), values[values.size() / 2], values.back()};
}

} // namespace

// The process timed as ours: renders `song` through the chain and exits (2 when the output is
// silent or cut short).
int renderOnce(const std::string& song, bool effectsOn)
{
    const auto length = AudioFile::openForReading(Foundation::URL::fileURL(song))->length();
    const ChainResult result = renderChain(song, effectsOn);
    return result.frames == length && result.peak > 0.01 ? 0 : 2;
}

// The other process started apart: loads the head-related set once, the first thing it does, from
// the .sofa file or from the prepared copy, and prints the seconds the load took.
int loadOnce(bool fromCopy)
{
    const double start = wallSeconds();
    const Dsp::HrtfDatabase set(Dsp::HrtfDatabase::kDefaultPath, 44100,
                                fromCopy ? Dsp::HrtfDatabase::defaultCacheFolder() : std::string());
    const double seconds = wallSeconds() - start;
    if (set.loadedFromCache() != fromCopy)
        return 2;
    std::printf("%.6f\n", seconds);
    return 0;
}

// Runs this program with `--load what` and returns the seconds it printed.
double timeLoadInFreshProcess(const std::string& self, const std::string& what)
{
    std::FILE* child = ::popen(("'" + self + "' --load " + what).c_str(), "r");
    double seconds = -1;
    if (!child || std::fscanf(child, "%lf", &seconds) != 1 || ::pclose(child) != 0 || !(seconds >= 0)) {
        std::fprintf(stderr, "the head-related set did not load the way it was asked to\n");
        std::exit(2);
    }
    return seconds;
}

int main(int argc, char** argv)
{
    if (argc == 4 && std::string(argv[1]) == "--render")
        return renderOnce(argv[2], std::string(argv[3]) == "effects");
    if (argc == 3 && std::string(argv[1]) == "--load")
        return loadOnce(std::string(argv[2]) == "prepared");
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 240;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;

    // The benchmark's own data root (passed on to the processes it starts), so that the prepared
    // copy they make and read is its own.
    ::setenv("THRUMBELT_HOME", (AudioBench::temporaryFolder() + "/home").c_str(), 1);
    // A mono song encoded as AAC like a library song: one source for both renderers.
    const std::string song = AudioBench::makeSong("mono.m4a", seconds, "-ac 1 -c:a aac -b:a 128k");
    const std::string cache = Dsp::HrtfDatabase::defaultCacheFolder();
    const std::string self = selfPath();
    const std::vector<std::string> ffmpeg = {"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-threads", "1",
                                             "-filter_threads", "1", "-i", song, "-af",
                                             "sofalizer=sofa=/usr/share/libmysofa/default.sofa:type=freq", "-f", "null", "-"};
    const std::vector<std::string> ours = {self, "--render", song, "app"};
    const std::vector<std::string> oursWithEffects = {self, "--render", song, "effects"};

    // Per side: wall times, CPU times, and the ratios of each to ffmpeg's.
    struct Side {
        std::vector<double> wall, cpu, wallRatio, cpuRatio;
        void add(const ProcessTime& t, const ProcessTime& tool)
        {
            wall.push_back(t.wall);
            cpu.push_back(t.cpu);
            wallRatio.push_back(tool.wall / t.wall);
            cpuRatio.push_back(tool.cpu / t.cpu);
        }
    } tool, first, warm, effects;
    std::vector<double> sofaLoads, copyLoads;
    for (int i = 0; i < runs; ++i) {
        const ProcessTime ffmpegRun = timeProcess(ffmpeg);
        tool.add(ffmpegRun, ffmpegRun);
        // A first start: no prepared copy; the process parses the .sofa file and keeps the copy.
        std::filesystem::remove_all(cache);
        first.add(timeProcess(ours), ffmpegRun);
        // Every later start: the copy the first one kept.
        warm.add(timeProcess(ours), ffmpegRun);
        effects.add(timeProcess(oursWithEffects), ffmpegRun);
        sofaLoads.push_back(timeLoadInFreshProcess(self, "sofa"));
        copyLoads.push_back(timeLoadInFreshProcess(self, "prepared"));
    }
    std::filesystem::remove_all(AudioBench::temporaryFolder());

    auto print = [](const char* what, const Spread& s, const char* unit) {
        std::printf("%-66s min %.3f%s, median %.3f%s, max %.3f%s\n", what, s.min, unit, s.median, unit, s.max, unit);
    };
    double load[3] = {0, 0, 0};
    if (::getloadavg(load, 3) < 0)
        load[0] = load[1] = load[2] = -1;
    std::printf("song: %d s mono AAC, %d runs, load average %.2f %.2f %.2f\n", seconds, runs, load[0], load[1], load[2]);
    std::printf("like for like: both sides timed as whole processes (a fresh process each run, start to exit,\n"
                "start-up and the head-related set's load included), the same song, one thread each\n");
    std::printf("CPU: the user and system time the kernel counted for each process (the goal's measure: a\n"
                "busy machine does not stretch it; on an idle one it is close to the wall time)\n");
    auto printSide = [&](const char* what, const Side& side) {
        std::printf("%s\n", what);
        print("  process, CPU:", spreadOf(side.cpu), " s");
        print("  process, wall (start to exit):", spreadOf(side.wall), " s");
    };
    printSide("ffmpeg -threads 1 -filter_threads 1 sofalizer (type=freq):", tool);
    printSide("ours, 3D chain as the app runs it, prepared copy:", warm);
    printSide("ours, the same on a first start (.sofa file parsed):", first);
    printSide("ours, echo and reverb on, prepared copy:", effects);
    std::printf("the head-related set's load alone, timed inside a fresh process as the first thing it does:\n");
    print("  from the .sofa file (a first start; the copy not kept), wall:", spreadOf(sofaLoads), " s");
    print("  from the prepared copy (every later start), wall:", spreadOf(copyLoads), " s");
    print("speed-up over ffmpeg, chain as the app runs it, prepared copy, CPU:", spreadOf(warm.cpuRatio), "x");
    print("  the same, wall:", spreadOf(warm.wallRatio), "x");
    print("speed-up over ffmpeg, chain as the app runs it, first start, CPU:", spreadOf(first.cpuRatio), "x");
    print("  the same, wall:", spreadOf(first.wallRatio), "x");
    print("speed-up over ffmpeg, echo and reverb on, prepared copy, CPU:", spreadOf(effects.cpuRatio), "x");
    print("  the same, wall:", spreadOf(effects.wallRatio), "x");
    const Spread warmRatio = spreadOf(warm.cpuRatio), firstRatio = spreadOf(first.cpuRatio);
    std::printf("goal: at least 2x, whole processes, one thread each, the set loaded as the app loads it (CPU): %s (median %.2fx)\n",
                warmRatio.median >= 2.0 ? "PASS" : "FAIL", warmRatio.median);
    std::printf("      the same on a first start (the .sofa file parsed): %s (median %.2fx)\n",
                firstRatio.median >= 2.0 ? "PASS" : "FAIL", firstRatio.median);
    return warmRatio.median >= 2.0 ? 0 : 1;
}
