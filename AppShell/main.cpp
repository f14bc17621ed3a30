// Thrumbelt's process entry: reads the command line, then hands the application delegate to the
// platform's application main, whose window takes its root from the "Main" storyboard (the launch
// screen first).
#include "AppShell/AppDelegate.h"
#include "AppShell/CommandLine.h"
#include "AppShell/MainStoryboard.h"
#include "AppShell/ScreenTour.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Media/MusicLibrary.h"
#include "Platform/UI/Application.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    const CommandLine commandLine = CommandLine::parse(std::vector<std::string>(argv + 1, argv + argc));
    const auto version = Foundation::Bundle::main().infoValue("CFBundleShortVersionString").value_or("");
    switch (commandLine.action) {
    case CommandLine::Action::Help: std::fputs(CommandLine::usage().c_str(), stdout); return 0;
    case CommandLine::Action::Version: std::printf("Thrumbelt %s\n", version.c_str()); return 0;
    case CommandLine::Action::Refuse:
        std::fprintf(stderr, "thrumbelt: %s\nTry 'thrumbelt --help' for the options.\n", commandLine.error.c_str());
        return CommandLine::kUsageError;
    case CommandLine::Action::Run: break;
    }

    // The platform's entry reads the options in their one spelling: "--key=value" for the device,
    // "--screenshot FILE" and "--quit-after-first-frame".
    std::vector<std::string> arguments{argc > 0 ? argv[0] : "thrumbelt"};
    arguments.insert(arguments.end(), commandLine.deviceArguments.begin(), commandLine.deviceArguments.end());
    if (!commandLine.screenshotPath.empty()) {
        arguments.push_back("--screenshot");
        arguments.push_back(commandLine.screenshotPath);
    }
    if (commandLine.quitAfterFirstFrame) arguments.push_back("--quit-after-first-frame");
    std::vector<char*> platformArgv;
    for (auto& a : arguments) platformArgv.push_back(a.data());
    platformArgv.push_back(nullptr);

    defineMainStoryboard();
    Foundation::log("Thrumbelt " + version + " running; press Ctrl+C to quit.");
    // The music library is indexed while the app starts, as a phone's is before any app asks:
    // the song list finds it ready.
    Media::MusicLibrary::shared().startIndexing();
    const int code = UI::applicationMain(
        static_cast<int>(arguments.size()), platformArgv.data(),
        [&commandLine] {
            if (!commandLine.tourDirectory.empty()) {
                // On the loop's first pass, once the launch has made the window.
                Foundation::DispatchQueue::main().async([directory = commandLine.tourDirectory,
                                                         until = commandLine.tourUntil] {
                    if (auto window = UI::Application::shared().window()) startScreenTour(window, directory, until);
                });
            }
            return std::make_shared<AppDelegate>();
        },
        "Main");
    Media::MusicLibrary::shared().stopIndexing();
    return code;
}
