// A later run that loses the network at home: the person goes offline through the platform's
// settings file, minimises the window and brings it back (the network monitor reports the change
// when the app returns to the foreground); the boost and 3D buttons then only say "Please Check
// Your Internet". Nothing crashes and the creations of earlier sessions are all still there.
#include "AppRunFixture.h"

#include "AppShell/Home/HomeVC.h"
#include "Platform/Foundation/UserDefaults.h"

#include <fstream>
#include <iterator>
#include <map>

namespace {

using namespace EndToEnd;

std::string contentsOf(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class OfflineRun : public AppRun {};

TEST_F(OfflineRun, OfflineAtHomeAfterAMinimiseTheAudioButtonsOnlyAskForTheInternet)
{
    // What earlier sessions left: two creations, a finished first run, access to the library.
    fs::create_directories(outputFolder());
    for (const char* name : {"boosted_Morning Drive250%.m4a", "boosted_Quiet Hour400%.m4a"})
        writeSilentCreation(outputFolder() + "/" + name, 22050);
    std::map<std::string, std::string> before;
    for (const auto& name : filesIn(outputFolder())) before[name] = contentsOf(outputFolder() + "/" + name);
    ASSERT_EQ(before.size(), 2u);
    auto& defaults = Foundation::UserDefaults::standard();
    defaults.set(kIsAlreadyLaunchedKey, true);
    defaults.set(kUserDefaultFormLoadKey, true);
    defaults.set(kAppOpenedCountKey, std::int64_t{1});
    Media::LibraryAuthorization::setStatusForTesting(Media::AuthorizationStatus::Authorized);
    Services::ConsentInformation::shared().answered(Services::ConsentAnswer::Consented);

    // A later launch goes home (a launch ad, when one comes, is closed).
    launch();
    auto home = reach<HomeVC>("launch", 20);
    ASSERT_TRUE(home);
    ASSERT_TRUE(waitFor([] { return ReachabilityNetwork::shared()->isNetworkAvailable; }));

    // Offline, as the README tells a person: the settings file. The window is minimised before
    // the monitor's next look, and restored.
    ASSERT_TRUE(Services::ServicesSettings::writeToFile("network", "offline"));
    window().setMinimized(true);
    Foundation::MainLoop::instance().runUntilIdle();
    EXPECT_EQ(UI::Application::shared().applicationState(), UI::ApplicationState::Background);
    EXPECT_TRUE(ReachabilityNetwork::shared()->isNetworkAvailable) << "nothing seen while away";
    TestSupport::advanceBy(2.0);
    EXPECT_TRUE(ReachabilityNetwork::shared()->isNetworkAvailable) << "the monitor is stopped in the background";
    window().setMinimized(false);
    ASSERT_TRUE(waitFor([] { return UI::Application::shared().applicationState() == UI::ApplicationState::Active; }));
    ASSERT_TRUE(waitFor([] { return !ReachabilityNetwork::shared()->isNetworkAvailable; }, 1.0))
        << "the return to the foreground shows the network gone";
    ASSERT_TRUE(reach<HomeVC>("restored"));

    // Boost and 3D: a toast, no screen.
    for (const char* button : {"boostVolumeButton", "dAudioButton"}) {
        SCOPED_TRACE(button);
        tap(button, 0.4);
        ASSERT_TRUE(waitFor([this] { return driver->isVisible("toast.message"); }, 1.0));
        EXPECT_EQ(driver->text("toast.message"), "Please Check Your Internet");
        EXPECT_TRUE(std::dynamic_pointer_cast<HomeVC>(onScreen())) << screenName();
        screenshot(std::string("offline-") + button);
        TestSupport::advanceBy(3.5); // the toast goes
        EXPECT_FALSE(driver->isVisible("toast.message"));
    }
    EXPECT_TRUE(std::dynamic_pointer_cast<HomeVC>(onScreen())) << screenName();

    // Every earlier creation is still there, byte for byte.
    std::map<std::string, std::string> after;
    for (const auto& name : filesIn(outputFolder())) after[name] = contentsOf(outputFolder() + "/" + name);
    EXPECT_EQ(after.size(), before.size());
    for (const auto& [name, bytes] : before) {
        ASSERT_TRUE(after.count(name)) << name;
        EXPECT_TRUE(after[name] == bytes) << name << " changed";
    }
}

} // namespace
