#pragma once
// The in-app banner a local notification is shown as when the desktop has no notification
// service: a card that slides down from the top of the key window, stays five seconds (a tap
// closes it sooner) and slides away. At most three are on screen at once, the newest on top and
// the older ones moved down below it; a fourth takes the oldest out of view.
#include <cstddef>
#include <string>

namespace UI {

class NotificationBanner {
public:
    // Shows the banner on the key window (nothing without one).
    static void show(const std::string& appName, const std::string& title, const std::string& body);
    static constexpr double kShownSeconds = 5.0;
    static constexpr std::size_t kMaxOnScreen = 3;
};

} // namespace UI
