/*
 * Runs the process-wide application object: launching the window and delegate, and moving between
 * the Inactive, Active and Background states in response to system prompts, window minimize and
 * restore, and the settings page. Every state change goes through setState, and each transition
 * calls the delegate and then posts the matching notification. Becoming active is never immediate:
 * it is scheduled on the main loop and checked again when the block runs. The same object also
 * routes URLs to the settings page, the desktop browser or a store sheet.
 */
#include "Platform/UI/Application.h"

#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/MainLoop.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/PlatformLog.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/UI/DesktopServices.h"
#include "Platform/UI/MusicLibraryPrompt.h"
#include "Platform/UI/SettingsPage.h"
#include "Platform/UI/StorePageSheet.h"
#include "Platform/UI/Storyboard.h"
#include "Platform/UI/SystemPrompt.h"
#include "Platform/UI/ViewController.h"
#include "Platform/UI/Window.h"

#include <algorithm>
#include <cctype>

namespace UI {

// Holds the notification tokens and the settings pages. Resetting observers_ removes every
// registration whose callback captured the application.
struct Application::Observers {
    std::vector<Foundation::NotificationCenter::ObserverToken> tokens;
    std::shared_ptr<SettingsPage> settingsPage;
    // The closed page, kept while it slides out.
    std::shared_ptr<SettingsPage> closingSettingsPage;
    ~Observers()
    {
        for (auto& token : tokens) Foundation::NotificationCenter::defaultCenter().removeObserver(token);
    }
};

namespace {

// Lower-cases the scheme so that "HTTPS:" and "https:" are routed alike.
std::string lowerScheme(const Foundation::URL& url)
{
    std::string scheme = url.scheme();
    std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::tolower(c); });
    return scheme;
}

const char* stateName(ApplicationState state)
{
    switch (state) {
    case ApplicationState::Active: return "active";
    case ApplicationState::Inactive: return "inactive";
    case ApplicationState::Background: return "background";
    }
    // Reached only for a value outside the enum.
    return "?";
}

void post(const char* name)
{
    Foundation::NotificationCenter::defaultCenter().post(name);
}

} // namespace

Application& Application::shared()
{
    static Application instance;
    return instance;
}

Application::Application() = default;

// Repeated states are ignored, so the log shows one line per real change.
void Application::setState(ApplicationState state)
{
    if (state_ == state) return;
    state_ = state;
    Foundation::platformLog("application", std::string("state ") + stateName(state));
}

// The order matters. The root is made from the storyboard before the delegate runs, but it is
// installed only afterwards, and only if the delegate gave the window no root of its own.
bool Application::launch(const std::shared_ptr<ApplicationDelegate>& delegate, const std::string& mainStoryboard,
                         const LaunchOptions& options)
{
    delegate_ = delegate;
    launched_ = true;
    terminated_ = false;
    setState(ApplicationState::Inactive);
    installMusicLibraryPrompt();
    observePlatform();

    window_ = std::make_shared<Window>();
    std::shared_ptr<ViewController> root;
    if (auto storyboard = Storyboard::named(mainStoryboard)) root = storyboard->instantiateInitialViewController();
    if (delegate) delegate->window = window_;

    Foundation::platformLog("application", "did finish launching");
    // Without a delegate, launching reports success.
    const bool result = delegate ? delegate->didFinishLaunchingWithOptions(*this, options) : true;
    post(kApplicationDidFinishLaunching);

    // The delegate may have replaced the window or given it a root of its own.
    if (delegate && delegate->window) window_ = delegate->window;
    if (root && !rootViewController(*window_)) setRootViewController(*window_, root);
    window_->makeKeyAndVisible();
    Foundation::platformLog("application", "window shown");
    // The app stays Inactive until the scheduled block runs, so didBecomeActive follows
    // didFinishLaunching on a later loop turn.
    becomeActiveLater();
    return result;
}

// Cancelling any pending block keeps at most one activation scheduled. The conditions are checked
// when it runs, because prompts, minimizing or the settings page may have arrived in the meantime.
void Application::becomeActiveLater()
{
    auto& loop = Foundation::MainLoop::instance();
    if (activationBlock_) loop.cancel(activationBlock_);
    activationBlock_ = loop.schedule(0, [this] {
        activationBlock_ = 0;
        if (terminated_ || state_ != ApplicationState::Inactive) return;
        if (promptsShowing_ > 0 || minimized_ || settingsOpen_) return;
        setState(ApplicationState::Active);
        if (auto d = delegate()) d->applicationDidBecomeActive(*this);
        post(kApplicationDidBecomeActive);
    });
}

void Application::resignActive()
{
    // Only an active app resigns, so Background and Inactive states don't post a second
    // willResignActive.
    if (state_ != ApplicationState::Active) return;
    setState(ApplicationState::Inactive);
    if (auto d = delegate()) d->applicationWillResignActive(*this);
    post(kApplicationWillResignActive);
}

void Application::enterBackground()
{
    if (terminated_ || state_ == ApplicationState::Background) return;
    // Resigning first gives the delegate willResignActive before didEnterBackground. The pending
    // activation is cancelled so it can't run and flip a backgrounded app to Active.
    resignActive();
    if (activationBlock_) {
        Foundation::MainLoop::instance().cancel(activationBlock_);
        activationBlock_ = 0;
    }
    setState(ApplicationState::Background);
    if (auto d = delegate()) d->applicationDidEnterBackground(*this);
    post(kApplicationDidEnterBackground);
}

void Application::enterForeground()
{
    if (terminated_ || state_ != ApplicationState::Background) return;
    // Returning stays blocked while the window is minimized or the settings page is up. Each of
    // those calls this again when it ends.
    if (minimized_ || settingsOpen_) return; // still away
    setState(ApplicationState::Inactive);
    if (auto d = delegate()) d->applicationWillEnterForeground(*this);
    post(kApplicationWillEnterForeground);
    becomeActiveLater();
}

void Application::observePlatform()
{
    // Only the first call registers. Later launches keep the same observers.
    if (observers_) return;
    observers_ = std::make_shared<Observers>();
    auto& center = Foundation::NotificationCenter::defaultCenter();
    observers_->tokens.push_back(center.addObserver(kSystemPromptWillShow, nullptr, [this](const auto&) {
        // The counter copes with overlapping prompts: the app reactivates only when the last one
        // finishes.
        ++promptsShowing_;
        resignActive();
    }));
    observers_->tokens.push_back(center.addObserver(kSystemPromptDidFinish, nullptr, [this](const auto&) {
        if (promptsShowing_ > 0) --promptsShowing_;
        if (promptsShowing_ == 0 && state_ == ApplicationState::Inactive) becomeActiveLater();
    }));
    observers_->tokens.push_back(center.addObserver(kWindowDidMinimize, nullptr, [this](const auto& n) {
        // Only this application's own window moves the app to the background or back.
        if (n.sender != window_.get()) return;
        minimized_ = true;
        enterBackground();
    }));
    observers_->tokens.push_back(center.addObserver(kWindowDidRestore, nullptr, [this](const auto& n) {
        if (n.sender != window_.get()) return;
        minimized_ = false;
        enterForeground();
    }));
}

void Application::terminate()
{
    if (terminated_) return;
    terminated_ = true;
    if (activationBlock_) {
        Foundation::MainLoop::instance().cancel(activationBlock_);
        activationBlock_ = 0;
    }
    Foundation::platformLog("application", "will terminate");
    if (auto d = delegate()) d->applicationWillTerminate(*this);
    post(kApplicationWillTerminate);
    // The delegate and observers hear willTerminate before the main loop is asked to quit.
    Foundation::MainLoop::instance().quit(0);
}

bool Application::canOpenURL(const Foundation::URL& url) const
{
    // The settings page needs a window to be shown in.
    if (url.absoluteString() == openSettingsURLString) return window_ != nullptr || Window::keyWindow() != nullptr;
    const std::string scheme = lowerScheme(url);
    return scheme == "http" || scheme == "https" || scheme == storeScheme;
}

void Application::open(const Foundation::URL& url, std::function<void(bool)> completion)
{
    const std::string address = url.absoluteString();
    const std::string scheme = lowerScheme(url);
    bool opened = false;
    if (address == openSettingsURLString) {
        openSettingsPage();
        opened = true;
    } else if (scheme == "http" || scheme == "https") {
        opened = DesktopServices::openUrl(address);
    } else if (scheme == storeScheme) {
        openStorePage(address);
        opened = true;
    } else {
        Foundation::platformLog("application", "refused to open " + address);
    }
    if (completion) {
        // The completion always runs on a later main-queue turn, even when the result is already
        // known.
        Foundation::DispatchQueue::main().async([completion = std::move(completion), opened] { completion(opened); });
    }
}

void Application::openSettingsPage()
{
    if (settingsOpen_) return;
    // Without an own window the key window is used, and without either the call does nothing.
    Window* window = window_ ? window_.get() : Window::keyWindow();
    if (!window) return;
    if (!observers_) observers_ = std::make_shared<Observers>();
    settingsOpen_ = true;
    Foundation::platformLog("application", "settings page opened");
    auto page = std::make_shared<SettingsPage>();
    observers_->settingsPage = page;
    // Capturing this relies on the application being the single static instance.
    page->onClose = [this] { closeSettingsPage(); };
    page->showOver(*window);
    // Showing the page sends the app to the background; closing it brings the app forward again.
    enterBackground();
}

bool Application::isSettingsPageOpen() const
{
    return settingsOpen_;
}

void Application::closeSettingsPage()
{
    if (!settingsOpen_) return;
    settingsOpen_ = false;
    Foundation::platformLog("application", "settings page closed");
    if (observers_ && observers_->settingsPage) {
        // The page is kept while it slides out. The hide completion holds only weak references, so
        // a reset meanwhile doesn't keep the observers alive, and it clears the slot only if the
        // same page is still the one closing.
        observers_->closingSettingsPage = std::move(observers_->settingsPage);
        std::weak_ptr<Observers> observers = observers_;
        std::weak_ptr<SettingsPage> closing = observers_->closingSettingsPage;
        observers_->closingSettingsPage->hide([observers, closing] {
            auto held = observers.lock();
            if (held && held->closingSettingsPage == closing.lock()) held->closingSettingsPage.reset();
        });
    }
    // If the window is also minimized, enterForeground returns early and the app stays in the
    // background.
    enterForeground();
}

void Application::openStorePage(const std::string& address)
{
    Window* window = window_ ? window_.get() : Window::keyWindow();
    auto top = window ? topPresentedViewController(*window) : nullptr;
    if (!top) {
        Foundation::platformLog("application", "no screen to show the store page on: " + address);
        return;
    }
    Foundation::platformLog("application", "store page " + address);
    // The sheet is presented over whatever is on top, so it appears above any alert or sheet
    // already shown.
    top->present(StorePageSheet::make(address), true);
}

void Application::tearDown()
{
    resetForTesting();
}

void Application::resetForTesting()
{
    if (activationBlock_) Foundation::MainLoop::instance().cancel(activationBlock_);
    activationBlock_ = 0;
    // The open settings page is hidden without a completion, and the state is forced straight back
    // to a fresh, unlaunched Inactive without calling the delegate.
    if (observers_ && observers_->settingsPage) observers_->settingsPage->hide();
    observers_.reset();
    if (window_) setRootViewController(*window_, nullptr);
    window_.reset();
    delegate_.reset();
    state_ = ApplicationState::Inactive;
    launched_ = terminated_ = minimized_ = settingsOpen_ = false;
    promptsShowing_ = 0;
}

} // namespace UI
