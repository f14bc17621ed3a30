// The start of the app up to the launch screen's first frame, two ways (the budget is 300 ms from
// process start):
// - In process (the Google Benchmark line): the Main storyboard, the application delegate's launch
//   sequence and the first drawing of the window into an image, each iteration a launch on a fresh
//   application object inside this process, whose libraries, fonts and Qt are already loaded and
//   warmed by the iterations before it. It does not count the process start, Qt's start or the
//   window system; the kits' later answers are not waited for.
// - From exec (the line printed after it): the program itself (build/AppShell/thrumbelt) started as
//   a new process, in a real window on an X server (DISPLAY, or an Xvfb of the benchmark's own),
//   timed from just before its exec until it reports its first drawn frame through
//   THRUMBELT_FIRST_FRAME_FD; one launch first, not counted, makes the data root's folders.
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

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

void BM_LaunchToFirstFrame(benchmark::State& state)
{
    defineMainStoryboard();
    state.SetLabel("in process, warmed");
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
// Min, median and max over five repetitions.
BENCHMARK(BM_LaunchToFirstFrame)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); })
    ->ComputeStatistics("max", [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); });

double nowSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Reads one line from `fd` within `seconds` (nothing when it does not come).
std::optional<std::string> readWithin(int fd, double seconds)
{
    std::string text;
    const double deadline = nowSeconds() + seconds;
    while (nowSeconds() < deadline) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0) continue;
        char c = 0;
        if (::read(fd, &c, 1) != 1) return text.empty() ? std::nullopt : std::optional(text);
        if (c == '\n') return text;
        text += c;
    }
    return text.empty() ? std::nullopt : std::optional(text);
}

// Waits up to `seconds` for `pid` to end, then ends it.
void reap(pid_t pid, double seconds)
{
    const double deadline = nowSeconds() + seconds;
    int status = 0;
    while (nowSeconds() < deadline) {
        if (::waitpid(pid, &status, WNOHANG) == pid) return;
        ::usleep(10000);
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
}

// Starts `arguments` with its console output dropped (the launch's lines would bury the results).
pid_t spawn(const std::vector<std::string>& arguments)
{
    std::vector<char*> argv;
    for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    ::posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const bool started = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0;
    ::posix_spawn_file_actions_destroy(&actions);
    return started ? pid : -1;
}

// An X server of the benchmark's own (Xvfb) when there is no display; its display name.
std::optional<std::string> startXServer(pid_t* server)
{
    int fds[2];
    if (::pipe(fds) != 0) return std::nullopt;
    ::fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    *server = spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-nolisten", "tcp", "-screen", "0", "1280x1024x24"});
    ::close(fds[1]);
    auto number = *server > 0 ? readWithin(fds[0], 10) : std::nullopt;
    ::close(fds[0]);
    if (!number || number->empty()) return std::nullopt;
    return ":" + *number;
}

// One launch of the program: seconds from just before its exec to its first drawn frame.
std::optional<double> launchToFirstFrame(const std::string& program)
{
    int fds[2];
    if (::pipe(fds) != 0) return std::nullopt;
    ::fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    ::setenv("THRUMBELT_FIRST_FRAME_FD", std::to_string(fds[1]).c_str(), 1);
    const double start = nowSeconds();
    const pid_t pid = spawn({program, "--quit-after-first-frame"});
    ::close(fds[1]);
    std::optional<double> seconds;
    if (pid > 0) {
        pollfd p{fds[0], POLLIN, 0};
        char byte = 0;
        if (::poll(&p, 1, 20000) == 1 && ::read(fds[0], &byte, 1) == 1) seconds = nowSeconds() - start;
        reap(pid, 20);
    }
    ::close(fds[0]);
    ::unsetenv("THRUMBELT_FIRST_FRAME_FD");
    return seconds;
}

// The exec-to-first-frame line (see the top of this file); false when it could not run or the
// median is over budget.
bool reportLaunchFromExec(int runs)
{
#ifdef THRUMBELT_PROGRAM
    const std::string program = THRUMBELT_PROGRAM;
#else
    const std::string program;
#endif
    if (program.empty() || ::access(program.c_str(), X_OK) != 0) {
        std::printf("launch from exec: the program is not built\n");
        return false;
    }
    pid_t server = -1;
    const char* display = std::getenv("DISPLAY");
    std::string where = display && *display ? std::string("the display ") + display : "";
    if (where.empty()) {
        const auto own = startXServer(&server);
        if (!own) {
            std::printf("launch from exec: no display and no Xvfb to start\n");
            if (server > 0) reap(server, 0);
            return false;
        }
        ::setenv("DISPLAY", own->c_str(), 1);
        where = "an Xvfb of its own (" + *own + ")";
    }
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    std::vector<double> ms;
    bool ok = launchToFirstFrame(program).has_value();
    for (int i = 0; ok && i < runs; ++i) {
        const auto seconds = launchToFirstFrame(program);
        if (!seconds) ok = false;
        else ms.push_back(*seconds * 1000);
    }
    if (server > 0) {
        ::kill(server, SIGTERM);
        reap(server, 5);
    }
    if (!ok) {
        std::printf("launch from exec: the program did not draw a frame\n");
        return false;
    }
    std::sort(ms.begin(), ms.end());
    const double median = ms[ms.size() / 2];
    std::printf("launch from exec to the first drawn frame, a real window on %s, %d runs:\n"
                "  min %.1f ms, median %.1f ms, max %.1f ms (budget 300 ms: %s)\n",
                where.c_str(), runs, ms.front(), median, ms.back(), median <= 300 ? "PASS" : "FAIL");
    return median <= 300;
}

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
    std::printf("in process: a fresh application object in this warmed process, launch to its first frame "
                "drawn into an image (no process start, no window system)\n");
    std::fflush(stdout);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return reportLaunchFromExec(10) ? 0 : 1;
}
