#include "TestSupport.h"

#include "Platform/Foundation/AppDirectories.h"
#include "Platform/Foundation/MainLoop.h"
#include "Platform/Foundation/PlatformLog.h"
#include "Platform/Foundation/SettingsFile.h"
#include "Platform/Foundation/UserDefaults.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace TestSupport {

namespace {

std::string& rootStorage()
{
    static std::string root;
    return root;
}

std::string makeTemporaryRoot()
{
    std::string base = "/tmp";
    if (const char* tmp = std::getenv("TMPDIR"); tmp && *tmp) base = tmp;
    std::string pattern = base + "/thrumbelt-test-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!::mkdtemp(buffer.data())) {
        std::perror("mkdtemp");
        std::abort();
    }
    return std::string(buffer.data());
}

// Gives every test a fresh start: clock at 0 with nothing scheduled, an empty defaults store,
// settings files read afresh under the usual size cap.
class FreshStateListener : public testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo&) override { reset(); }
    void OnTestEnd(const testing::TestInfo&) override { reset(); }

    static void reset()
    {
        Foundation::MainLoop::instance().resetForTesting();
        Foundation::UserDefaults::standard().clearForTesting();
        Foundation::SettingsFile::resetForTesting();
        Foundation::setSettingsFileSizeCapForTesting(0);
        Foundation::clearPlatformLog();
    }
};

} // namespace

const std::string& temporaryRoot()
{
    return rootStorage();
}

void advanceBy(double seconds, double step)
{
    auto& loop = Foundation::MainLoop::instance();
    const double target = loop.now() + seconds;
    if (step <= 0.0) step = seconds;
    while (loop.now() < target - 1e-9) loop.advance(std::min(step, target - loop.now()));
}

int runAllTests(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    // Tests never play to the sound card: the null output pulls as the virtual clock advances.
    // A test that wants another output says so itself.
    ::setenv("THRUMBELT_AUDIO_OUTPUT", "null", 0);

    auto& loop = Foundation::MainLoop::instance(); // binds the main thread
    loop.useDriver(Foundation::MainLoop::Driver::Virtual);

    rootStorage() = makeTemporaryRoot();
    Foundation::AppDirectories::setDataRootForTesting(rootStorage());
    Foundation::UserDefaults::resetStandardForTesting();

    testing::UnitTest::GetInstance()->listeners().Append(new FreshStateListener);
    const int result = RUN_ALL_TESTS();

    loop.resetForTesting();
    Foundation::UserDefaults::standard().clearForTesting();
    std::error_code ec;
    std::filesystem::remove_all(rootStorage(), ec);
    return result;
}

} // namespace TestSupport
