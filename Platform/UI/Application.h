#pragma once
// The shared application: its delegate, its lifecycle and the addresses it can open.
//
// Lifecycle, in the order a phone goes through it:
//   launch     the main storyboard's initial controller is made (its view is not loaded yet), the
//              delegate's window is set, didFinishLaunchingWithOptions runs, then the controller
//              becomes the window's root and the window is shown (the root's viewWillAppear and
//              viewDidAppear run in that same pass); applicationDidBecomeActive follows on a later
//              pass of the main loop. Work a kit queues during the launch therefore never runs
//              before the root screen's viewWillAppear.
//   prompts    a platform prompt (UI::SystemPrompt) makes the app inactive while it shows:
//              applicationWillResignActive before, applicationDidBecomeActive after the answer.
//   background minimising the window, or opening the platform's settings page, leaves the app:
//              applicationWillResignActive, applicationDidEnterBackground; restoring the window
//              or closing the settings page returns: applicationWillEnterForeground, then
//              applicationDidBecomeActive on a later pass.
//   quit       applicationWillTerminate (the window closed, a signal, or terminate()).
// Each delegate call is mirrored by a notification on the default centre (names below), posted
// after the delegate ran.
#include "Platform/Foundation/URL.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace UI {

class Application;
class Window;

inline constexpr const char* kApplicationDidFinishLaunching = "UI.ApplicationDidFinishLaunching";
inline constexpr const char* kApplicationDidBecomeActive = "UI.ApplicationDidBecomeActive";
inline constexpr const char* kApplicationWillResignActive = "UI.ApplicationWillResignActive";
inline constexpr const char* kApplicationDidEnterBackground = "UI.ApplicationDidEnterBackground";
inline constexpr const char* kApplicationWillEnterForeground = "UI.ApplicationWillEnterForeground";
inline constexpr const char* kApplicationWillTerminate = "UI.ApplicationWillTerminate";

enum class ApplicationState { Active, Inactive, Background };

using LaunchOptions = std::map<std::string, std::string>;

class ApplicationDelegate {
public:
    virtual ~ApplicationDelegate() = default;

    // The app's window; set by the launch before didFinishLaunchingWithOptions.
    std::shared_ptr<Window> window;

    virtual bool didFinishLaunchingWithOptions(Application& /*application*/, const LaunchOptions& /*options*/)
    {
        return true;
    }
    virtual void applicationDidBecomeActive(Application& /*application*/) {}
    virtual void applicationWillResignActive(Application& /*application*/) {}
    virtual void applicationDidEnterBackground(Application& /*application*/) {}
    virtual void applicationWillEnterForeground(Application& /*application*/) {}
    virtual void applicationWillTerminate(Application& /*application*/) {}
};

class Application {
public:
    // The address that opens this app's page in the platform's settings.
    static constexpr const char* openSettingsURLString = "app-settings:";
    // The store's own scheme: such an address opens the store page sheet (StorePageSheet.h).
    static constexpr const char* storeScheme = "store";

    static Application& shared();

    // Held weakly: whoever launches the app (applicationMain) owns the delegate.
    std::shared_ptr<ApplicationDelegate> delegate() const { return delegate_.lock(); }
    ApplicationState applicationState() const { return state_; }
    bool isLaunched() const { return launched_; }
    // The window the launch made (none before).
    std::shared_ptr<Window> window() const { return window_; }

    // Runs the launch (see above) in a new window the size of the main screen. The root comes
    // from the initial scene of storyboard `mainStoryboard` when it exists; otherwise the
    // delegate may set one on its window in didFinishLaunchingWithOptions. Installs the
    // platform's own prompts (the music library's). Returns didFinishLaunchingWithOptions' answer.
    bool launch(const std::shared_ptr<ApplicationDelegate>& delegate, const std::string& mainStoryboard = "Main",
                const LaunchOptions& options = {});

    // Ends the app: applicationWillTerminate (once), then the main loop quits.
    void terminate();

    // Whether open() would take `url`: the settings address (while there is a window to show the
    // page in), http and https, the store scheme.
    bool canOpenURL(const Foundation::URL& url) const;
    // Opens `url` as canOpenURL describes: the settings page, the desktop's browser (through
    // UI::DesktopServices), or the store page sheet. `completion` gets whether it was opened, on
    // the main queue on a later pass. Anything else is refused (false).
    void open(const Foundation::URL& url, std::function<void(bool success)> completion = {});

    // The settings page, when it is open.
    bool isSettingsPageOpen() const;
    // Closes the settings page (as its back button does); the app returns to the foreground.
    void closeSettingsPage();

    // The end of the process: lets go of the window and the delegate while the window system is
    // still there (applicationMain calls it before its QGuiApplication goes).
    void tearDown();

    // Test hook: forgets the delegate, the window and every state, as at process start.
    void resetForTesting();

private:
    Application();
    void setState(ApplicationState state);
    void becomeActiveLater();
    void resignActive();
    void enterBackground();
    void enterForeground();
    void observePlatform();
    void openSettingsPage();
    void openStorePage(const std::string& address);

    struct Observers;
    std::weak_ptr<ApplicationDelegate> delegate_;
    std::shared_ptr<Window> window_;
    std::shared_ptr<Observers> observers_;
    ApplicationState state_ = ApplicationState::Inactive;
    bool launched_ = false;
    bool terminated_ = false;
    int promptsShowing_ = 0;
    bool minimized_ = false;
    bool settingsOpen_ = false;
    std::uint64_t activationBlock_ = 0;
};

// The process entry: makes the QGuiApplication (when none exists) and the main loop's real
// driver, reads the device settings from the arguments (see Screen.h), makes the delegate,
// launches (Application::launch), runs the loop until quit (a closed window, SIGINT or SIGTERM),
// calls applicationWillTerminate and flushes the defaults. Returns the exit status.
// Arguments: --screenshot <path> saves the window as shown after its first frame;
// --quit-after-first-frame then quits. With THRUMBELT_FIRST_FRAME_FD=<n> (a descriptor the
// starting process left open), one byte is written to it and it is closed once the first frame is
// drawn: launch timing from exec.
using ApplicationDelegateFactory = std::function<std::shared_ptr<ApplicationDelegate>()>;
int applicationMain(int argc, char** argv, const ApplicationDelegateFactory& makeDelegate,
                    const std::string& mainStoryboard = "Main");

} // namespace UI
