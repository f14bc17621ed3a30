#pragma once
// Opens this app's page in the platform's settings (the permission alerts' settings button).
// Does nothing when the settings address cannot be formed or opened.
namespace UI {
class AlertAction;
}

void openAppSettings();
// As an alert action's handler; the action is not used.
void openAppSettings(UI::AlertAction& action);
