// Renders a four-minute mono song through the app's full 3D chain (player, head-related rendering
// of the mono source, echo, 13- and 21-band equalisers with a few bass bands raised, reverb, main
// mixer) offline on one thread, and times `ffmpeg -threads 1 -filter_threads 1 -i song -af
// sofalizer=... -f null -` on the same mono song in the same run: equal work (one virtual source
// each, one thread each, the song decoded on both sides). The head-related set's load is counted
// on both sides: inside the ffmpeg process, and on ours as the time of loading the set afresh in
// each run (the chain itself is timed with the set already in memory). Ours is counted two ways:
// cold, parsing the .sofa file as a first start does, and as the app meets it on every later
// start, from the prepared copy the first start kept. The goal is held against the load as the
// app meets it; the first start's figure is printed beside it with its own verdict.
// Two lines of ours: the chain as the app runs it (echo bypassed, reverb dry), and with the echo
// and reverb switched on. Prints min, median and max of each ratio and the load average; exits
// with 1 when the app's chain (load as the app meets it) is not at least twice as fast in the median.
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

#include <time.h>

using namespace Audio;

namespace {

double wallSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double threadCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

double timeFfmpeg(const std::string& song)
{
    const std::string command = "ffmpeg -hide_banner -loglevel error -nostdin -threads 1 -filter_threads 1 -i \"" + song +
                                "\" -af sofalizer=sofa=/usr/share/libmysofa/default.sofa:type=freq -f null -";
    const double start = wallSeconds();
    if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "ffmpeg sofalizer failed\n");
        std::exit(2);
    }
    return wallSeconds() - start;
}

// The decode both sides do: the song read through the audio file layer, nothing else.
double timeDecodeOnly(const std::string& song)
{
    const double start = wallSeconds();
    auto file = AudioFile::openForReading(Foundation::URL::fileURL(song));
    std::vector<float> samples(4096 * static_cast<std::size_t>(file->processingFormat().channelCount()));
    std::vector<float*> channels;
    for (int c = 0; c < file->processingFormat().channelCount(); ++c)
        channels.push_back(samples.data() + 4096 * static_cast<std::size_t>(c));
    while (file->readFrames(channels.data(), 4096) > 0) {
    }
    return wallSeconds() - start;
}

struct ChainResult {
    double wall = 0;
    double cpu = 0;
    FrameCount frames = 0;
    double peak = 0;
};

// Loading the head-related set and preparing it for the rate: from the .sofa file (no prepared
// copy), or as a start after the first finds it (the prepared copy in the cache folder).
double timeHrtfLoad(bool cold)
{
    const double start = wallSeconds();
    Dsp::HrtfDatabase set(Dsp::HrtfDatabase::kDefaultPath, 44100,
                          cold ? std::string() : Dsp::HrtfDatabase::defaultCacheFolder());
    const double seconds = wallSeconds() - start;
    if (set.loadedFromCache() == cold) {
        std::fprintf(stderr, "the head-related set did not load the way it was asked to\n");
        std::exit(2);
    }
    return seconds;
}

ChainResult timeChain(const std::string& song, bool effectsOn)
{
    const std::vector<int> bass = {5, 10, 15, 20, 25, 30, 35, 40, 60, 75, 100, 150, 230};
    const std::vector<int> upper = {60, 100, 230, 500, 1100, 2400, 5400, 12000};

    const double wallStart = wallSeconds();
    const double cpuStart = threadCpuSeconds();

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
    result.cpu = threadCpuSeconds() - cpuStart;
    result.wall = wallSeconds() - wallStart;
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

int main(int argc, char** argv)
{
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 240;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;

    // The benchmark's own data root, so that the prepared copy it makes and reads is its own.
    ::setenv("THRUMBELT_HOME", (AudioBench::temporaryFolder() + "/home").c_str(), 1);
    // A mono song encoded as AAC like a library song: one source for both renderers.
    const std::string song = AudioBench::makeSong("mono.m4a", seconds, "-ac 1 -c:a aac -b:a 128k");
    // The process-wide set, loaded once (making the prepared copy), so that the chain is timed
    // without it; each run's load is timed apart and added.
    if (!Dsp::HrtfDatabase::shared(44100)) {
        std::fprintf(stderr, "no head-related set\n");
        return 2;
    }

    std::vector<double> ffmpegTimes, coldLoads, warmLoads, chainTimes, effectChainTimes;
    std::vector<double> coldRatios, warmRatios, effectRatios, effectWarmRatios, chainCpu, decodeTimes;
    ChainResult last;
    for (int i = 0; i < runs; ++i) {
        const double tool = timeFfmpeg(song);
        const double cold = timeHrtfLoad(true);
        const double warm = timeHrtfLoad(false);
        last = timeChain(song, false);
        const double effects = timeChain(song, true).wall;
        decodeTimes.push_back(timeDecodeOnly(song));
        ffmpegTimes.push_back(tool);
        coldLoads.push_back(cold);
        warmLoads.push_back(warm);
        chainTimes.push_back(last.wall);
        chainCpu.push_back(last.cpu);
        effectChainTimes.push_back(effects);
        coldRatios.push_back(tool / (last.wall + cold));
        warmRatios.push_back(tool / (last.wall + warm));
        effectRatios.push_back(tool / (effects + cold));
        effectWarmRatios.push_back(tool / (effects + warm));
    }
    std::filesystem::remove_all(AudioBench::temporaryFolder());

    auto print = [](const char* what, const Spread& s, const char* unit) {
        std::printf("%-66s min %.3f%s, median %.3f%s, max %.3f%s\n", what, s.min, unit, s.median, unit, s.max, unit);
    };
    double load[3] = {0, 0, 0};
    if (::getloadavg(load, 3) < 0)
        load[0] = load[1] = load[2] = -1;
    std::printf("song: %d s mono AAC, %lld frames, %d runs, load average %.2f %.2f %.2f\n", seconds,
                static_cast<long long>(last.frames), runs, load[0], load[1], load[2]);
    print("ffmpeg -threads 1 -filter_threads 1 sofalizer (type=freq), load incl.:", spreadOf(ffmpegTimes), " s");
    print("head-related set load, cold (.sofa file parsed):", spreadOf(coldLoads), " s");
    print("head-related set load, prepared copy (every later start):", spreadOf(warmLoads), " s");
    print("3D chain as the app runs it, one thread, without the load:", spreadOf(chainTimes), " s");
    print("  the same, CPU time of the rendering thread:", spreadOf(chainCpu), " s");
    print("  of which the decode alone (ours; the same work as ffmpeg's):", spreadOf(decodeTimes), " s");
    print("3D chain with echo and reverb on, one thread, without the load:", spreadOf(effectChainTimes), " s");
    const Spread cold = spreadOf(coldRatios), warm = spreadOf(warmRatios), effects = spreadOf(effectRatios);
    print("speed-up over ffmpeg, chain as the app runs it + cold load:", cold, "x");
    print("speed-up over ffmpeg, chain as the app runs it + prepared copy:", warm, "x");
    print("speed-up over ffmpeg, echo and reverb on + cold load:", effects, "x");
    print("speed-up over ffmpeg, echo and reverb on + prepared copy:", spreadOf(effectWarmRatios), "x");
    std::printf("goal: at least 2x at equal work, single-threaded, load included (as the app loads it): %s (median %.2fx)\n",
                warm.median >= 2.0 ? "PASS" : "FAIL", warm.median);
    std::printf("      the same on a first start (the .sofa file parsed): %s (median %.2fx)\n",
                cold.median >= 2.0 ? "PASS" : "FAIL", cold.median);
    return warm.median >= 2.0 ? 0 : 1;
}
