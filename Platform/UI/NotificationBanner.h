#pragma once
// The in-app banner a local notification is shown as when the desktop has no notification
// service: a card that slides down from the top of the key window, stays five seconds (a tap
// closes it sooner) and slides away.
#include <string>

namespace UI {

class NotificationBanner {
public:
    // Shows the banner on the key window (nothing without one); a newer banner replaces an older.
    static void show(const std::string& appName, const std::string& title, const std::string& body);
    static constexpr double kShownSeconds = 5.0;
};

} // namespace UI
