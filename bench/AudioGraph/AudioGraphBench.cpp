// Renders a four-minute mono song through the app's full 3D chain (player, head-related rendering
// of the mono source, echo, 13- and 21-band equalisers with a few bass bands raised, reverb, main
// mixer) offline on one thread, and times `ffmpeg -threads 1 -filter_threads 1 -i song -af
// sofalizer=... -f null -` on the same mono song in the same run: equal work (one virtual source
// each, one thread each, the song decoded on both sides). The head-related set's load is counted
// on both sides: inside the ffmpeg process, and on ours as the time of loading the set afresh
// (the chain itself finds it already loaded after the first run). Two lines of ours: the chain as
// the app runs it (echo bypassed, reverb dry), and with the echo and reverb switched on.
// Prints min, median and max of each ratio; exits with 1 when the app's chain is not at least
// twice as fast in the median.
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

struct ChainResult {
    double wall = 0;
    double cpu = 0;
    FrameCount frames = 0;
    double peak = 0;
};

// Loading the head-related set from disk and preparing it for the rate, as the first chain of a
// process does.
double timeHrtfLoad()
{
    const double start = wallSeconds();
    Dsp::HrtfDatabase set(Dsp::HrtfDatabase::kDefaultPath, 44100);
    return wallSeconds() - start;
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

    // A mono song encoded as AAC like a library song: one source for both renderers.
    const std::string song = AudioBench::makeSong("mono.m4a", seconds, "-ac 1 -c:a aac -b:a 128k");

    std::vector<double> ffmpegTimes, loadTimes, appTimes, effectTimes, appRatios, effectRatios;
    ChainResult last;
    for (int i = 0; i < runs; ++i) {
        const double tool = timeFfmpeg(song);
        const double load = timeHrtfLoad();
        last = timeChain(song, false);
        const double app = last.wall + (i == 0 ? 0 : load); // the first chain loaded the set itself
        const double effects = timeChain(song, true).wall + load;
        ffmpegTimes.push_back(tool);
        loadTimes.push_back(load);
        appTimes.push_back(app);
        effectTimes.push_back(effects);
        appRatios.push_back(tool / app);
        effectRatios.push_back(tool / effects);
    }
    std::filesystem::remove_all(AudioBench::temporaryFolder());

    auto print = [](const char* what, const Spread& s, const char* unit) {
        std::printf("%-58s min %.3f%s, median %.3f%s, max %.3f%s\n", what, s.min, unit, s.median, unit, s.max, unit);
    };
    std::printf("song: %d s mono AAC, %lld frames, %d runs\n", seconds, static_cast<long long>(last.frames), runs);
    print("ffmpeg -threads 1 -filter_threads 1 sofalizer (type=freq):", spreadOf(ffmpegTimes), " s");
    print("head-related set load (ours, counted in the lines below):", spreadOf(loadTimes), " s");
    print("3D chain as the app runs it, one thread:", spreadOf(appTimes), " s");
    print("3D chain with echo and reverb on, one thread:", spreadOf(effectTimes), " s");
    const Spread app = spreadOf(appRatios), effects = spreadOf(effectRatios);
    print("speed-up over ffmpeg, chain as the app runs it:", app, "x");
    print("speed-up over ffmpeg, echo and reverb on:", effects, "x");
    std::printf("goal: at least 2x at equal work, single-threaded, load included: %s (median %.2fx)\n",
                app.median >= 2.0 ? "PASS" : "FAIL", app.median);
    return app.median >= 2.0 ? 0 : 1;
}
