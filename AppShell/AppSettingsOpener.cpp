/*
 * Parses the platform's settings address and opens it only after canOpenURL accepts it; the
 * alert-action overload just forwards to the plain one.
 */
#include "AppShell/AppSettingsOpener.h"

#include "Platform/Foundation/URL.h"
#include "Platform/UI/AlertAction.h"
#include "Platform/UI/Application.h"

void openAppSettings()
{
    const auto url = Foundation::URL::parse(UI::Application::openSettingsURLString);
    if (!url) return;
    auto& application = UI::Application::shared();
    if (application.canOpenURL(*url)) application.open(*url);
}

void openAppSettings(UI::AlertAction& /*action*/)
{
    openAppSettings();
}
