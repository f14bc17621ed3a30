/*
 * Drives the shared UpdateChecker end to end. Settings overrides supply either the store version
 * or a lookup address, a Stage window hosts the alert, and the test driver advances time and taps
 * its buttons. check starts a call and returns a shared record that the callback fills, so a test
 * advances the driver or the main loop and then reads done, results and error.
 * configureAsTheAppDoes sets the rules and alert text each test relies on. fillPlaceholders and
 * compareVersions are checked on their own, without the fixture.
 */
#include "LocalHttpServer.h"
#include "ServicesTestFixture.h"
#include "WindowStage.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/MainLoop.h"
#include "Platform/UI/AlertController.h"
#include "Platform/UI/Button.h"
#include "Platform/UI/Screen.h"
#include "Platform/UI/View.h"
#include "Platform/UI/TestDriver.h"
#include "Platform/UI/Window.h"

#include <filesystem>
#include <iterator>
#include <map>

using namespace Services;

namespace {

// Held by shared_ptr so the completion lambda and the test share it however late the callback
// runs. done tells "not called yet" apart from "called with neither results nor error".
struct CheckResult {
    bool done = false;
    std::optional<UpdateResults> results;
    std::optional<Foundation::Error> error;
};

std::shared_ptr<CheckResult> check(PerformCheck perform = PerformCheck::OnDemand)
{
    auto r = std::make_shared<CheckResult>();
    // The lambda captures its own copy of r, so the record outlives this function.
    UpdateChecker::shared().checkVersion(perform, [r](auto results, auto error) {
        r->done = true;
        r->results = results;
        r->error = error;
    });
    // The callback must not run inside checkVersion itself; every test advances the driver or the
    // main loop before reading the result.
    EXPECT_FALSE(r->done);
    return r;
}

void configureAsTheAppDoes()
{
    auto& checker = UpdateChecker::shared();
    checker.rules = UpdateRules::annoying();
    checker.presentation.appName = "Thrumbelt";
    checker.presentation.alertTitle = "Update Available";
    // The two %@ placeholders are filled in order with appName and the store version, as the
    // expected message in the alert tests shows.
    checker.presentation.alertMessage = "A new version of %@ is available. Please update to version %@ now.";
    checker.presentation.forceLanguageLocalization = "en";
}

} // namespace

// fillPlaceholders scans the format once, left to right. %@ takes the next argument, %% gives one
// %, a %@ with no argument left stays as written, and a lone % at the end is kept.
TEST(UpdateCheckerText, FillsPlaceholdersInOnePass)
{
    struct Case {
        std::string format;
        std::vector<std::string> args;
        std::string expected;
    };
    const Case cases[] = {
        {"A new version of %@ is available. Please update to version %@ now.", {"Thrumbelt", "2.0.1"},
         "A new version of Thrumbelt is available. Please update to version 2.0.1 now."},
        {"%@ then %@", {"%@", "x"}, "%@ then x"}, // inserted text is never rescanned
        {"%@%@", {"%@%@", "b"}, "%@%@b"},
        {"100%% of %@", {"you"}, "100% of you"},
        {"only %@ and %@", {"one"}, "only one and %@"},
        {"trailing %", {}, "trailing %"},
    };
    for (const auto& c : cases) EXPECT_EQ(fillPlaceholders(c.format, c.args), c.expected) << c.format;
    // Parts are compared as numbers, not text: 10 beats 9 in "1.10" against "1.9", a missing part
    // counts as zero so "1.0" equals "1", and the first differing part puts "1.2.3" below "1.3".
    EXPECT_EQ(compareVersions("1.10", "1.9"), 1);
    EXPECT_EQ(compareVersions("1.0", "1"), 0);
    EXPECT_EQ(compareVersions("1.2.3", "1.3"), -1);
}

using UpdateCheckerTest = ServicesTest;

TEST_F(UpdateCheckerTest, ShowsTheAlertWithTheStoresVersionFilledIn)
{
    // Drawn as the app shows it: dark appearance over the app's background.
    auto profile = UI::DeviceProfile::phone();
    profile.appearance = UI::Appearance::Dark;
    UI::DeviceProfile::setCurrent(profile);
    // The destructor of this local object restores the phone profile even when an ASSERT ends the
    // test early.
    struct RestoreProfile {
        ~RestoreProfile() { UI::DeviceProfile::setCurrent(UI::DeviceProfile::phone()); }
    } restore;
    Stage s;
    s.root->view()->setBackgroundColor(UI::Color::rgb(0x0C / 255.0, 0x0C / 255.0, 0x0F / 255.0));
    configureAsTheAppDoes();
    std::string opened;
    UI::DesktopServices::setRecorder([&](const std::string& url) {
        opened = url;
        return true;
    });
    // storeVersion supplies the version directly. updateStoreUrl is the address the Update button
    // hands to the recorder.
    ServicesSettings::setOverride("storeVersion", "99.1");
    ServicesSettings::setOverride("updateStoreUrl", "https://store.example/thrumbelt");
    auto r = check();
    // Half a second covers both the asynchronous callback and the alert's present animation before
    // the texts are read.
    s.driver.advance(0.5);
    ASSERT_TRUE(r->done);
    ASSERT_TRUE(r->results);
    EXPECT_TRUE(r->results->updateAvailable);
    EXPECT_TRUE(r->results->alertShown);
    EXPECT_EQ(r->results->storeVersion, "99.1");
    EXPECT_EQ(s.driver.text("alert.title"), "Update Available");
    EXPECT_EQ(s.driver.text("alert.message"), "A new version of Thrumbelt is available. Please update to version 99.1 now.");
    EXPECT_TRUE(s.driver.find("alert.action.Next time"));
    // The screenshot directory comes from the build and must exist before saveScreenshot writes
    // into it.
    std::filesystem::create_directories(THRUMBELT_SCREENSHOT_DIR);
    s.driver.saveScreenshot(THRUMBELT_SCREENSHOT_DIR "/update_alert.png", 2);
    ASSERT_TRUE(s.driver.tap("alert.action.Update"));
    s.driver.advance(0.5);
    EXPECT_EQ(opened, "https://store.example/thrumbelt");
    // Tapping Update both opens the store address and dismisses the alert.
    EXPECT_EQ(s.root->presentedViewController(), nullptr);
}

TEST_F(UpdateCheckerTest, NoAlertForTheSameVersionAndAnErrorOffline)
{
    Stage s;
    configureAsTheAppDoes();
    // With no storeVersion override, the result reports no update and nothing is presented.
    auto same = check();
    s.driver.advance(0.1);
    ASSERT_TRUE(same->results);
    EXPECT_FALSE(same->results->updateAvailable);
    EXPECT_EQ(s.root->presentedViewController(), nullptr);

    // The check then ends with an error and no results. resetAll clears the network setting
    // afterwards.
    setNetworkSwitch("offline");
    auto offline = check();
    s.driver.advance(0.1);
    ASSERT_TRUE(offline->error);
    EXPECT_FALSE(offline->results);
}

TEST_F(UpdateCheckerTest, SkipRulesRememberTheSkippedVersionAndAForegroundCheckWaits)
{
    Stage s;
    configureAsTheAppDoes();
    UpdateChecker::shared().rules = UpdateRules{UpdateAlertType::Skip, 0};
    // The Skip rules give the alert three actions, and the tint colour must reach the first
    // action's title.
    UpdateChecker::shared().presentation.tintColor = UI::Color::rgb(0x27 / 255.0, 0xDA / 255.0, 0xFB / 255.0);
    ServicesSettings::setOverride("storeVersion", "99.2");
    auto first = check();
    s.driver.advance(0.5);
    auto alert = UpdateChecker::shared().currentAlert();
    ASSERT_TRUE(alert);
    ASSERT_EQ(alert->actions().size(), 3u);
    EXPECT_EQ(alert->buttonFor(*alert->actions()[0])->titleColor(), UpdateChecker::shared().presentation.tintColor);
    // The skipped version is remembered, so the next check against the same 99.2 reports no alert
    // shown.
    ASSERT_TRUE(s.driver.tap("alert.action.Skip this version"));
    s.driver.advance(0.5);
    auto second = check();
    s.driver.advance(0.5);
    ASSERT_TRUE(second->results);
    EXPECT_FALSE(second->results->alertShown);

    // OnForeground holds the check until applicationWillEnterForeground is called; a full second
    // of driver time alone does not complete it.
    auto waiting = check(PerformCheck::OnForeground);
    s.driver.advance(1);
    EXPECT_FALSE(waiting->done);
    UpdateChecker::shared().applicationWillEnterForeground();
    s.driver.advance(0.1);
    EXPECT_TRUE(waiting->done);
}

TEST_F(UpdateCheckerTest, AStoreAddressReplacesTheVersion)
{
    Stage s;
    configureAsTheAppDoes();
    // One path serves a valid lookup answer and the other a body that is not JSON.
    TestHttp::LocalHttpServer server({{"/lookup", {200, R"({"results":[{"version":"42.0"}]})"}},
                                          {"/bad", {200, "<html>"}}});
    ServicesSettings::setOverride("updateCheckUrl", server.url("/lookup"));
    auto r = check();
    // The HTTP answer arrives through the main loop, so runUntil spins it; ASSERT_TRUE fails the
    // test if runUntil gives up before done is set.
    ASSERT_TRUE(Foundation::MainLoop::instance().runUntil([&] { return r->done; }));
    ASSERT_TRUE(r->results);
    EXPECT_EQ(r->results->storeVersion, "42.0");
    s.driver.advance(0.5);
    EXPECT_EQ(s.driver.text("alert.message"), "A new version of Thrumbelt is available. Please update to version 42.0 now.");
    // Dismisses the alert so the next check starts with nothing presented.
    ASSERT_TRUE(s.driver.tap("alert.action.Next time"));
    s.driver.advance(0.5);

    ServicesSettings::setOverride("updateCheckUrl", server.url("/bad"));
    auto bad = check();
    ASSERT_TRUE(Foundation::MainLoop::instance().runUntil([&] { return bad->done; }));
    // An HTML body cannot be read as a lookup answer, so this check ends with an error instead of
    // results.
    EXPECT_TRUE(bad->error);
}

// Only a plain version (digits in dot-separated parts, at most 32 characters) is taken from the
// store's answer or the storeVersion setting; anything else is refused as invalid, as other
// malformed answers are: no alert, nothing of it on the console.
TEST_F(UpdateCheckerTest, OnlyAPlainStoreVersionIsTaken)
{
    Stage s;
    configureAsTheAppDoes();
    // Exactly at the limit; the next case appends one digit to make 33 characters.
    const std::string longest = "1.234567890123456789012345678.01";
    ASSERT_EQ(longest.size(), 32u);
    struct Case {
        std::string version;
        bool plain;
    };
    // The "99.1\0 hidden" entry is built with an explicit length of 12 so it keeps its embedded
    // NUL and the text after it, which the C-string constructor would cut off.
    const Case cases[] = {
        {"2", true},
        {"99.1", true},
        {"10.0.1", true},
        {longest, true},
        {longest + "1", false},
        {std::string(500000, '9'), false},
        {std::string("99.1\0 hidden", 12), false},
        {"99..1", false},
        {".99", false},
        {"99.", false},
        {"v99.1", false},
        {"99.1-beta", false},
        {" 99.1", false},
        {"99.1\n", false},
        {"-99", false},
        {"99,1", false},
        {"\xD9\xA9\xD9\xA9", false}, // Arabic-Indic digits
    };
    // Serves one path per case (/0, /1 and so on), each answering with that case's version as a
    // JSON string. NUL and newline are escaped so the JSON stays parseable and decodes back to
    // exactly the case's version.
    TestHttp::LocalHttpServer server([&] {
        std::map<std::string, TestHttp::HttpAnswer> answers;
        for (std::size_t i = 0; i < std::size(cases); ++i) {
            std::string escaped;
            for (char c : cases[i].version) {
                if (c == '\0') escaped += "\\u0000";
                else if (c == '\n') escaped += "\\n";
                else escaped += c;
            }
            answers["/" + std::to_string(i)] = {200, "{\"version\": \"" + escaped + "\"}"};
        }
        return answers;
    }());
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        // Labels failures with the index and at most 40 characters, so the 500000-character case
        // does not flood the output.
        const std::string what = "case " + std::to_string(i) + " (" + c.version.substr(0, 40) + ")";
        // Each case runs twice: once through the storeVersion setting and once through the lookup
        // address that serves case i.
        for (bool fromTheStore : {false, true}) {
            // Drops the previous pass's override, so only one source of the version is set.
            ServicesSettings::clearOverrides();
            if (fromTheStore) ServicesSettings::setOverride("updateCheckUrl", server.url("/" + std::to_string(i)));
            else ServicesSettings::setOverride("storeVersion", c.version);
            // Clearing the log here limits the final loop to this check's entries.
            Foundation::clearPlatformLog();
            auto r = check();
            ASSERT_TRUE(Foundation::MainLoop::instance().runUntil([&] { return r->done; })) << what;
            s.driver.advance(0.5);
            if (c.plain) {
                ASSERT_TRUE(r->results) << what << (r->error ? ": " + r->error->localizedDescription() : "");
                EXPECT_EQ(r->results->storeVersion, c.version) << what;
                // Whether an alert appears depends on how the version compares with the app's, so
                // it is dismissed only when one is shown.
                if (s.driver.find("alert.action.Next time")) {
                    ASSERT_TRUE(s.driver.tap("alert.action.Next time")) << what;
                    s.driver.advance(0.5);
                }
                continue;
            }
            EXPECT_FALSE(r->results) << what;
            ASSERT_TRUE(r->error) << what;
            EXPECT_EQ(r->error->domain(), UpdateChecker::kErrorDomain) << what;
            // Domain and code 3 together identify this refusal of the version.
            EXPECT_EQ(r->error->code(), 3) << what;
            EXPECT_EQ(r->error->localizedDescription(), "The store's version is not a valid version.") << what;
            EXPECT_FALSE(UpdateChecker::shared().currentAlert()) << what;
            EXPECT_EQ(s.root->presentedViewController(), nullptr) << what;
            // No update log line may contain the refused version in full.
            for (const std::string& line : Foundation::platformLogEntries("update"))
                EXPECT_EQ(line.find(c.version), std::string::npos) << what << ": " << line.substr(0, 80);
        }
    }
}
