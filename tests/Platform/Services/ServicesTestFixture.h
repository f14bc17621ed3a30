/*
 * A test derives from ServicesTest, and resetAll runs both before and after each test body, so
 * whatever one test leaves behind, including after a failed assertion, is cleared again before the
 * next. The logged helper then lets a test assert on entries recorded since that reset.
 */
#pragma once
// Puts every kit back to its first state around each test: no settings overrides, no activated
// configuration, no stored answers, no system network backend.
#include "Platform/Foundation/PlatformLog.h"
#include "Platform/Services/AnalyticsKits.h"
#include "Platform/Services/Consent.h"
#include "Platform/Services/NetworkReachability.h"
#include "Platform/Services/RemoteConfig.h"
#include "Platform/Services/ServicesSettings.h"
#include "Platform/Services/TrackingAuthorization.h"
#include "Platform/Services/UpdateChecker.h"
#include "Platform/UI/DesktopServices.h"
#include "Platform/UI/SystemPrompt.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

class ServicesTest : public ::testing::Test {
protected:
    void SetUp() override { resetAll(); }
    void TearDown() override { resetAll(); }

    static void resetAll()
    {
        Services::ServicesSettings::clearOverrides();
        // Passes nullopt to writeToFile for network, separately from clearOverrides, so a network
        // value that an earlier test wrote to the settings file does not stay for the next test.
        Services::ServicesSettings::writeToFile("network", std::nullopt);
        Services::RemoteConfig::defaultInstance()->resetForTesting();
        Services::ConsentInformation::shared().reset();
        Services::TrackingAuthorization::reset();
        Services::Analytics::resetForTesting();
        Services::SocialSettings::resetForTesting();
        Services::UpdateChecker::shared().resetForTesting();
        UI::SystemPrompt::setScript({});
        // Installs a recorder that only returns true; a test that needs to see the opened address
        // installs its own.
        UI::DesktopServices::setRecorder([](const std::string&) { return true; });
        Foundation::clearPlatformLog();
    }

    static bool logged(const std::string& category, const std::string& part)
    {
        auto entries = Foundation::platformLogEntries(category);
        // Matches by substring, so a caller passes only the telling part of a message, such as the
        // path followed by " is damaged".
        return std::any_of(entries.begin(), entries.end(), [&](const std::string& e) { return e.find(part) != std::string::npos; });
    }
};
