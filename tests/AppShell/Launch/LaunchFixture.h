/*
 * Gives each launch test a fixture that puts every service kit back to a first run, switches to
 * the dark appearance and defines the main storyboard before the test. Afterwards it resets the
 * application, stops the reachability listener, drains the main loop, resets the kits again and
 * restores the light appearance. Tests call launch() to start the app with a fresh delegate. They
 * then read the stack through nav(), launchScreen(), top() and presented(), all of which go
 * through the delegate's window, so launch() must come first. screenshot() and findLabel() inspect
 * whatever the window currently shows.
 */
#pragma once
// The app started as the program starts it (the "Main" storyboard, the application delegate) on
// the virtual clock, with every kit put back to a first run.
#include "AppShell/AdvertisingConfig.h"
#include "AppShell/AppDelegate.h"
#include "AppShell/LaunchScreen/LaunchScreenViewController.h"
#include "AppShell/MainStoryboard.h"
#include "AppShell/ReachabilityNetwork.h"
#include "Platform/Foundation/MainLoop.h"
#include "Platform/Foundation/PlatformLog.h"
#include "Platform/Foundation/UserDefaults.h"
#include "AppShell/NativeAd/NativeAdPresentation.h"
#include "Platform/Services/Consent.h"
#include "Platform/Services/FullScreenAds.h"
#include "Platform/Services/HouseAdInventory.h"
#include "Platform/Services/NetworkReachability.h"
#include "Platform/Services/RemoteConfig.h"
#include "Platform/Services/ServicesSettings.h"
#include "Platform/Services/TrackingAuthorization.h"
#include "Platform/Services/UpdateChecker.h"
#include "Platform/UI/Application.h"
#include "Platform/UI/Color.h"
#include "Platform/UI/DesktopServices.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/Image.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/SystemPrompt.h"
#include "Platform/UI/Window.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

class LaunchFixture : public ::testing::Test {
protected:
    // Kits are reset before the storyboard is defined so that no override, launch value or log
    // entry from an earlier test reaches this launch; TearDown puts the light appearance back.
    void SetUp() override
    {
        resetKits();
        UI::Color::setCurrentAppearance(UI::Appearance::Dark);
        defineMainStoryboard();
    }
    // The listener is stopped while ReachabilityNetwork::shared() still returns it, before
    // resetKits resets that shared instance, and the main loop is drained so queued work runs
    // before the kits are cleared under it.
    void TearDown() override
    {
        UI::Application::shared().resetForTesting();
        if (auto network = ReachabilityNetwork::shared()) network->stopReachabilityListening();
        Foundation::MainLoop::instance().runUntilIdle();
        resetKits();
        UI::Color::setCurrentAppearance(UI::Appearance::Light);
    }
    // Static so that a test can also call it between the rows of a table, as the consent-path test
    // does, and get the same first-run state the fixture gives at the start.
    static void resetKits()
    {
        Services::ServicesSettings::clearOverrides();
        Services::setNetworkSwitch("online");
        Services::RemoteConfig::defaultInstance()->resetForTesting();
        Services::UpdateChecker::shared().resetForTesting();
        Services::ConsentInformation::shared().reset();
        Services::TrackingAuthorization::reset();
        UI::SystemPrompt::setScript({});
        Services::HouseAdInventory::resetRotationForTesting();
        // The recorder answers true for any URL the app hands to desktop services, so links opened
        // during a test are accepted without leaving the process.
        UI::DesktopServices::setRecorder([](const std::string&) { return true; });
        ReachabilityNetwork::resetSharedForTesting();
        resetLaunchValuesForTesting();
        resetLaunchScreenValuesForTesting();
        resetAdvertisingConfigForTesting();
        Foundation::clearPlatformLog();
    }

    // Starts the app (a fresh delegate each time, as a new process would).
    void launch()
    {
        // Resetting the application first lets a second launch() in the same test behave as a
        // fresh start rather than building on the first one.
        UI::Application::shared().resetForTesting();
        delegate = std::make_shared<AppDelegate>();
        UI::Application::shared().launch(delegate, "Main");
    }
    // Needs launch() first, since delegate is null until then; the result is null if the window's
    // root is not a navigation controller.
    std::shared_ptr<UI::NavigationController> nav() const
    {
        return std::dynamic_pointer_cast<UI::NavigationController>(UI::rootViewController(*delegate->window));
    }
    // The launch screen is read from the front of the stack, so it is still found after other
    // screens have been pushed on top of it; the result is null if the front is another type.
    std::shared_ptr<LaunchScreenViewController> launchScreen() const
    {
        return std::dynamic_pointer_cast<LaunchScreenViewController>(nav()->viewControllers().front());
    }
    std::shared_ptr<UI::ViewController> top() const { return nav()->topViewController(); }
    std::shared_ptr<UI::ViewController> presented() const { return UI::topPresentedViewController(*delegate->window); }

    // The image is written as <name>.png in the build's screenshot directory. A failed ASSERT here
    // returns only from this helper, so the calling test carries on.
    void screenshot(const std::string& name) const
    {
        std::filesystem::create_directories(THRUMBELT_SCREENSHOT_DIR);
        auto image = delegate->window->renderImage(3);
        ASSERT_TRUE(image);
        EXPECT_TRUE(image->writePNG(std::string(THRUMBELT_SCREENSHOT_DIR) + "/" + name + ".png"));
    }

    // A label showing exactly `text` anywhere under `view`.
    static const UI::Label* findLabel(const UI::View& view, const std::string& text)
    {
        // Depth first: the view itself is checked before its subviews, and the first exact match
        // in subview order is returned; "Ad " does not match "Ad".
        if (auto label = dynamic_cast<const UI::Label*>(&view); label && label->text() == text) return label;
        for (const auto& sub : view.subviews()) {
            if (auto found = findLabel(*sub, text)) return found;
        }
        return nullptr;
    }

    // Set by launch() to a new AppDelegate each time, and null until the first launch.
    std::shared_ptr<AppDelegate> delegate;
};
