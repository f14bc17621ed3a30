/*
 * Reads the program's arguments in a single pass and holds the help text. parse sets flags for the
 * three options that take no value and stores the screenshot, tour and tour-until values as given.
 * Each device option is checked by applying it to a throwaway UI::DeviceProfile, then kept in the
 * normalized form --name=value. The first bad argument returns Refuse at once, even after -h;
 * otherwise help wins over version, and version wins over running.
 */
#include "AppShell/CommandLine.h"

#include "Platform/UI/Screen.h"

#include <array>
#include <map>
#include <string_view>

namespace {

// The device options (see Platform/UI/Screen.h); each takes a value.
constexpr std::array<std::string_view, 7> kDeviceOptions = {"device", "screen", "scale", "safe-area",
                                                            "appearance", "model", "system-version"};

bool isDeviceOption(std::string_view name)
{
    for (auto option : kDeviceOptions)
        if (option == name) return true;
    return false;
}

} // namespace

std::string CommandLine::usage()
{
    return "Usage: thrumbelt [options]\n"
           "\n"
           "Opens Thrumbelt's window: a phone screen of 390 x 844 points, one desktop pixel a point\n"
           "(times QT_SCALE_FACTOR; shrunk when the desktop is smaller).\n"
           "\n"
           "Options:\n"
           "  -h, --help                 print this help and exit\n"
           "      --version              print the version and exit\n"
           "      --screenshot FILE      write the window as PNG to FILE after its first frame\n"
           "      --quit-after-first-frame\n"
           "                             quit once the first frame is shown (with --screenshot)\n"
           "      --tour DIR             write a screenshot of every screen as it settles into DIR\n"
           "                             and answer the forms and prompts that ask (first-run check)\n"
           "      --tour-until NAME      quit after the tour's screenshot of screen NAME\n"
           "      --device=phone|tablet  the device to show (tablet: 820 x 1180 points at scale 2)\n"
           "      --screen=WxH           the screen size in points, e.g. 390x844\n"
           "      --scale=N              pixels per point the app renders its images at (1 to 4);\n"
           "                             the window's size on the desktop is set by\n"
           "                             QT_SCALE_FACTOR, not by this\n"
           "      --safe-area=T,L,B,R    the safe-area insets in points\n"
           "      --appearance=light|dark\n"
           "                             the colour appearance\n"
           "      --model=IDENTIFIER     the device model identifier the app reads\n"
           "      --system-version=X.Y   the system version the app reads\n"
           "\n"
           "Each option with a value also takes it as the next argument (--scale 2).\n"
           "Device settings may also come from <data root>/Library/Preferences/device-profile.json and\n"
           "from THRUMBELT_DEVICE, THRUMBELT_SCREEN, THRUMBELT_SCALE, THRUMBELT_SAFE_AREA,\n"
           "THRUMBELT_APPEARANCE, THRUMBELT_MODEL and THRUMBELT_SYSTEM_VERSION; the command line wins.\n"
           "The data root is THRUMBELT_HOME, else $XDG_DATA_HOME/thrumbelt.\n";
}

CommandLine CommandLine::parse(const std::vector<std::string>& args)
{
    CommandLine result;
    // Marks the result as refused and returns a copy of it, so each call site ends parsing with
    // its message.
    const auto refuse = [&](std::string message) {
        result.action = Action::Refuse;
        result.error = std::move(message);
        return result;
    };
    bool help = false, version = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Help is only recorded here and the remaining arguments are still checked, so "-h
        // --bogus" is refused rather than printing help.
        if (arg == "-h" || arg == "--help") {
            help = true;
            continue;
        }
        if (arg == "--version") {
            version = true;
            continue;
        }
        if (arg == "--quit-after-first-frame") {
            result.quitAfterFirstFrame = true;
            continue;
        }
        // Anything that does not start with a double dash is refused here, and so is a bare "--".
        // "-x" and "--" count as unknown options, while "foo" and a lone "-" are unexpected
        // arguments.
        if (!arg.starts_with("--") || arg == "--") {
            if (arg.starts_with("-") && arg.size() > 1) return refuse("unknown option '" + arg + "'");
            return refuse("unexpected argument '" + arg + "'");
        }
        const auto equals = arg.find('=');
        // The name runs from after the dashes to the first "=", or to the end. For "--scale=2" the
        // "=" is at index 7, giving substr(2, 5), which is "scale".
        const std::string name = arg.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
        // Options without a value reach this check only in the form with "=", as in "--help=x".
        if (name == "help" || name == "version" || name == "quit-after-first-frame")
            return refuse("option '--" + name + "' takes no value");
        if (name != "screenshot" && name != "tour" && name != "tour-until" && !isDeviceOption(name)) return refuse("unknown option '--" + name + "'");
        std::string value;
        if (equals != std::string::npos) {
            value = arg.substr(equals + 1);
        } else if (i + 1 < args.size() && !args[i + 1].starts_with("-")) {
            value = args[++i];
        } else {
            return refuse("option '--" + name + "' needs a value");
        }
        // Catches "--tour=" with nothing after the "=", and an empty next argument.
        if (value.empty()) return refuse("option '--" + name + "' needs a value");
        // A repeated option overwrites the earlier value, whereas device options below are
        // appended each time, duplicates included.
        if (name == "screenshot") {
            result.screenshotPath = value;
            continue;
        }
        if (name == "tour") {
            result.tourDirectory = value;
            continue;
        }
        if (name == "tour-until") {
            result.tourUntil = value;
            continue;
        }
        std::vector<std::string> errors;
        UI::DeviceProfile scratch;
        // The profile is thrown away; only whether apply reports errors for this single pair
        // decides whether the option is accepted.
        scratch.apply({{name, value}}, &errors);
        if (!errors.empty()) return refuse("invalid value '" + value + "' for option '--" + name + "'");
        result.deviceArguments.push_back("--" + name + "=" + value);
    }
    // Reached only when no argument was refused.
    if (help) result.action = Action::Help;
    else if (version) result.action = Action::Version;
    return result;
}
