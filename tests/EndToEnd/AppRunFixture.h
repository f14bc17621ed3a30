#pragma once
// The whole app run in this process as the program runs it: the application delegate handed to
// the platform's application, the window's root from the "Main" storyboard, on the virtual clock,
// offscreen, on this test program's fresh data root, with a generated music library
// (THRUMBELT_MUSIC_DIR) and everything played captured to a WAV file (THRUMBELT_AUDIO_OUTPUT).
// The tests move on only as a person would: taps and drags on views found on screen, system
// prompts answered through the prompt script, full-screen ads closed with their close button.
#include "AppShell/AdvertisingConfig.h"
#include "AppShell/AppDelegate.h"
#include "AppShell/Home/HomeDependencies.h"
#include "AppShell/InterstitialPacing.h"
#include "AppShell/LaunchScreen/LaunchScreenViewController.h"
#include "AppShell/MainStoryboard.h"
#include "AppShell/ReachabilityNetwork.h"
#include "AppShell/ScreenTour.h"
#include "Platform/Audio/AudioFile.h"
#include "Platform/Audio/AudioSession.h"
#include "Platform/Audio/OutputDevice.h"
#include "Platform/Audio/PCMBuffer.h"
#include "Platform/Foundation/MainLoop.h"
#include "Platform/Foundation/PlatformLog.h"
#include "Platform/Foundation/URL.h"
#include "Platform/Media/Authorization.h"
#include "Platform/Media/MusicLibrary.h"
#include "Platform/Services/Consent.h"
#include "Platform/Services/HouseAdInventory.h"
#include "Platform/Services/RemoteConfig.h"
#include "Platform/Services/ServicesSettings.h"
#include "Platform/Services/TrackingAuthorization.h"
#include "Platform/Services/UpdateChecker.h"
#include "Platform/UI/Application.h"
#include "Platform/UI/CollectionViewCell.h"
#include "Platform/UI/Color.h"
#include "Platform/UI/Control.h"
#include "Platform/UI/DesktopServices.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/Presentation.h"
#include "Platform/UI/StoreReviewController.h"
#include "Platform/UI/SystemPrompt.h"
#include "Platform/UI/TableViewCell.h"
#include "Platform/UI/TestDriver.h"
#include "Platform/UI/UserNotificationCenter.h"
#include "Platform/UI/ViewController.h"
#include "Platform/UI/Window.h"
#include "Screens/Export/OutputFolder.h"
#include "TestSupport.h"
#include "ToneFile.h"
#include "ViewSearch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <numbers>
#include <string>
#include <vector>

namespace EndToEnd {

namespace fs = std::filesystem;

// ---- Sound files --------------------------------------------------------------------------------

// A creation from an earlier session: a stereo AAC file of `frames` frames of silence.
inline void writeSilentCreation(const std::string& path, Audio::FrameCount frames)
{
    Audio::AudioSettings settings;
    settings.sampleRate = 44100;
    settings.channelCount = 2;
    auto file = Audio::AudioFile::createForWriting(Foundation::URL::fileURL(path), settings);
    Audio::PCMBuffer silence(Audio::AudioFormat(44100, 2), frames);
    silence.setFrameLength(frames);
    file->write(silence);
    file->close();
}

// Root mean square of each channel of a file, leaving out the first and last tenth (encoder edges).
inline std::vector<double> channelLevels(const std::string& path)
{
    auto file = Audio::AudioFile::openForReading(Foundation::URL::fileURL(path));
    const int channels = file->processingFormat().channelCount();
    std::vector<std::vector<float>> samples(static_cast<std::size_t>(channels));
    Audio::PCMBuffer buffer(file->processingFormat(), 16384);
    for (;;) {
        file->read(buffer);
        if (buffer.frameLength() == 0) break;
        for (int c = 0; c < channels; ++c) {
            auto& s = samples[static_cast<std::size_t>(c)];
            s.insert(s.end(), buffer.channelData(c), buffer.channelData(c) + buffer.frameLength());
        }
    }
    std::vector<double> levels;
    for (const auto& s : samples) {
        const std::size_t from = s.size() / 10, to = s.size() - s.size() / 10;
        double sum = 0;
        for (std::size_t i = from; i < to; ++i) sum += double(s[i]) * s[i];
        levels.push_back(to > from ? std::sqrt(sum / double(to - from)) : 0.0);
    }
    return levels;
}

// ---- Finding what is on screen --------------------------------------------------------------------

// The row or control a person touches to reach `view`: its nearest table or collection cell, or
// control.
inline UI::View* touchTarget(UI::View* view)
{
    for (UI::View* v = view; v; v = v->superview()) {
        if (dynamic_cast<UI::TableViewCell*>(v) || dynamic_cast<UI::CollectionViewCell*>(v) ||
            dynamic_cast<UI::Control*>(v))
            return v;
    }
    return nullptr;
}

template <class T> T* firstOfClass(UI::View& view)
{
    if (view.isHidden()) return nullptr;
    if (auto* t = dynamic_cast<T*>(&view)) return t;
    for (const auto& sub : view.subviews()) {
        if (auto* found = firstOfClass<T>(*sub)) return found;
    }
    return nullptr;
}

inline std::vector<std::string> filesIn(const std::string& folder)
{
    std::vector<std::string> names;
    std::error_code ignored;
    if (!fs::exists(folder, ignored)) return names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// ---- The fixture --------------------------------------------------------------------------------

class AppRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = TestSupport::temporaryRoot();
        musicFolder = root + "/e2e-music";
        capturePath = root + "/e2e-capture-" + ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".wav";
        fs::create_directories(musicFolder);
        // The library: three songs under their titles (the file name is the title without tags).
        using Audio::SampleFormat;
        TestSupport::toneFile("e2e-music", "Morning Drive.wav", 44100, 8.0, 2, 441.0, 0.2, SampleFormat::Float32);
        TestSupport::toneFile("e2e-music", "Night Swim.wav", 44100, 12.0, 2, 660.0, 0.3, SampleFormat::Float32);
        TestSupport::toneFile("e2e-music", "Quiet Hour.wav", 44100, 6.0, 2, 330.0, 0.1, SampleFormat::Float32);

        ::setenv("THRUMBELT_MUSIC_DIR", musicFolder.c_str(), 1);
        ::setenv("THRUMBELT_AUDIO_OUTPUT", ("capture:" + capturePath).c_str(), 1);
        for (const char* variable : {"THRUMBELT_NETWORK", "THRUMBELT_ADS", "THRUMBELT_ADS_LATENCY", "THRUMBELT_CONSENT_UPDATE",
                                     "THRUMBELT_TRACKING", "THRUMBELT_NOTIFICATIONS"})
            ::unsetenv(variable);

        // The output device reads the variable when it is first used; a later test of this
        // program (run in the same process) points the existing device at its own capture file.
        if (Audio::OutputDevice::shared().kind() != "capture" || Audio::OutputDevice::shared().capturePath() != capturePath)
            Audio::OutputDevice::shared().setKindForTesting("capture:" + capturePath);

        resetKits();
        // Nothing left from another run of this program: no creations, library access not asked.
        std::error_code ignored;
        fs::remove_all(outputFolder(), ignored);
        Media::LibraryAuthorization::setStatusForTesting(Media::AuthorizationStatus::NotDetermined);
        // The network as a person sets it: the platform's settings file.
        ASSERT_TRUE(Services::ServicesSettings::writeToFile("network", "online"));
        Media::MusicLibrary::shared().setRootPath(Media::MusicLibrary::defaultRootPath());
        Media::LibraryAuthorization::resetForTesting();
        HomeDependencies::resetToDefaults();
        UI::Color::setCurrentAppearance(UI::Appearance::Dark);
        defineMainStoryboard();

        // The person answers every system prompt with its accepting (last) button.
        UI::SystemPrompt::setScript([this](const UI::SystemPromptRequest& request) -> std::optional<int> {
            std::lock_guard lock(promptMutex);
            prompts.push_back(request.title);
            if (UI::StoreReviewController::isShowing()) promptsOverTheCard.push_back(request.title);
            return static_cast<int>(request.buttons.size()) - 1;
        });
        UI::DesktopServices::setRecorder([](const std::string&) { return true; });
    }

    void TearDown() override
    {
        if (delegate && delegate->window) {
            // Let what is still moving finish before the window goes.
            TestSupport::advanceBy(1.0);
            while (auto presented = UI::topPresentedViewController(*delegate->window)) {
                presented->dismiss(false);
                Foundation::MainLoop::instance().runUntilIdle();
                if (UI::topPresentedViewController(*delegate->window) == presented) break;
            }
        }
        Audio::AudioSession::sharedInstance().waitForDeliveriesForTesting();
        UI::Application::shared().resetForTesting();
        if (auto network = ReachabilityNetwork::shared()) network->stopReachabilityListening();
        Foundation::MainLoop::instance().runUntilIdle();
        delegate.reset();
        Audio::OutputDevice::shared().setKindForTesting("null"); // closes the capture file
        Audio::AudioSession::sharedInstance().resetForTesting();
        resetKits();
        UI::SystemPrompt::setScript({});
        UI::DesktopServices::setRecorder({});
        UI::Color::setCurrentAppearance(UI::Appearance::Light);
        ::unsetenv("THRUMBELT_MUSIC_DIR");
        ::unsetenv("THRUMBELT_AUDIO_OUTPUT");
    }

    static void resetKits()
    {
        Services::ServicesSettings::clearOverrides();
        Services::RemoteConfig::defaultInstance()->resetForTesting();
        Services::UpdateChecker::shared().resetForTesting();
        Services::ConsentInformation::shared().reset();
        Services::TrackingAuthorization::reset();
        Services::HouseAdInventory::resetRotationForTesting();
        UI::StoreReviewController::resetForTesting();
        UI::UserNotificationCenter::resetForTesting();
        ReachabilityNetwork::resetSharedForTesting();
        resetLaunchValuesForTesting();
        resetLaunchScreenValuesForTesting();
        resetAdvertisingConfigForTesting();
        resetInterstitialPacingForTesting();
        Foundation::clearPlatformLog();
    }

    // Starts the app as the program does (a fresh delegate, the "Main" storyboard).
    void launch()
    {
        UI::Application::shared().resetForTesting();
        delegate = std::make_shared<AppDelegate>();
        UI::Application::shared().launch(delegate, "Main");
        driver = std::make_unique<UI::TestDriver>(delegate->window);
        ASSERT_EQ(Audio::OutputDevice::shared().kind(), "capture");
    }

    UI::Window& window() const { return *delegate->window; }

    // What the person sees: the top-most presented screen, else the navigation stack's top.
    std::shared_ptr<UI::ViewController> onScreen() const
    {
        auto screen = UI::topPresentedViewController(window());
        if (!screen) screen = UI::rootViewController(window());
        while (auto nav = std::dynamic_pointer_cast<UI::NavigationController>(screen)) screen = nav->topViewController();
        return screen;
    }
    bool moving() const
    {
        auto nav = std::dynamic_pointer_cast<UI::NavigationController>(UI::rootViewController(window()));
        return nav && nav->isTransitioning();
    }
    std::string screenName() const
    {
        auto screen = onScreen();
        return screen ? screenClassName(*screen) : "(none)";
    }

    // Lets time pass as a person waits: the clock moves in small steps while work on other threads
    // hands back, until `done` holds or `seconds` of app time passed.
    bool waitFor(const std::function<bool()>& done, double seconds = 10)
    {
        auto& loop = Foundation::MainLoop::instance();
        const auto wallStart = std::chrono::steady_clock::now();
        for (double waited = 0; !done(); waited += 0.02) {
            if (waited > seconds) return false;
            if (std::chrono::steady_clock::now() - wallStart > std::chrono::seconds(240)) return false;
            if (loop.runUntil(done, 0.03)) return true;
            TestSupport::advanceBy(0.02);
        }
        return true;
    }

    // Closes what stands between the person and the app as a person would: a full-screen ad by its
    // close button, the rating card by "Not Now". True when something was closed.
    bool closeWhatIsInTheWay()
    {
        for (const char* close : {"ad.close", "interstitial.close", "appOpen.close"}) {
            if (driver->isVisible(close) && driver->tap(close)) {
                adsClosed.push_back(screenName() + " after " + lastStep);
                TestSupport::advanceBy(0.8);
                return true;
            }
        }
        if (driver->isVisible("reviewNotNow") && driver->tap("reviewNotNow")) {
            TestSupport::advanceBy(0.6);
            return true;
        }
        return false;
    }

    // Waits until the screen of class T is on top and still (closing ads on the way).
    template <class T> std::shared_ptr<T> reach(const std::string& step, double seconds = 15)
    {
        lastStep = step;
        std::shared_ptr<T> found;
        const bool ok = waitFor(
            [this, &found] {
                closeWhatIsInTheWay();
                found = std::dynamic_pointer_cast<T>(onScreen());
                return found && !moving();
            },
            seconds);
        if (!ok) {
            ADD_FAILURE() << step << ": the screen on top is " << screenName();
            return nullptr;
        }
        TestSupport::advanceBy(0.4); // the screen settles (its appearance animations)
        closeWhatIsInTheWay();
        return std::dynamic_pointer_cast<T>(onScreen());
    }

    // Taps the view with accessibility identifier `id` as a person would: once it is shown and a
    // touch on it reaches it (a button still fading in or covered is waited for, briefly).
    void tap(const std::string& id, double settle = 0.6)
    {
        lastStep = id;
        ASSERT_TRUE(waitFor([this, &id] { return driver->isVisible(id) && driver->tap(id); }, 3.0))
            << id << " cannot be touched on " << screenName();
        TestSupport::advanceBy(settle);
    }

    // Taps the row or button that shows `text`.
    void tapText(const std::string& text, double settle = 0.6)
    {
        lastStep = text;
        auto labels = labelsWithText(window(), text);
        UI::View* target = nullptr;
        for (auto* label : labels) {
            if ((target = touchTarget(label))) break;
        }
        ASSERT_NE(target, nullptr) << "nothing showing \"" << text << "\" to touch on " << screenName();
        ASSERT_TRUE(driver->tap(*target)) << "\"" << text << "\" cannot be touched on " << screenName();
        TestSupport::advanceBy(settle);
    }

    bool showsText(const std::string& text) { return !labelsWithText(window(), text).empty(); }

    void screenshot(const std::string& name)
    {
        fs::create_directories(THRUMBELT_SCREENSHOT_DIR);
        auto image = window().renderImage(3);
        ASSERT_TRUE(image);
        EXPECT_TRUE(image->writePNG(std::string(THRUMBELT_SCREENSHOT_DIR) + "/e2e-" + name + ".png"));
    }

    std::vector<std::string> promptTitles()
    {
        std::lock_guard lock(promptMutex);
        return prompts;
    }
    // Prompts that came up while the rating card was on screen (a phone shows one at a time).
    std::vector<std::string> promptsShownOverTheCard()
    {
        std::lock_guard lock(promptMutex);
        return promptsOverTheCard;
    }

    static std::string outputFolder() { return documentsDirectory().appendingPathComponent(appFolderName).path(); }

    std::string root;
    std::string musicFolder;
    std::string capturePath;
    std::shared_ptr<AppDelegate> delegate;
    std::unique_ptr<UI::TestDriver> driver;
    std::mutex promptMutex;
    std::vector<std::string> prompts;
    std::vector<std::string> promptsOverTheCard;
    std::vector<std::string> adsClosed;
    std::string lastStep;
};

} // namespace EndToEnd
