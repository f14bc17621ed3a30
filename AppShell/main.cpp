// Thrumbelt's process entry: the application object, the main run loop on its real driver, and
// a clean exit on SIGINT/SIGTERM or when the last window closes.
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/MainLoop.h"
#include "Platform/Foundation/UserDefaults.h"

#include <QGuiApplication>
#include <QSocketNotifier>

#include <csignal>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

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

} // namespace

int main(int argc, char** argv)
{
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

    const int code = loop.run();
    Foundation::UserDefaults::standard().synchronize();
    return code;
}
