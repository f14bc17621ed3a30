// Thrumbelt's process entry: the application object, the main run loop on its real driver, and
// a clean exit on SIGINT/SIGTERM or when the last window closes.
#include "AppShell/CommandLine.h"
#include "AppShell/SampleScreens.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/MainLoop.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/UI/GradientLayer.h"
#include "Platform/UI/Image.h"
#include "Platform/UI/Label.h"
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

#include <string>
#include <vector>

namespace {

int signalPipe[2] = {-1, -1};

// Async-signal-safe: only writes the signal number into the pipe; the loop does the rest.
void onSignal(int signal)
{
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(signal);
    [[maybe_unused]] const ssize_t n = ::write(signalPipe[1], &byte, 1);
    errno = saved;
}

bool installSignalHandlers()
{
    if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return false;
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    return ::sigaction(SIGINT, &action, nullptr) == 0 && ::sigaction(SIGTERM, &action, nullptr) == 0;
}

// Until the launch screen exists: the app's name on a gradient.
std::shared_ptr<UI::View> makePlaceholderScreen(const UI::Rect& frame, const std::string& version)
{
    auto screen = std::make_shared<UI::View>(frame);
    screen->setAccessibilityIdentifier("placeholderScreen");
    auto gradient = UI::GradientLayer::make();
    gradient->setFrame(screen->bounds());
    gradient->setColors({UI::Color::named("0C0C0F").value_or(UI::Color::blackColor()),
                         UI::Color::named("27DAFB").value_or(UI::Color::blueColor())});
    screen->layer().addSublayer(gradient);
    auto title = std::make_shared<UI::Label>();
    title->setText("Thrumbelt");
    title->setFont(UI::Font::systemFont(34, UI::FontWeight::Bold));
    title->setTextColor(UI::Color::whiteColor());
    title->setTextAlignment(UI::TextAlignment::Center);
    title->setFrame({0, frame.height() / 2 - 40, frame.width(), 44});
    auto subtitle = std::make_shared<UI::Label>();
    subtitle->setText("Version " + version);
    subtitle->setFont(UI::Font::systemFont(15));
    subtitle->setTextColor(UI::Color::white(1, 0.7));
    subtitle->setTextAlignment(UI::TextAlignment::Center);
    subtitle->setFrame({0, frame.height() / 2 + 8, frame.width(), 20});
    screen->addSubview(title);
    screen->addSubview(subtitle);
    return screen;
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

} // namespace

int main(int argc, char** argv)
{
    const CommandLine commandLine = CommandLine::parse(std::vector<std::string>(argv + 1, argv + argc));
    switch (commandLine.action) {
    case CommandLine::Action::Help: std::fputs(CommandLine::usage().c_str(), stdout); return 0;
    case CommandLine::Action::Version:
        std::printf("Thrumbelt %s\n",
                    Foundation::Bundle::main().infoValue("CFBundleShortVersionString").value_or("").c_str());
        return 0;
    case CommandLine::Action::Refuse:
        std::fprintf(stderr, "thrumbelt: %s\nTry 'thrumbelt --help' for the options.\n", commandLine.error.c_str());
        return CommandLine::kUsageError;
    case CommandLine::Action::Run: break;
    }
    if (!hasWindowSystem()) {
        std::fprintf(stderr, "thrumbelt: no display to open the window on. Run it in a desktop session, "
                             "under Xvfb (xvfb-run -a build/AppShell/thrumbelt), or with "
                             "QT_QPA_PLATFORM=offscreen.\n");
        return 1;
    }
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName("Thrumbelt");
    QGuiApplication::setApplicationDisplayName("Thrumbelt");
    QGuiApplication::setQuitOnLastWindowClosed(true);

    auto& loop = Foundation::MainLoop::instance();
    loop.useDriver(Foundation::MainLoop::Driver::Real);

    if (!installSignalHandlers()) {
        Foundation::log("Could not install the signal handlers");
        return 1;
    }
    QSocketNotifier signalNotifier(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&signalNotifier, &QSocketNotifier::activated, [&loop] {
        unsigned char byte = 0;
        while (::read(signalPipe[0], &byte, 1) == 1) {
        }
        loop.quit(0);
    });

    const auto version = Foundation::Bundle::main().infoValue("CFBundleShortVersionString").value_or("");
    Foundation::log("Thrumbelt " + version + " running; press Ctrl+C to quit.");

    const std::string& screenshotPath = commandLine.screenshotPath;
    const bool quitAfterFirstFrame = commandLine.quitAfterFirstFrame;
    std::vector<std::string> profileErrors;
    UI::DeviceProfile::setCurrent(UI::DeviceProfile::load(commandLine.deviceArguments, &profileErrors));
    for (const auto& e : profileErrors) Foundation::log(e);

    auto window = std::make_shared<UI::Window>();
    UI::setRootViewController(*window, makeSampleScreens(makePlaceholderScreen(window->bounds(), version)));
    window->onFirstFrame = [&] {
        if (!screenshotPath.empty()) {
            auto shot = window->grabNativeWindow();
            if (!shot) shot = window->renderImage();
            if (!shot || !shot->writePNG(screenshotPath)) Foundation::log("Could not write the screenshot " + screenshotPath);
        }
        if (quitAfterFirstFrame) loop.quit(0);
    };
    window->makeKeyAndVisible();

    const int code = loop.run();
    Foundation::UserDefaults::standard().synchronize();
    return code;
}
