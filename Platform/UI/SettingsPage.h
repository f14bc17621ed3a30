#pragma once
// The platform's settings page for this app, opened by Application::open with the open-settings
// address: switches for music library access, notifications, tracking and photos. Like a phone's
// Settings app it covers the app (which goes to the background) until its back button returns to
// the app. A switch writes the stored permission state at once (PlatformPermissions.h).
//
// Accessibility identifiers: "settingsPage", "settingsBackButton", and per row
// "settingsSwitch.music", "settingsSwitch.notifications", "settingsSwitch.tracking",
// "settingsSwitch.photos" with their status texts "settingsStatus.<same>".
#include "Platform/UI/PlatformPermissions.h"
#include "Platform/UI/ViewController.h"

#include <functional>
#include <memory>
#include <vector>

namespace UI {

class Label;
class Switch;
class Window;

class SettingsPage : public ViewController {
public:
    SettingsPage();
    ~SettingsPage() override;

    // Slides the page in over everything in `window`.
    void showOver(Window& window);
    // Slides it out and removes it; `hidden` runs once it is off screen. Whoever closes the page
    // keeps it until then: the slide holds the page only weakly (and `hidden` must too).
    void hide(std::function<void()> hidden = {});
    // The back button ("Thrumbelt"): the application closes the page.
    std::function<void()> onClose;

    void loadView() override;
    // Re-reads the stored states into the switches.
    void refresh();

private:
    struct Row {
        PlatformPermissions::Permission permission;
        std::shared_ptr<Switch> toggle;
        std::shared_ptr<Label> status;
    };
    void switchChanged(std::size_t row);
    std::vector<Row> rows_;
};

} // namespace UI
