// The start of the app up to the launch screen's first frame: the Main storyboard, the
// application delegate's launch sequence and the first drawing of the window (the budget is
// 300 ms from process start). Each iteration is a launch on a fresh application, as a new process
// would make it; the kits' later answers are not waited for.
#include "AppShell/AppDelegate.h"
#include "AppShell/MainStoryboard.h"
#include "AppShell/ReachabilityNetwork.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/MainLoop.h"
#include "Platform/UI/Application.h"
#include "Platform/UI/Image.h"
#include "Platform/UI/Window.h"

#include <QGuiApplication>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace {

void BM_LaunchToFirstFrame(benchmark::State& state)
{
    defineMainStoryboard();
    for (auto _ : state) {
        auto delegate = std::make_shared<AppDelegate>();
        UI::Application::shared().launch(delegate, "Main");
        auto frame = delegate->window->renderImage(3);
        benchmark::DoNotOptimize(frame);
        state.PauseTiming();
        ReachabilityNetwork::shared()->stopReachabilityListening();
        UI::Application::shared().resetForTesting();
        Foundation::MainLoop::instance().resetForTesting();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LaunchToFirstFrame)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // A data root of its own, so the launch counter and the folders of a real run stay untouched.
    char root[] = "/tmp/thrumbelt-bench-XXXXXX";
    if (::mkdtemp(root)) ::setenv("THRUMBELT_HOME", root, 1);
    ::setenv("THRUMBELT_NETWORK", "online", 0);
    QGuiApplication app(argc, argv);
    // The launch's console lines would bury the results.
    Foundation::setLogSink([](const std::string&) {});
    Foundation::MainLoop::instance().useDriver(Foundation::MainLoop::Driver::Virtual);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
