/*
 * Checks CommandLine::parse, which turns an argument list into an action (Run, Help, Version or
 * Refuse) with an error text, a screenshot path, a quit flag and a list of device arguments, and
 * checks CommandLine::usage. Beyond the parser, it starts the built program as a child process
 * with the display settings removed to check its answers and exit codes, and reads the README to
 * check that every option in the usage is documented there.
 */
#include "AppShell/CommandLine.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>

#include <string>
#include <vector>

namespace {

using Action = CommandLine::Action;

// An argument list that must be refused, with the exact error text expected.
struct RefusalCase {
    std::vector<std::string> args;
    std::string error;
};

} // namespace

TEST(CommandLine, ReadsEveryOption)
{
    // Both "--name value" and "--name=value" forms are mixed here; the device options come back in
    // the given order, each rewritten as "--name=value" (so "--scale" "2" becomes "--scale=2"),
    // while the screenshot path and the quit flag go to their own fields.
    const auto parsed = CommandLine::parse({"--screenshot", "shot.png", "--quit-after-first-frame", "--device=tablet",
                                            "--scale", "2", "--screen=400x800", "--appearance=dark",
                                            "--safe-area=20,0,20,0", "--model=iPad13,1", "--system-version=17.2"});
    EXPECT_EQ(parsed.action, Action::Run);
    EXPECT_EQ(parsed.screenshotPath, "shot.png");
    EXPECT_TRUE(parsed.quitAfterFirstFrame);
    EXPECT_EQ(parsed.deviceArguments,
              (std::vector<std::string>{"--device=tablet", "--scale=2", "--screen=400x800", "--appearance=dark",
                                        "--safe-area=20,0,20,0", "--model=iPad13,1", "--system-version=17.2"}));
    // Everything after '=' is the value, spaces included.
    EXPECT_EQ(CommandLine::parse({"--screenshot=a b.png"}).screenshotPath, "a b.png");
    // An empty list means a plain run.
    EXPECT_EQ(CommandLine::parse({}).action, Action::Run);
}

TEST(CommandLine, HelpAndVersionAnswerInsteadOfRunning)
{
    EXPECT_EQ(CommandLine::parse({"--help"}).action, Action::Help);
    EXPECT_EQ(CommandLine::parse({"-h"}).action, Action::Help);
    EXPECT_EQ(CommandLine::parse({"--version"}).action, Action::Version);
    // With --help and --version both given, Help is the answer.
    EXPECT_EQ(CommandLine::parse({"--scale=2", "--help", "--version"}).action, Action::Help);
    // Refusals win: a typo next to --help is still reported.
    EXPECT_EQ(CommandLine::parse({"--help", "--colour"}).action, Action::Refuse);
    // The usage names every option the parser takes.
    const std::string usage = CommandLine::usage();
    // Besides the options, the usage must mention the scaling environment variable and the profile
    // file.
    for (const char* option : {"--help", "--version", "--screenshot", "--quit-after-first-frame", "--device=",
                               "--screen=", "--scale=", "--safe-area=", "--appearance=", "--model=", "--system-version=",
                               "QT_SCALE_FACTOR", "device-profile.json"})
        EXPECT_NE(usage.find(option), std::string::npos) << option;
}

TEST(CommandLine, RefusesUnknownOptionsMissingValuesAndBadValues)
{
    // A value is missing when the option ends the list, is followed by another option, or has
    // nothing after '='; the bad-value texts quote the value and the option name separately.
    const RefusalCase cases[] = {
        {{"--colour=red"}, "unknown option '--colour'"},
        {{"--fullscreen"}, "unknown option '--fullscreen'"},
        {{"-x"}, "unknown option '-x'"},
        {{"song.mp3"}, "unexpected argument 'song.mp3'"},
        {{"--screenshot"}, "option '--screenshot' needs a value"},
        {{"--screenshot", "--quit-after-first-frame"}, "option '--screenshot' needs a value"},
        {{"--screenshot="}, "option '--screenshot' needs a value"},
        {{"--scale"}, "option '--scale' needs a value"},
        {{"--scale=9"}, "invalid value '9' for option '--scale'"},
        {{"--device", "watch"}, "invalid value 'watch' for option '--device'"},
        {{"--screen=wide"}, "invalid value 'wide' for option '--screen'"},
        {{"--appearance=sepia"}, "invalid value 'sepia' for option '--appearance'"},
        {{"--version=2"}, "option '--version' takes no value"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.front());
        const auto parsed = CommandLine::parse(c.args);
        EXPECT_EQ(parsed.action, Action::Refuse);
        EXPECT_EQ(parsed.error, c.error);
    }
}

TEST(CommandLine, TheProgramAnswersWithoutOpeningAWindow)
{
    // An empty expected text always passes, since find of an empty string returns 0, so "" means
    // no check for that stream.
    struct Run {
        QStringList args;
        int exitCode;
        std::string out, err; // expected to be found in standard output / error
    };
    // Help and version exit with 0, refusals with 2 and report on standard error.
    const Run runs[] = {
        {{"--help"}, 0, "Usage: thrumbelt [options]", ""},
        {{"--version"}, 0, "Thrumbelt " THRUMBELT_TEST_VERSION, ""},
        {{"--bogus"}, 2, "", "thrumbelt: unknown option '--bogus'"},
        {{"--screenshot", "--quit-after-first-frame"}, 2, "", "option '--screenshot' needs a value"},
    };
    for (const auto& r : runs) {
        SCOPED_TRACE(r.args.join(' ').toStdString());
        QProcess process;
        auto environment = QProcessEnvironment::systemEnvironment();
        // No display at all: answering must not need one.
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) environment.remove(name);
        process.setProcessEnvironment(environment);
        process.start(THRUMBELT_APP, r.args);
        // Waiting at most 30 seconds turns a run that never ends into a failure rather than a
        // stuck test.
        ASSERT_TRUE(process.waitForFinished(30000));
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), r.exitCode);
        const std::string out = process.readAllStandardOutput().toStdString();
        const std::string err = process.readAllStandardError().toStdString();
        EXPECT_NE(out.find(r.out), std::string::npos) << out;
        EXPECT_NE(err.find(r.err), std::string::npos) << err;
    }
}

TEST(CommandLine, TheReadmeDocumentsEveryOption)
{
    std::ifstream file(THRUMBELT_README);
    ASSERT_TRUE(file.good());
    std::stringstream readme;
    readme << file.rdbuf();
    const std::string text = readme.str();
    // Every option the usage lists, and what the scale options are measured against.
    const std::string usage = CommandLine::usage();
    // Matches "--" then lowercase letters or hyphens, so "--device=" yields "--device" and "-h"
    // yields nothing; each match must appear in the README right after a backtick.
    const std::regex option("--[a-z-]+");
    int options = 0;
    for (auto it = std::sregex_iterator(usage.begin(), usage.end(), option); it != std::sregex_iterator(); ++it) {
        ++options;
        EXPECT_NE(text.find("`" + it->str()), std::string::npos) << it->str();
    }
    // A loop with no matches would pass vacuously; the eleven long options the usage lists set the
    // floor.
    EXPECT_GE(options, 11);
    for (const char* topic : {"QT_SCALE_FACTOR", "device-profile.json", "exit code 2", "What it does not do"})
        EXPECT_NE(text.find(topic), std::string::npos) << topic;
}
