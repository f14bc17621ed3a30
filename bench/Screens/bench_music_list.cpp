// The 3D-audio song list over a library of 10,000 songs: opening it (scene built, rows laid out,
// first frame drawn at the device's 3x scale) and one scroll step (a row further, drawn again).
// Cell reuse keeps both independent of the library's size: compare the 1,000-song runs.
#include "AppShell/MainStoryboard.h"
#include "Screens/MusicList/MusicListVC.h"

#include "Platform/Foundation/MainLoop.h"
#include "Platform/Media/Authorization.h"
#include "Platform/Media/MediaItem.h"
#include "Platform/Media/MusicLibrary.h"
#include "Platform/Media/PersistentID.h"
#include "Platform/UI/Storyboard.h"
#include "Platform/UI/Window.h"

#include <QGuiApplication>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

// Fills the shared library in memory, with no files. Titles run from "Song 100000" upward, so all
// have the same number of digits. Artists cycle through 97 names, and each persistent ID comes
// from the title, so it is distinct per song. The items replace whatever the library held before.
void useLibraryOf(int songs)
{
    std::vector<Media::MediaItemPtr> items;
    items.reserve(std::size_t(songs));
    for (int i = 0; i < songs; ++i) {
        const std::string title = "Song " + std::to_string(100000 + i);
        items.push_back(std::make_shared<const Media::MediaItem>(Media::MediaItem::Properties{
            {Media::MediaItemProperty::title, title},
            {Media::MediaItemProperty::artist, std::string("Artist ") + std::to_string(i % 97)},
            {Media::MediaItemProperty::playbackDuration, 180.0},
            {Media::MediaItemProperty::persistentID, Media::persistentIDForRelativePath(title)},
        }));
    }
    Media::MusicLibrary::shared().setItemsForTesting(std::move(items));
}

std::shared_ptr<MusicListVC> openList(UI::Window& window)
{
    // The scene comes from the Main storyboard, which main defines through defineMainStoryboard
    // before any benchmark runs.
    auto list = UI::Storyboard::named("Main")->instantiate<MusicListVC>("MusicListVC");
    UI::setRootViewController(window, list);
    window.layoutIfNeeded();
    return list;
}

void BM_OpenMusicList(benchmark::State& state)
{
    useLibraryOf(int(state.range(0)));
    for (auto _ : state) {
        auto window = std::make_shared<UI::Window>(UI::Rect(0, 0, 390, 844));
        auto list = openList(*window);
        auto frame = window->renderImage(3);
        benchmark::DoNotOptimize(frame);
        // The teardown is untimed: clearing the root and running the loop until idle releases the
        // list, so each iteration opens a fresh one.
        state.PauseTiming();
        UI::setRootViewController(*window, nullptr);
        Foundation::MainLoop::instance().runUntilIdle();
        state.ResumeTiming();
    }
}
// Runs with 1,000 and 10,000 songs; similar times show that opening does not grow with the
// library.
BENCHMARK(BM_OpenMusicList)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_ScrollStep(benchmark::State& state)
{
    useLibraryOf(int(state.range(0)));
    auto window = std::make_shared<UI::Window>(UI::Rect(0, 0, 390, 844));
    auto list = openList(*window);
    auto& table = *list->tableViewSongsList;
    double y = 0;
    for (auto _ : state) {
        // One row, 80 points, per step. After 5000 rows (400000 points) the offset returns to the
        // top.
        y += 80;
        if (y > 80.0 * 5000) y = 0;
        table.setContentOffset({0, y});
        window->layoutIfNeeded();
        auto frame = window->renderImage(3);
        benchmark::DoNotOptimize(frame);
    }
}
BENCHMARK(BM_ScrollStep)->Arg(10000)->Unit(benchmark::kMillisecond)->MinTime(1.0);

} // namespace

int main(int argc, char** argv)
{
    // A data root of its own: the permission the benchmark grants stays out of the user's.
    const auto root = std::filesystem::temp_directory_path() / ("thrumbelt-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(root);
    ::setenv("THRUMBELT_HOME", root.c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::setenv("THRUMBELT_AUDIO_OUTPUT", "null", 0);
    QGuiApplication app(argc, argv);
    Foundation::MainLoop::instance().useDriver(Foundation::MainLoop::Driver::Virtual);
    defineMainStoryboard();
    Media::LibraryAuthorization::setStatusForTesting(Media::AuthorizationStatus::Authorized);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ignored;
    // The error_code form keeps a failed removal from throwing at exit.
    std::filesystem::remove_all(root, ignored);
    return 0;
}
