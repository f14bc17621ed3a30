// The built program started as a person starts it, on a fresh data root under Xvfb: the first
// run goes through the launch screen, the consent form and the launch interstitial to the
// onboarding scene; the next start goes to home; a consent error asks for tracking.
#include "Platform/Foundation/UserDefaults.h"
#include "TestSupport.h"

#include <QImage>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

bool haveXvfb()
{
    return std::system("command -v xvfb-run > /dev/null 2>&1") == 0;
}

// Runs the program with the tour; returns the exit status.
int runProgram(const std::string& home, const std::string& shots, const std::string& until,
               const std::string& extraEnvironment = {})
{
    fs::create_directories(shots);
    const std::string cmd = "env -u QT_QPA_PLATFORM THRUMBELT_HOME='" + home +
                            "' THRUMBELT_NETWORK=online THRUMBELT_APPEARANCE=dark " + extraEnvironment +
                            " timeout 90 xvfb-run -a -s '-screen 0 1280x1024x24' '" THRUMBELT_APP "' --screenshot '" +
                            shots + "/00-first-frame.png' --tour '" + shots + "' --tour-until " + until + " > '" +
                            shots + "/console.txt' 2>&1";
    return std::system(cmd.c_str());
}

// The screenshots the tour wrote, by their screen names in order.
std::vector<std::string> screensOf(const std::string& shots)
{
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(shots)) {
        const auto name = entry.path().filename().string();
        if (entry.path().extension() == ".png" && name != "00-first-frame.png") files.push_back(name);
    }
    std::sort(files.begin(), files.end());
    std::vector<std::string> screens;
    for (auto& f : files) screens.push_back(f.substr(3, f.size() - 3 - 4));
    return screens;
}

// Copies the run's screenshots beside the other screenshots of the build, as <prefix>-<name>.
void keep(const std::string& shots, const std::string& prefix)
{
    fs::create_directories(THRUMBELT_SCREENSHOT_DIR);
    for (const auto& entry : fs::directory_iterator(shots)) {
        if (entry.path().extension() != ".png") continue;
        fs::copy_file(entry.path(), fs::path(THRUMBELT_SCREENSHOT_DIR) / (prefix + "-" + entry.path().filename().string()),
                      fs::copy_options::overwrite_existing);
    }
}

// Under ThreadSanitizer the program itself is instrumented, but Qt (its event loop, window system
// and image threads) is not: the tool then reports Qt's own hand-overs between its threads.
#if defined(__SANITIZE_THREAD__)
constexpr bool kThreadSanitizer = true;
#else
constexpr bool kThreadSanitizer = false;
#endif

bool contains(const std::vector<std::string>& list, const std::string& item)
{
    return std::find(list.begin(), list.end(), item) != list.end();
}

} // namespace

TEST(FirstRunProgram, ANewUserGoesThroughConsentAndTheInterstitialToOnboardingThenHome)
{
    if (!haveXvfb()) GTEST_SKIP() << "xvfb-run is not installed";
    if (kThreadSanitizer) GTEST_SKIP() << "the program's real event loop runs Qt's own threads, which ThreadSanitizer cannot see into";
    const std::string home = TestSupport::temporaryRoot() + "/first-run-home";
    fs::remove_all(home);
    const std::string first = TestSupport::temporaryRoot() + "/first-run-shots";
    fs::remove_all(first);
    ASSERT_EQ(runProgram(home, first, "OnboardViewController"), 0);
    keep(first, "program-first-run");
    const auto screens = screensOf(first);
    EXPECT_TRUE(contains(screens, "ConsentFormViewController")) << ::testing::PrintToString(screens);
    EXPECT_TRUE(contains(screens, "FullScreenAdViewController")) << ::testing::PrintToString(screens);
    ASSERT_FALSE(screens.empty());
    EXPECT_EQ(screens.back(), "OnboardViewController");
    // The first frame is the launch screen: dark, the art's accent in the middle band.
    QImage launch(QString::fromStdString(first + "/00-first-frame.png"));
    ASSERT_FALSE(launch.isNull());
    EXPECT_LT(launch.pixelColor(launch.width() / 2, 4).lightness(), 40);

    const std::string defaultsPath = home + "/Library/Preferences/defaults.json";
    {
        Foundation::UserDefaults stored(defaultsPath);
        EXPECT_EQ(stored.integerForKey("APP_OPENED_COUNT"), 1);
        EXPECT_TRUE(stored.boolForKey("userDefaultFormLoadKey"));
        // What the first home screen stores (the home screen is being built; its stand-in does not).
        stored.set("isAlreadyLaunched", true);
        ASSERT_TRUE(stored.synchronize());
    }

    const std::string second = TestSupport::temporaryRoot() + "/second-run-shots";
    fs::remove_all(second);
    ASSERT_EQ(runProgram(home, second, "HomeVC"), 0);
    keep(second, "program-second-run");
    const auto later = screensOf(second);
    ASSERT_FALSE(later.empty());
    EXPECT_EQ(later.back(), "HomeVC");
    EXPECT_FALSE(contains(later, "ConsentFormViewController"));
    Foundation::UserDefaults stored(defaultsPath);
    EXPECT_EQ(stored.integerForKey("APP_OPENED_COUNT"), 2);
}

TEST(FirstRunProgram, AConsentErrorShowsTheTrackingPrompt)
{
    if (!haveXvfb()) GTEST_SKIP() << "xvfb-run is not installed";
    if (kThreadSanitizer) GTEST_SKIP() << "the program's real event loop runs Qt's own threads, which ThreadSanitizer cannot see into";
    const std::string home = TestSupport::temporaryRoot() + "/consent-error-home";
    fs::remove_all(home);
    const std::string shots = TestSupport::temporaryRoot() + "/consent-error-shots";
    fs::remove_all(shots);
    ASSERT_EQ(runProgram(home, shots, "AlertController", "THRUMBELT_CONSENT_UPDATE=error"), 0);
    keep(shots, "program-consent-error");
    const auto screens = screensOf(shots);
    ASSERT_FALSE(screens.empty());
    EXPECT_EQ(screens.back(), "AlertController");
    EXPECT_FALSE(contains(screens, "ConsentFormViewController"));
}
