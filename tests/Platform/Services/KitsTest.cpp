// The consent, tracking, analytics and social kits.
#include "ServicesTestFixture.h"
#include "WindowStage.h"

#include "Platform/Foundation/AppDirectories.h"
#include "Platform/Foundation/MainLoop.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Services/ConsentFormViewController.h"
#include "Platform/UI/Switch.h"
#include "Platform/UI/TestDriver.h"
#include "Platform/UI/Window.h"

#include <filesystem>
#include <fstream>

using namespace Services;

namespace {

// The outer optional stays empty if the completion never ran. It is engaged with an empty inner
// value on success, or with the error on failure. runUntilIdle must drain the loop before
// returning, because the completion writes through a reference to the local.
std::optional<std::optional<Foundation::Error>> updateConsent(bool underAge = false)
{
    std::optional<std::optional<Foundation::Error>> result;
    ConsentRequestParameters parameters;
    parameters.tagForUnderAgeOfConsent = underAge;
    ConsentInformation::shared().requestConsentInfoUpdate(parameters, [&](auto error) { result = error; });
    EXPECT_FALSE(result); // never inside the call
    Foundation::MainLoop::instance().runUntilIdle();
    return result;
}

// A missing file gives an empty vector, since the stream simply fails on its first read.
std::vector<std::string> readLines(const std::string& path)
{
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

} // namespace

using ConsentTest = ServicesTest;

TEST_F(ConsentTest, DefaultsAskThroughTheSheetAndStoreTheAnswer)
{
    Stage s;
    EXPECT_EQ(ConsentInformation::shared().consentStatus(), ConsentStatus::Unknown);
    // When tagged under age, the update succeeds and leaves the status Required, with a form
    // available, privacy options required and ads not allowed.
    auto result = updateConsent(true);
    ASSERT_TRUE(result);
    EXPECT_FALSE(*result);
    auto& info = ConsentInformation::shared();
    EXPECT_TRUE(info.isTaggedUnderAgeOfConsent());
    EXPECT_EQ(info.consentStatus(), ConsentStatus::Required);
    EXPECT_EQ(info.formStatus(), ConsentFormStatus::Available);
    EXPECT_EQ(info.privacyOptionsRequirementStatus(), PrivacyOptionsRequirementStatus::Required);
    EXPECT_FALSE(info.canRequestAds());

    std::optional<std::optional<Foundation::Error>> formResult;
    // The form is up after 0.6 s. Its completion waits for a button, which is why formResult is
    // still empty after the advance.
    ConsentForm::loadAndPresentIfRequired(s.root, [&](auto error) { formResult = error; });
    s.driver.advance(0.6);
    EXPECT_FALSE(formResult);
    EXPECT_EQ(s.driver.text("consent.consent"), "Consent");
    EXPECT_EQ(s.driver.text("consent.doNotConsent"), "Do not consent");
    EXPECT_EQ(s.driver.text("consent.manageOptions"), "Manage options");
    std::filesystem::create_directories(THRUMBELT_SCREENSHOT_DIR);
    s.driver.saveScreenshot(THRUMBELT_SCREENSHOT_DIR "/consent_form.png", 2);
    // Refusing still counts as an answer: the status becomes Obtained, NotConsented is stored, and
    // the form is gone from the root.
    ASSERT_TRUE(s.driver.tap("consent.doNotConsent"));
    s.driver.advance(0.6);
    ASSERT_TRUE(formResult);
    EXPECT_FALSE(*formResult);
    EXPECT_EQ(ConsentInformation::storedAnswer(), ConsentAnswer::NotConsented);
    EXPECT_EQ(info.consentStatus(), ConsentStatus::Obtained);
    EXPECT_EQ(s.root->presentedViewController(), nullptr);

    // A later launch finds the stored answer: no form.
    updateConsent();
    // The stored answer survives another update. loadAndPresentIfRequired then completes within
    // 0.1 s without an error and without presenting anything.
    EXPECT_EQ(info.consentStatus(), ConsentStatus::Obtained);
    formResult.reset();
    ConsentForm::loadAndPresentIfRequired(s.root, [&](auto error) { formResult = error; });
    s.driver.advance(0.1);
    ASSERT_TRUE(formResult);
    EXPECT_FALSE(*formResult);
    EXPECT_EQ(s.root->presentedViewController(), nullptr);

    // The privacy options form lets the person change the answer.
    formResult.reset();
    // Unlike loadAndPresentIfRequired, this form opens even with an answer stored, and tapping
    // consent replaces that answer with Consented.
    ConsentForm::presentPrivacyOptionsForm(s.root, [&](auto error) { formResult = error; });
    s.driver.advance(0.6);
    ASSERT_TRUE(s.driver.tap("consent.consent"));
    s.driver.advance(0.6);
    ASSERT_TRUE(formResult);
    EXPECT_EQ(ConsentInformation::storedAnswer(), ConsentAnswer::Consented);
}

TEST_F(ConsentTest, SettingsAndTheNetworkChooseTheOutcome)
{
    Stage s;
    // Offline, the update completes with an error whose code is checked against -1009. The switch
    // goes back to online so the later steps are not affected.
    Services::setNetworkSwitch("offline");
    auto offline = updateConsent();
    ASSERT_TRUE(offline && *offline);
    EXPECT_EQ((*offline)->code(), -1009);
    Services::setNetworkSwitch("online");

    // This override forces the update to fail while the network is online. Setting it to nullopt
    // removes it again.
    ServicesSettings::setOverride("consentUpdate", "error");
    auto forced = updateConsent();
    ASSERT_TRUE(forced && *forced);
    ServicesSettings::setOverride("consentUpdate", std::nullopt);

    ServicesSettings::setOverride("consentForm", "unavailable");
    ServicesSettings::setOverride("consentPrivacyOptions", "notRequired");
    updateConsent();
    EXPECT_EQ(ConsentInformation::shared().formStatus(), ConsentFormStatus::Unavailable);
    EXPECT_EQ(ConsentInformation::shared().privacyOptionsRequirementStatus(), PrivacyOptionsRequirementStatus::NotRequired);
    std::optional<std::optional<Foundation::Error>> formResult;
    // With the form forced unavailable, the call completes with an error and presents nothing.
    ConsentForm::loadAndPresentIfRequired(s.root, [&](auto error) { formResult = error; });
    s.driver.advance(0.1);
    ASSERT_TRUE(formResult && *formResult);
    EXPECT_EQ(s.root->presentedViewController(), nullptr);

    // With consent forced to notRequired, ads may be requested without any stored answer.
    ServicesSettings::setOverride("consentStatus", "notRequired");
    updateConsent();
    EXPECT_EQ(ConsentInformation::shared().consentStatus(), ConsentStatus::NotRequired);
    EXPECT_TRUE(ConsentInformation::shared().canRequestAds());
}

using TrackingTest = ServicesTest;

TEST_F(TrackingTest, AsksOnceThroughTheSystemPromptAndStoresTheAnswer)
{
    Stage s;
    int willShow = 0, didFinish = 0;
    auto& center = Foundation::NotificationCenter::defaultCenter();
    // The observers count the prompt's notifications. They are removed at the end so they do not
    // outlive the counters they capture.
    auto t1 = center.addObserver(UI::kSystemPromptWillShow, nullptr, [&](const Foundation::Notification&) { ++willShow; });
    auto t2 = center.addObserver(UI::kSystemPromptDidFinish, nullptr, [&](const Foundation::Notification&) { ++didFinish; });
    std::vector<std::string> buttons;
    // The script answers every prompt with button index 1. In the recorded button list that is the
    // second entry, which yields Authorized.
    UI::SystemPrompt::setScript([&](const UI::SystemPromptRequest& request) -> std::optional<int> {
        buttons = request.buttons;
        return 1;
    });
    EXPECT_EQ(TrackingAuthorization::trackingAuthorizationStatus(), TrackingAuthorizationStatus::NotDetermined);
    std::optional<TrackingAuthorizationStatus> answer;
    TrackingAuthorization::requestTrackingAuthorization([&](auto status) { answer = status; });
    // The status is delivered on a later pass, never inside the request call.
    EXPECT_FALSE(answer);
    Foundation::MainLoop::instance().runUntilIdle();
    EXPECT_EQ(answer, TrackingAuthorizationStatus::Authorized);
    EXPECT_EQ(buttons, (std::vector<std::string>{"Ask App Not to Track", "Allow"}));
    EXPECT_EQ(willShow, 1);
    EXPECT_EQ(didFinish, 1);
    EXPECT_EQ(TrackingAuthorization::trackingAuthorizationStatus(), TrackingAuthorizationStatus::Authorized);

    // Asked again: the stored answer, no prompt.
    answer.reset();
    // Once a status is stored, a second request returns it without prompting, so willShow stays at
    // 1.
    TrackingAuthorization::requestTrackingAuthorization([&](auto status) { answer = status; });
    Foundation::MainLoop::instance().runUntilIdle();
    EXPECT_EQ(answer, TrackingAuthorizationStatus::Authorized);
    EXPECT_EQ(willShow, 1);
    center.removeObserver(t1);
    center.removeObserver(t2);
}

TEST_F(TrackingTest, TheDrawnPromptRefusesWithItsFirstButtonAndASettingForcesTheStatus)
{
    Stage s;
    std::optional<TrackingAuthorizationStatus> answer;
    TrackingAuthorization::requestTrackingAuthorization([&](auto status) { answer = status; });
    s.driver.advance(0.4);
    // Here the prompt appears as an alert in the window. Its first button, found by its title,
    // yields Denied.
    ASSERT_TRUE(s.driver.tap("alert.action.Ask App Not to Track"));
    s.driver.advance(0.4);
    EXPECT_EQ(answer, TrackingAuthorizationStatus::Denied);

    // The override forces NotDetermined even though Denied was answered earlier, and no alert is
    // presented.
    ServicesSettings::setOverride("tracking", "notDetermined");
    answer.reset();
    TrackingAuthorization::requestTrackingAuthorization([&](auto status) { answer = status; });
    s.driver.advance(0.1);
    EXPECT_EQ(answer, TrackingAuthorizationStatus::NotDetermined);
    EXPECT_EQ(s.root->presentedViewController(), nullptr);
}

using AnalyticsTest = ServicesTest;

TEST_F(AnalyticsTest, MasksSecretsToTheirLastFourCharacters)
{
    // Any input of four characters or fewer, the empty one included, becomes four asterisks alone.
    // Longer inputs keep their last four characters. The last input is one single-byte character
    // followed by four two-byte ones, and all eight of those bytes survive, so the count is in
    // characters, not bytes.
    const std::pair<std::string, std::string> table[] = {
        {"", "****"}, {"abc", "****"}, {"abcd", "****"}, {"abcde", "****bcde"},
        {"0123456789abcdef", "****cdef"}, {"x\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", "****\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"},
    };
    for (const auto& [secret, masked] : table) EXPECT_EQ(maskSecret(secret), masked) << secret;
}

TEST_F(AnalyticsTest, SocialSettingsReadBackAndTheLaunchHookRecordsWithoutTheToken)
{
    // The event file is removed so that only this test's lines are read. Without an app id, the
    // launch hook returns false and records nothing.
    std::filesystem::remove(SocialApplicationDelegate::eventFilePath());
    EXPECT_FALSE(SocialApplicationDelegate::shared().applicationDidFinishLaunching()); // no app id yet
    SocialSettings::setAppID("123456789");
    SocialSettings::setClientToken("secret-token-9f3a");
    SocialSettings::setAutoLogAppEventsEnabled(true);
    EXPECT_EQ(SocialSettings::appID(), "123456789");
    EXPECT_EQ(SocialSettings::clientToken(), "secret-token-9f3a");
    EXPECT_TRUE(SocialSettings::isAutoLogAppEventsEnabled());
    EXPECT_TRUE(SocialApplicationDelegate::shared().applicationDidFinishLaunching());

    // Launching writes a single activate_app line. The token appears neither in that line nor in
    // any platform log entry; the log carries only its masked form.
    auto lines = readLines(SocialApplicationDelegate::eventFilePath());
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("\"activate_app\""), std::string::npos);
    EXPECT_EQ(lines[0].find("secret-token"), std::string::npos);
    for (const auto& entry : Foundation::platformLogEntries()) EXPECT_EQ(entry.find("secret-token"), std::string::npos) << entry;
    EXPECT_TRUE(logged("social", "client token ****9f3a"));
}

TEST_F(AnalyticsTest, RecordsByItselfOnceConfiguredAndASettingTurnsItOff)
{
    std::filesystem::remove(Analytics::eventFilePath());
    // An event logged before configure is not written. Configuring twice writes one app_open.
    // After the off override, events are dropped, which leaves exactly two lines.
    Analytics::logEvent("early");
    Analytics::configure();
    Analytics::configure();
    EXPECT_TRUE(Analytics::isConfigured());
    Analytics::logEvent("boost_saved", {{"level", 350}});
    ServicesSettings::setOverride("analytics", "off");
    Analytics::logEvent("not_recorded");
    auto lines = readLines(Analytics::eventFilePath());
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("\"app_open\""), std::string::npos);
    EXPECT_NE(lines[1].find("\"boost_saved\""), std::string::npos);
    EXPECT_NE(lines[1].find("\"level\":350"), std::string::npos);
}

TEST_F(ConsentTest, ManageOptionsShowsThePurposesAndStoresTheChoices)
{
    Stage s;
    updateConsent();
    std::optional<std::optional<Foundation::Error>> formResult;
    ConsentForm::loadAndPresentIfRequired(s.root, [&](auto error) { formResult = error; });
    s.driver.advance(0.6);
    // Manage options keeps the same form open. It hides the consent button and shows one switch
    // per purpose, and tapping the measurement switch turns it on.
    ASSERT_TRUE(s.driver.tap("consent.manageOptions"));
    s.driver.advance(0.1);
    EXPECT_FALSE(formResult); // still open, now with the purposes
    EXPECT_FALSE(s.driver.isVisible("consent.consent"));
    ASSERT_TRUE(s.driver.tap("consent.purpose.measurement"));
    s.driver.advance(0.3);
    s.driver.saveScreenshot(THRUMBELT_SCREENSHOT_DIR "/consent_manage_options.png", 2);
    ASSERT_TRUE(s.driver.tap("consent.confirm"));
    s.driver.advance(0.6);
    ASSERT_TRUE(formResult);
    EXPECT_FALSE(*formResult);
    EXPECT_EQ(ConsentInformation::storedAnswer(), ConsentAnswer::ManagedOptions);
    // The choices are stored in user defaults under the purposes' display names: ads off,
    // measurement on.
    auto purposes = Foundation::UserDefaults::standard().dictionaryForKey("Services.Consent.purposes");
    ASSERT_TRUE(purposes);
    EXPECT_EQ(purposes->at("Personalised ads"), Foundation::PropertyValue(false));
    EXPECT_EQ(purposes->at("Ad measurement"), Foundation::PropertyValue(true));
}

TEST_F(ConsentTest, ManageOptionsOpensOnTheStoredChoices)
{
    // What the person did before; then the privacy-options form's "Manage options" shows.
    struct Case {
        const char* name;
        std::vector<std::string> taps; // answers on earlier forms, in order
        bool ads, measurement;
    };
    const std::vector<Case> cases = {
        {"never answered", {}, false, false},
        {"consented", {"consent.consent"}, true, true},
        {"did not consent", {"consent.doNotConsent"}, false, false},
        {"managed", {"consent.manageOptions", "consent.purpose.measurement", "consent.confirm"}, false, true},
        {"managed, then consented", {"consent.manageOptions", "consent.purpose.measurement", "consent.confirm", "consent.consent"}, true, true},
        {"consented, then only confirmed", {"consent.consent", "consent.manageOptions", "consent.confirm"}, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a reset consent state and a new Stage, so no answer carries over
        // between cases.
        ConsentInformation::shared().reset();
        Stage s;
        updateConsent();
        for (const auto& tap : c.taps) {
            // Consent, do not consent and confirm each close the form, so the next tap first
            // reopens it through the privacy-options form. Manage options and purpose taps keep it
            // open.
            if (!s.root->presentedViewController()) {
                ConsentForm::presentPrivacyOptionsForm(s.root, [](auto) {});
                s.driver.advance(0.6);
            }
            ASSERT_TRUE(s.driver.tap(tap)) << tap;
            s.driver.advance(0.6);
        }
        // Every case's taps must end with the form closed.
        ASSERT_EQ(s.root->presentedViewController(), nullptr);
        ConsentForm::presentPrivacyOptionsForm(s.root, [](auto) {});
        s.driver.advance(0.6);
        ASSERT_TRUE(s.driver.tap("consent.manageOptions"));
        s.driver.advance(0.3);
        // Consenting turns both switches on, even after an earlier managed choice. Confirming with
        // no change keeps whatever the last answer set.
        EXPECT_EQ(s.driver.require<UI::Switch>("consent.purpose.ads").isOn(), c.ads);
        EXPECT_EQ(s.driver.require<UI::Switch>("consent.purpose.measurement").isOn(), c.measurement);
        if (std::string(c.name) == "consented")
            s.driver.saveScreenshot(THRUMBELT_SCREENSHOT_DIR "/consent_manage_options_consented.png", 2);
    }
}
