// Renders a four-minute song through the app's full 3D chain (player, head-related rendering of
// the mono source, echo, 13- and 21-band equalisers with a few bass bands raised, dry reverb, main
// mixer) offline on one thread, and times `ffmpeg -i song -af sofalizer=... -f null -` on the same
// song in the same run. Prints both times and their ratio; exits with 1 when the chain is not at
// least twice as fast.
//
// Usage: bench_audio_graph [seconds of song, default 240] [runs, default 3]
#include "bench/Audio/AudioBenchSupport.h"

#include "Platform/Audio/AudioFile.h"
#include "Platform/Audio/DelayUnit.h"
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
    const std::string command = "ffmpeg -hide_banner -loglevel error -nostdin -i \"" + song +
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

ChainResult timeChain(const std::string& song)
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
    echo->setWetDryMix(0);
    echo->setBypass(true);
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
    reverb->setWetDryMix(0);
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

} // namespace

int main(int argc, char** argv)
{
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 240;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;

    // A stereo song encoded as AAC like a library song.
    const std::string song = AudioBench::makeSong("song.m4a", seconds, "-c:a aac -b:a 192k");

    double bestFfmpeg = 1e9, bestChain = 1e9, bestChainCpu = 1e9;
    ChainResult last;
    for (int i = 0; i < runs; ++i) {
        bestFfmpeg = std::min(bestFfmpeg, timeFfmpeg(song));
        last = timeChain(song);
        bestChain = std::min(bestChain, last.wall);
        bestChainCpu = std::min(bestChainCpu, last.cpu);
    }
    std::filesystem::remove_all(AudioBench::temporaryFolder());

    const double ratio = bestFfmpeg / bestChain;
    std::printf("song: %d s stereo AAC, %lld frames\n", seconds, static_cast<long long>(last.frames));
    std::printf("ffmpeg sofalizer (type=freq): %.3f s (best of %d)\n", bestFfmpeg, runs);
    std::printf("3D chain offline, one thread:  %.3f s wall, %.3f s thread CPU (best of %d), %.0fx real time\n",
                bestChain, bestChainCpu, runs, seconds / bestChain);
    std::printf("speed-up over ffmpeg: %.2fx (%s: at least 2x)\n", ratio, ratio >= 2.0 ? "PASS" : "FAIL");
    return ratio >= 2.0 ? 0 : 1;
}
