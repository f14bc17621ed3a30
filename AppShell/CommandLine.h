#pragma once
// The program's command line: what `thrumbelt --help` prints and how the arguments are read.
// Anything not listed in the usage text is refused (exit code 2) with a message naming it.
#include <string>
#include <vector>

struct CommandLine {
    enum class Action {
        Run,     // open the window
        Help,    // print usage() to standard output, exit 0
        Version, // print "Thrumbelt <version>", exit 0
        Refuse,  // print `error` and a hint to standard error, exit kUsageError
    };
    static constexpr int kUsageError = 2;

    Action action = Action::Run;
    std::string error;
    std::string screenshotPath;
    bool quitAfterFirstFrame = false;
    // --tour DIR: a screenshot of every screen as it settles, answering what asks (ScreenTour.h).
    std::string tourDirectory;
    // --tour-until NAME: the tour quits after the screenshot of the screen NAME.
    std::string tourUntil;
    // The device options as "--key=value", for UI::DeviceProfile::load.
    std::vector<std::string> deviceArguments;

    // Reads `args` (without the program name). Device option values are checked here too.
    static CommandLine parse(const std::vector<std::string>& args);
    static std::string usage();
};
