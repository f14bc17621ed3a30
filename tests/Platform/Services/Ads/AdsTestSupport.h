#pragma once
// Shared by the advertising kit's tests: a clean kit state per test (no switches, first creative
// next, a recorder for opened addresses) and a window with a root controller to present from.
#include "Platform/Foundation/MainLoop.h"
#include "Platform/Services/HouseAdInventory.h"
#include "Platform/Services/ServicesSettings.h"
#include "Platform/UI/DesktopServices.h"
#include "Platform/UI/Screen.h"
#include "Platform/UI/ViewController.h"
#include "Platform/UI/Window.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

class AdsKitTest : public testing::Test {
protected:
    void SetUp() override
    {
        ::unsetenv("THRUMBELT_ADS");
        ::unsetenv("THRUMBELT_ADS_LATENCY");
        ::unsetenv("THRUMBELT_NETWORK");
        Services::ServicesSettings::clearOverrides();
        Services::ServicesSettings::writeToFile("ads", std::nullopt);
        Services::HouseAdInventory::resetRotationForTesting();
        UI::DeviceProfile::setCurrent(UI::DeviceProfile::phone());
        UI::DesktopServices::setRecorder([this](const std::string& url) {
            openedUrls.push_back(url);
            return true;
        });
    }
    void TearDown() override
    {
        UI::DesktopServices::setRecorder({});
        Services::ServicesSettings::clearOverrides();
        Services::ServicesSettings::writeToFile("ads", std::nullopt);
        UI::DeviceProfile::setCurrent(UI::DeviceProfile::phone());
    }

    static void setSwitch(const std::string& key, const std::string& value)
    {
        Services::ServicesSettings::setOverride(key, value);
    }
    static void advance(double seconds) { Foundation::MainLoop::instance().advance(seconds); }

    // A window showing a plain root controller.
    void makeWindow()
    {
        window = std::make_shared<UI::Window>();
        root = std::make_shared<UI::ViewController>();
        UI::setRootViewController(*window, root);
        window->layoutIfNeeded();
    }

    std::vector<std::string> openedUrls;
    std::shared_ptr<UI::Window> window;
    std::shared_ptr<UI::ViewController> root;
};
