// The process entry the app hands its delegate to (see Application.h).
#include "Platform/UI/Application.h"

#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/MainLoop.h"
#include "Platform/Foundation/SettingsFile.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/UI/Image.h"
#include "Platform/UI/Screen.h"
#include "Platform/UI/Window.h"

#include <QGuiApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

namespace UI {
namespace {

int gSignalPipe[2] = {-1, -1};

// Async-signal-safe: only writes the signal number into the pipe; the loop does the rest.
void onSignal(int signal)
{
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(signal);
    [[maybe_unused]] const ssize_t n = ::write(gSignalPipe[1], &byte, 1);
    errno = saved;
}

bool installSignalHandlers()
{
    if (gSignalPipe[0] < 0 && ::pipe2(gSignalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return false;
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    return ::sigaction(SIGINT, &action, nullptr) == 0 && ::sigaction(SIGTERM, &action, nullptr) == 0;
}

// Qt aborts when its window system is missing; say what to do instead.
bool hasWindowSystem()
{
    const auto set = [](const char* name) {
        const char* value = std::getenv(name);
        return value && *value;
    };
    return set("QT_QPA_PLATFORM") || set("DISPLAY") || set("WAYLAND_DISPLAY");
}

// THRUMBELT_FIRST_FRAME_FD=<n>: a descriptor the starting process left open, told when the
// window's first frame is drawn (for timing a launch from exec); -1 when not set or not open.
int firstFrameDescriptor()
{
    const char* value = std::getenv("THRUMBELT_FIRST_FRAME_FD");
    if (!value || !*value) return -1;
    char* end = nullptr;
    const long fd = std::strtol(value, &end, 10);
    if (*end || fd < 0 || fd > 1 << 20 || ::fcntl(static_cast<int>(fd), F_GETFD) == -1) return -1;
    // Not passed on to the processes the app starts.
    ::fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC);
    return static_cast<int>(fd);
}

} // namespace

int applicationMain(int argc, char** argv, const ApplicationDelegateFactory& makeDelegate,
                    const std::string& mainStoryboard)
{
    std::unique_ptr<QGuiApplication> ownApp;
    auto& loop = Foundation::MainLoop::instance();
    if (!QCoreApplication::instance()) {
        if (!hasWindowSystem()) {
            std::fprintf(stderr, "thrumbelt: no display to open the window on. Run it in a desktop session, "
                                 "under Xvfb (xvfb-run -a build/AppShell/thrumbelt), or with "
                                 "QT_QPA_PLATFORM=offscreen.\n");
            return 1;
        }
        ownApp = std::make_unique<QGuiApplication>(argc, argv);
        QGuiApplication::setApplicationName("Thrumbelt");
        QGuiApplication::setApplicationDisplayName("Thrumbelt");
        QGuiApplication::setQuitOnLastWindowClosed(true);
        loop.useDriver(Foundation::MainLoop::Driver::Real);
    }

    std::unique_ptr<QSocketNotifier> signalNotifier;
    if (loop.driver() == Foundation::MainLoop::Driver::Real) {
        if (!installSignalHandlers()) {
            Foundation::log("Could not install the signal handlers");
            return 1;
        }
        signalNotifier = std::make_unique<QSocketNotifier>(gSignalPipe[0], QSocketNotifier::Read);
        QObject::connect(signalNotifier.get(), &QSocketNotifier::activated, [] {
            unsigned char byte = 0;
            while (::read(gSignalPipe[0], &byte, 1) == 1) {
            }
            Application::shared().terminate();
        });
    }

    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    std::vector<std::string> profileErrors;
    DeviceProfile::setCurrent(DeviceProfile::load(args, &profileErrors));
    for (const auto& e : profileErrors) Foundation::log(e);

    // The delegate lives as long as the loop runs; the application holds it weakly.
    std::shared_ptr<ApplicationDelegate> delegate = makeDelegate ? makeDelegate() : nullptr;
    if (!delegate) delegate = std::make_shared<ApplicationDelegate>();
    auto& application = Application::shared();
    application.launch(delegate, mainStoryboard);

    std::string screenshotPath;
    bool quitAfterFirstFrame = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--screenshot" && i + 1 < args.size()) screenshotPath = args[++i];
        if (args[i] == "--quit-after-first-frame") quitAfterFirstFrame = true;
    }
    const int firstFrameFd = firstFrameDescriptor();
    if (auto window = application.window();
        window && (!screenshotPath.empty() || quitAfterFirstFrame || firstFrameFd >= 0)) {
        std::weak_ptr<Window> weakWindow = window;
        window->onFirstFrame = [weakWindow, screenshotPath, quitAfterFirstFrame, firstFrameFd] {
            if (firstFrameFd >= 0) {
                const char byte = 'F';
                [[maybe_unused]] const ssize_t n = ::write(firstFrameFd, &byte, 1);
                ::close(firstFrameFd);
            }
            auto shown = weakWindow.lock();
            if (shown && !screenshotPath.empty()) {
                auto shot = shown->grabNativeWindow();
                if (!shot) shot = shown->renderImage();
                if (!shot || !shot->writePNG(screenshotPath)) {
                    Foundation::log("Could not write the screenshot " + screenshotPath);
                }
            }
            if (quitAfterFirstFrame) Application::shared().terminate();
        };
    }

    const int code = loop.run();
    application.terminate();
    // Changes kept back by a lock another process held get one more try, bounded as every wait is.
    Foundation::UserDefaults::standard().synchronizeBeforeQuit();
    Foundation::SettingsFile::saveBeforeQuit();
    // The window lives in the window system of the QGuiApplication made here: it goes first, or
    // its destruction at exit crashes the window system's plugin.
    if (ownApp) application.tearDown();
    return code;
}

} // namespace UI
