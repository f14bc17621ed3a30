#pragma once
// Shared by the app's start-up benchmarks: the real app (the "Main" storyboard and the application
// delegate, as the program starts it) on the virtual clock, offscreen, on a data root of its own,
// walked to a screen by the answers a person gives on a first run: the consent form "Consent", a
// system prompt its accepting button, a full-screen ad its close button, the rating prompt "Not
// Now", onboarding "Skip".
#include "AppShell/AppDelegate.h"
#include "AppShell/Home/HomeVC.h"
#include "AppShell/MainStoryboard.h"
#include "AppShell/ReachabilityNetwork.h"
#include "AppShell/ScreenTour.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/MainLoop.h"
#include "Platform/UI/Application.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/TestDriver.h"
#include "Platform/UI/ViewController.h"
#include "Platform/UI/Window.h"

#include <QGuiApplication>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

namespace AppBench {

// Before the QGuiApplication: offscreen, a data root of its own under `folder` (the launch
// counter and the folders of a real run stay untouched), a network, the dark look.
inline void prepareProcess(const std::string& folder)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    const std::string root = folder + "/home";
    std::filesystem::create_directories(root);
    ::setenv("THRUMBELT_HOME", root.c_str(), 1);
    ::setenv("THRUMBELT_NETWORK", "online", 0);
    ::setenv("THRUMBELT_APPEARANCE", "dark", 0);
}

// After it: the app's console lines would bury the results; the clock is the virtual one.
inline void quietVirtualClock()
{
    Foundation::setLogSink([](const std::string&) {});
    Foundation::MainLoop::instance().useDriver(Foundation::MainLoop::Driver::Virtual);
}

inline std::shared_ptr<UI::NavigationController> navigation(UI::Window& window)
{
    return std::dynamic_pointer_cast<UI::NavigationController>(UI::rootViewController(window));
}

// What a person on a first run does with what is on screen now; false when nothing asks.
inline bool answer(UI::Window& window)
{
    UI::TestDriver driver(window.shared_from_this());
    for (const char* id : {"consent.consent", "alert.action.Allow", "alert.action.OK", "interstitial.close",
                           "appOpen.close", "ad.close", "reviewNotNow", "onboardSkipButton"}) {
        if (driver.find(id) && driver.isVisible(id) && driver.tap(id)) return true;
    }
    return false;
}

// Steps the clock a tenth of a second at a time, answering, until `arrived` holds; false when it
// has not after `limit` seconds of app time.
inline bool walkUntil(UI::Window& window, const std::function<bool()>& arrived, double limit = 60)
{
    auto& loop = Foundation::MainLoop::instance();
    for (double t = 0; t < limit; t += 0.1) {
        if (arrived()) return true;
        loop.advance(0.1);
        answer(window);
    }
    return arrived();
}

// The window shows `T` on top of its navigation stack, nothing over it, nothing sliding.
template <class T> bool showing(UI::Window& window)
{
    auto nav = navigation(window);
    if (!nav || nav->isTransitioning() || nav->presentedViewController()) return false;
    return std::dynamic_pointer_cast<T>(nav->topViewController()) != nullptr;
}

// What the window shows now ("HomeVC", "OnboardViewController over ...") for error messages.
inline std::string whatIsShown(UI::Window& window)
{
    std::string shown = "nothing";
    if (auto nav = navigation(window); nav && nav->topViewController()) shown = screenClassName(*nav->topViewController());
    if (auto top = UI::topPresentedViewController(window); top && top != UI::rootViewController(window))
        shown = screenClassName(*top) + " over " + shown;
    return shown;
}

// Launches the app and walks it through the first run to home; the delegate (whose window it
// is) or null when home never came.
inline std::shared_ptr<AppDelegate> launchToHome(std::string* error)
{
    defineMainStoryboard();
    auto delegate = std::make_shared<AppDelegate>();
    UI::Application::shared().launch(delegate, "Main");
    if (!delegate->window) {
        *error = "the launch made no window";
        return nullptr;
    }
    if (!walkUntil(*delegate->window, [&] { return showing<HomeVC>(*delegate->window); })) {
        *error = "the first run did not reach home: it shows " + whatIsShown(*delegate->window);
        return nullptr;
    }
    return delegate;
}

inline void tearDown()
{
    if (auto network = ReachabilityNetwork::shared()) network->stopReachabilityListening();
    UI::Application::shared().resetForTesting();
    Foundation::MainLoop::instance().resetForTesting();
}

// Runs the benchmarks named on the command line inside an application of its own on the quiet
// virtual clock, then `letGo` (what the benchmarks kept alive) and the tear-down while the
// application still stands; false when an argument is not understood.
inline bool runBenchmarks(int& argc, char** argv, const std::function<void()>& letGo = {})
{
    QGuiApplication app(argc, argv);
    quietVirtualClock();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return false;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    tearDown();
    if (letGo) letGo();
    return true;
}

// A line of /proc/self/status in MiB ("VmRSS:", "VmHWM:").
inline double statusMiB(const char* key)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(key, 0) == 0) return std::atof(line.c_str() + std::char_traits<char>::length(key)) / 1024.0;
    }
    return 0;
}

} // namespace AppBench
