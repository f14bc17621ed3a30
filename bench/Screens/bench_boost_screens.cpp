// The boost road's costs. The export as the screens run it (engine check, chunked render,
// finalise, rename) on a 4-minute song beside the ffmpeg tool doing the same in the same run,
// and the peak memory it adds for a 60-minute song (goal: under 100 MB). A drag step of the level
// slider on the boost screen at 3x: the step handled (slider, gain, bars) and the window drawn
// (goal: under 4 ms).
#include "bench/Audio/AudioBenchSupport.h"

#include "Platform/Audio/OutputDevice.h"
#include "Platform/Foundation/AppDirectories.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/MainLoop.h"
#include "Platform/Media/Authorization.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/Window.h"
#include "Screens/Export/BoostedExport.h"
#include "Screens/Export/OutputFolder.h"
#include "Screens/MusicBoost/MusicBoostVC.h"
#include "Toolkit/VolumeSlider.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <limits>

namespace {

// The gain that both exports apply, so the ffmpeg tool and the screens do the same work; the tool
// receives it through std::to_string, as volume=2.500000.
constexpr float kGain = 2.5f;
// Both times start at the largest double so that std::min keeps each benchmark's best iteration.
// main prints the summary only once both have been lowered, that is, only when both export
// benchmarks ran.
double toolSeconds = std::numeric_limits<double>::max();
double ourSeconds = std::numeric_limits<double>::max();
// Peak memory added by the hour-long export, in MB. It is set by the last iteration of
// BM_ScreenExportOfAnHourLongSong and stays 0 if that benchmark does not run.
double hourPeakMB = 0;

double seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// A screen that exports and shows nothing.
class QuietScreen : public UI::ViewController, public BoostExportHost {
public:
    // The file the export reads, handed out by exportSourceURL; exportOnce sets it before the
    // export starts.
    Foundation::URL source;
    // The host is its own export screen, and its indicator and pause hooks do nothing, so only the
    // export's own work falls inside the timing.
    UI::ViewController& exportScreen() override { return *this; }
    std::optional<Foundation::URL> exportSourceURL() const override { return source; }
    std::string exportTitle() const override { return "Bench"; }
    void showExportWaitingIndicator() override {}
    void removeExportWaitingIndicator() override {}
    void pauseForExport() override {}
};

// One export as a boost screen runs it, start to finish.
void exportOnce(const std::string& song)
{
    // The callback captures failed by reference; that holds because runUntil blocks here until the
    // screen stops exporting.
    auto screen = std::make_shared<QuietScreen>();
    screen->source = Foundation::URL::fileURL(song);
    bool failed = false;
    exportBoostedAudio(screen, appFolderName, kGain, [&](const ExportResult& r) { failed = !r.succeeded(); });
    // Pumps the main loop until the export is done, with 3600 as the limit. runUntilIdle then runs
    // whatever is still queued, so the next iteration starts on an idle loop.
    Foundation::MainLoop::instance().runUntil([&] { return !screen->isExporting(); }, 3600);
    Foundation::MainLoop::instance().runUntilIdle();
    // A failure is only reported; its time is still counted by the caller.
    if (failed) std::fprintf(stderr, "the export failed\n");
}

void BM_FfmpegToolExport(benchmark::State& state)
{
    // A 240 s (4-minute) MP3 at 192 kbit/s, the same source that BM_ScreenExport makes.
    const std::string song = AudioBench::makeSong("song.mp3", 240, "-c:a libmp3lame -b:a 192k");
    const std::string out = AudioBench::temporaryFolder() + "/tool.m4a";
    // The command is built once. Paths are single-quoted, -y overwrites tool.m4a on every
    // iteration, and -nostdin keeps ffmpeg off the terminal.
    const std::string command = "ffmpeg -hide_banner -nostdin -v error -y -i '" + song +
                                "' -af volume=" + std::to_string(kGain) + " -c:a aac -b:a 256k '" + out + "'";
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        // A nonzero exit skips the benchmark with an error, but the iteration's time still reaches
        // toolSeconds on the next line.
        if (std::system(command.c_str()) != 0) state.SkipWithError("the ffmpeg tool failed");
        toolSeconds = std::min(toolSeconds, seconds(start));
    }
}

void BM_ScreenExport(benchmark::State& state)
{
    const std::string song = AudioBench::makeSong("song.mp3", 240, "-c:a libmp3lame -b:a 192k");
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        exportOnce(song);
        ourSeconds = std::min(ourSeconds, seconds(start));
    }
    // Our best time over the tool's best; for example, 6 s against 4 s gives 1.5, above the 1.00
    // goal that main prints. It reads toolSeconds, which BM_FfmpegToolExport sets only when it ran
    // earlier in this process.
    state.counters["time_vs_ffmpeg_tool"] = ourSeconds / toolSeconds;
}

void BM_ScreenExportOfAnHourLongSong(benchmark::State& state)
{
    const std::string song = AudioBench::makeSong("hour.mp3", 60 * 60, "-c:a libmp3lame -b:a 128k");
    for (auto _ : state) {
        // Current memory is taken first, then the peak is reset, so the peak after the export
        // minus before is what the export added. For example, a peak of 512000 KiB minus 409600
        // KiB gives 102400 KiB, which is 100 MB.
        const long before = AudioBench::currentMemoryKiB();
        AudioBench::resetPeakMemory();
        exportOnce(song);
        hourPeakMB = static_cast<double>(AudioBench::peakMemoryKiB() - before) / 1024.0;
    }
    state.counters["peak_rss_delta_MB"] = hourPeakMB;
}

void BM_LevelDragStepAt3x(benchmark::State& state)
{
    auto window = std::make_shared<UI::Window>(UI::Rect(0, 0, 390, 844));
    auto screen = std::make_shared<MusicBoostVC>();
    auto nav = UI::NavigationController::make(screen);
    UI::setRootViewController(*window, nav);
    window->makeKeyAndVisible();
    // Opens the panel that holds the slider. advance(1.0) then moves the virtual clock one second,
    // so timed work the toggle started has run before measuring.
    screen->toggleBoostPanel();
    Foundation::MainLoop::instance().advance(1.0);
    auto slider = screen->volumeSlider();
    // What the window repaints after each step: the area that changed, at 3 pixels per point.
    QImage target(390 * 3, 844 * 3, QImage::Format_ARGB32_Premultiplied);
    // Scaling by 3 lets the window paint in points onto the 3x image.
    QPainter painter(&target);
    painter.scale(3, 3);
    window->layoutIfNeeded();
    // One full paint first, so each step afterwards only redraws its dirty area over a complete
    // window.
    window->paintInto(painter, window->bounds());
    // setLogSink returns the previous sink, which is restored after the loop; until then, log
    // output is dropped.
    const auto quiet = Foundation::setLogSink([](const std::string&) {});
    double translation = 0;
    double repainted = 0;
    for (auto _ : state) {
        // The drag moves 3 points per step: 0, -3, -6 and so on until it reaches -maxHeight, then
        // it restarts at 0. With a maxHeight of 300, one cycle is 101 steps.
        translation = translation <= -slider->maxHeight() ? 0 : translation - 3;
        slider->dragChanged(translation);
        window->displayIfNeeded();
        const UI::Rect dirty = window->pendingDirtyRect();
        // An empty dirty rect paints the whole bounds, while the counter on the next line adds
        // that rect's zero area.
        window->paintInto(painter, dirty.isEmpty() ? window->bounds() : dirty);
        repainted += dirty.width() * dirty.height();
        benchmark::DoNotOptimize(target.constBits());
    }
    slider->dragEnded();
    Foundation::setLogSink(quiet);
    // Mean repainted area per step, in square points; the max with 1 keeps a run with zero
    // iterations from dividing by zero.
    state.counters["repainted_points2_per_step"] = repainted / static_cast<double>(std::max<std::int64_t>(1, state.iterations()));
}

// Registration order runs the tool first, so its time exists when BM_ScreenExport forms the ratio.
BENCHMARK(BM_FfmpegToolExport)->Iterations(2)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_ScreenExport)->Iterations(2)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_ScreenExportOfAnHourLongSong)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_LevelDragStepAt3x)->Unit(benchmark::kMillisecond)->MinTime(0.5);

} // namespace

// Environment variables are set without overwriting, so a value from the caller wins. The virtual
// main loop, a temporary data root, the null output device and granted library access are all in
// place before any benchmark builds a screen. The summary needs both export times, and the
// temporary folder is removed at the end.
int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication app(argc, argv);
    Foundation::MainLoop::instance().useDriver(Foundation::MainLoop::Driver::Virtual);
    Foundation::AppDirectories::setDataRootForTesting(AudioBench::temporaryFolder() + "/root");
    Audio::OutputDevice::shared().setKindForTesting("null");
    Media::LibraryAuthorization::setStatusForTesting(Media::AuthorizationStatus::Authorized);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (ourSeconds < std::numeric_limits<double>::max() && toolSeconds < std::numeric_limits<double>::max())
        std::printf("Boosted export as the screens run it, 4-minute song: ours %.2f s, ffmpeg tool %.2f s, ratio %.2f "
                    "(goal: at most 1.00); 60-minute song adds %.1f MB at peak (goal: under 100 MB)\n",
                    ourSeconds, toolSeconds, ourSeconds / toolSeconds, hourPeakMB);
    std::filesystem::remove_all(AudioBench::temporaryFolder());
    return 0;
}
