// Resident memory while a song plays (goal: under 150 MB). The real app walked through the first
// run to home, then to the 3D-audio list with a music library of one generated 4-minute song; a
// tap on its row plays it through the processing graph (the head-related 3D node) into the null
// output, and the speaker panel is opened. Each iteration is one second of playback on the virtual
// clock (the output pulls every 10 ms of it); VmRSS is read after each, VmHWM at the end.
#include "bench/AppShell/AppBenchSupport.h"
#include "bench/Audio/AudioBenchSupport.h"

#include "AudioEngine/RSAudioPlayer.h"
#include "AudioEngine/RSQueuedAudioPlayerManager.h"
#include "Screens/MusicList/MusicListVC.h"

#include <QGuiApplication>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>

namespace {

constexpr double kGoalMB = 150;
double residentMB = 0;
double peakMB = 0;
double playedSeconds = 0;

std::shared_ptr<MusicListVC> musicList(UI::Window& window)
{
    auto nav = AppBench::navigation(window);
    return nav ? std::dynamic_pointer_cast<MusicListVC>(nav->topViewController()) : nullptr;
}

double playbackTime()
{
    auto queue = RSQueuedAudioPlayerManager::shared();
    return queue && queue->rsAudioPlayer ? queue->rsAudioPlayer->currentPlaybackTime() : 0;
}

void BM_ResidentWhileASongPlays(benchmark::State& state)
{
    std::string error;
    auto delegate = AppBench::launchToHome(&error);
    if (!delegate) {
        state.SkipWithError(error.c_str());
        AppBench::tearDown();
        return;
    }
    auto& window = *delegate->window;
    UI::TestDriver driver(delegate->window);
    driver.tap("dAudioButton");
    // The list opens (after the press animation, an ad or the library prompt) and fills in.
    const bool listed = AppBench::walkUntil(window, [&] {
        auto list = musicList(window);
        return AppBench::showing<MusicListVC>(window) && list && list->tableViewSongsList.isConnected() &&
               list->tableViewSongsList->cellForRowAt(UI::IndexPath(0, 0)) != nullptr;
    });
    if (!listed) {
        state.SkipWithError("the 3D-audio list did not show the song");
        AppBench::tearDown();
        return;
    }
    auto list = musicList(window);
    driver.tap(*list->tableViewSongsList->cellForRowAt(UI::IndexPath(0, 0)));
    driver.advance(0.5);
    driver.tap(*list->buttonOpenBoomArea);
    driver.advance(1.0);
    const double startedAt = playbackTime();
    auto& loop = Foundation::MainLoop::instance();
    for (auto _ : state) {
        loop.advance(1.0);
        residentMB = std::max(residentMB, AppBench::statusMiB("VmRSS:"));
    }
    playedSeconds = playbackTime() - startedAt;
    peakMB = AppBench::statusMiB("VmHWM:");
    if (playedSeconds <= 0) state.SkipWithError("the song did not play");
    state.counters["resident_MB"] = residentMB;
    state.counters["peak_resident_MB"] = peakMB;
    state.counters["goal_MB"] = kGoalMB;
    state.counters["played_s"] = playedSeconds;
    AppBench::tearDown();
}
// 30 s of playback.
BENCHMARK(BM_ResidentWhileASongPlays)->Iterations(30)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    AppBench::prepareProcess(AudioBench::temporaryFolder());
    // A library of one 4-minute song, played into the null output.
    const std::string music = AudioBench::temporaryFolder() + "/Music";
    std::filesystem::create_directories(music);
    AudioBench::makeSong("Music/Night Drive.mp3", 240,
                         "-c:a libmp3lame -b:a 192k -metadata title='Night Drive' -metadata artist='Bench Band'");
    ::setenv("THRUMBELT_MUSIC_DIR", music.c_str(), 1);
    ::setenv("THRUMBELT_AUDIO_OUTPUT", "null", 1);
    if (!AppBench::runBenchmarks(argc, argv)) return 1;
    if (playedSeconds > 0)
        std::printf("While a 4-minute song plays (%.0f s heard): resident %.1f MB, peak %.1f MB (goal: under %.0f MB) %s\n",
                    playedSeconds, residentMB, peakMB, kGoalMB, peakMB < kGoalMB ? "PASS" : "FAIL");
    std::filesystem::remove_all(AudioBench::temporaryFolder());
    return 0;
}
