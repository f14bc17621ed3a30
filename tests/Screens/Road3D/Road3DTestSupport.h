#pragma once
// Shared by the tests of the 3D-audio screens: a phone window whose navigation stack starts at the
// home screen, the "Main" storyboard, silent output, a generated music library of tone files, and
// helpers to read the source position the screens send.
#include "TestAudio.h"
#include "TestSupport.h"
#include "ToneFile.h"

#include "AppShell/Home/HomeVC.h"
#include "AppShell/MainStoryboard.h"
#include "AudioEngine/CustomAudioNode.h"
#include "AudioEngine/PlayerNotifications.h"
#include "AudioEngine/RSAudioPlayer.h"
#include "AudioEngine/RSQueuedAudioPlayerManager.h"

#include "Platform/Audio/AudioFile.h"
#include "Platform/Audio/AudioSession.h"
#include "Platform/Audio/Engine.h"
#include "Platform/Audio/OutputDevice.h"
#include "Platform/Foundation/MainLoop.h"
#include "Platform/Foundation/URL.h"
#include "Platform/Media/Authorization.h"
#include "Platform/Media/MediaItem.h"
#include "Platform/Media/MusicLibrary.h"
#include "Platform/Media/PersistentID.h"
#include "Platform/UI/DesktopServices.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/Storyboard.h"
#include "Platform/UI/TestDriver.h"
#include "Platform/UI/Window.h"
#include "Screens/MusicList/MusicPlayerRoutines.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

namespace Road3DTest {

// A tone written once per test program (16-bit WAV, amplitude 0.5, every channel alike).
inline Foundation::URL toneFile(const std::string& name, double seconds, double sampleRate = 8000, int channels = 1,
                                double frequency = 440.0)
{
    return TestSupport::toneFile("road3d-tones", name, sampleRate, seconds, channels, frequency);
}

// A library song for `url` (or one whose file is gone when `url` is none).
inline Media::MediaItemPtr librarySong(const std::string& title, const std::string& artist,
                                       std::optional<Foundation::URL> url, double duration)
{
    Media::MediaItem::Properties p{
        {Media::MediaItemProperty::title, title},
        {Media::MediaItemProperty::artist, artist},
        {Media::MediaItemProperty::playbackDuration, duration},
        {Media::MediaItemProperty::persistentID, Media::persistentIDForRelativePath(title)},
    };
    if (url) p[Media::MediaItemProperty::assetURL] = *url;
    return std::make_shared<const Media::MediaItem>(std::move(p));
}

class ScreenTest : public testing::Test {
protected:
    void SetUp() override
    {
        TestSupport::resetTestAudio();
        UI::DesktopServices::setRecorder([](const std::string&) { return true; });
        defineMainStoryboard();
        Media::LibraryAuthorization::setStatusForTesting(Media::AuthorizationStatus::Authorized);
        window = std::make_shared<UI::Window>(UI::Rect(0, 0, 390, 844));
        storyboard = UI::Storyboard::named("Main");
        home = storyboard->instantiate<HomeVC>("HomeVC");
        nav = UI::NavigationController::make(home);
        UI::setRootViewController(*window, nav);
        driver = std::make_unique<UI::TestDriver>(window);
        driver->advance(0.1);
    }

    void TearDown() override
    {
        driver.reset();
        UI::setRootViewController(*window, nullptr);
        nav.reset();
        home.reset();
        window.reset();
        if (auto* node = sharedNode(); node && node->audioPlayerNode) node->audioPlayerNode->stop();
        RSQueuedAudioPlayerManager::resetSharedForTesting();
        Foundation::MainLoop::instance().runUntilIdle();
        TestSupport::resetTestAudio();
        UI::DesktopServices::setRecorder({});
    }


    // The shared player's node (the 3D speaker screen's).
    static CustomAudioNode* sharedNode()
    {
        const auto& player = RSAudioPlayer::shared();
        return player && player->audioEngineManager ? player->audioEngineManager->audioPlayerNode.get() : nullptr;
    }

    void push(const std::shared_ptr<UI::ViewController>& vc)
    {
        nav->pushViewController(vc, false);
        driver->advance(0.1);
        window->layoutIfNeeded();
    }

    // A tap on a speaker direction button and the source position the node then holds.
    struct DirectionStep {
        const char* button;
        Audio::Point3D sent;
    };
    struct DirectionCase {
        const char* name;
        std::vector<DirectionStep> steps;
    };
    // Runs each case on a fresh screen that `openWithPanel` pushes with its speaker panel showing:
    // every step taps its button and checks what `position` reads; the screen is popped after.
    void runDirectionCases(const std::vector<DirectionCase>& cases, const std::function<void()>& openWithPanel,
                           const std::function<Audio::Point3D()>& position)
    {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            openWithPanel();
            for (const auto& step : c.steps) {
                SCOPED_TRACE(step.button);
                ASSERT_TRUE(driver->tap(step.button));
                EXPECT_EQ(position(), step.sent);
            }
            nav->popToRootViewController(false);
            driver->advance(0.1);
        }
    }

    static std::string screenshotPath(const std::string& name)
    {
        std::filesystem::create_directories(THRUMBELT_SCREENSHOT_DIR);
        return std::string(THRUMBELT_SCREENSHOT_DIR) + "/" + name + ".png";
    }

    std::shared_ptr<UI::Window> window;
    std::shared_ptr<UI::Storyboard> storyboard;
    std::shared_ptr<HomeVC> home;
    std::shared_ptr<UI::NavigationController> nav;
    std::unique_ptr<UI::TestDriver> driver;
    TestSupport::LogCapture log;
};

inline Audio::Point3D xyz(double x, double y, double z) { return Audio::Point3D{float(x), float(y), float(z)}; }

// How many registrations the default notification centre holds for `observer` under each of the
// play queue's three notifications (current song, progress, play state).
inline std::vector<std::size_t> playerRegistrations(const MusicPlayerObserver* observer)
{
    const auto& center = Foundation::NotificationCenter::defaultCenter();
    std::vector<std::size_t> counts;
    for (const auto* name : {&PlayerNotification::didReceiveCurrentSongToBePlayed,
                             &PlayerNotification::progressOfCurrentPlayingSong, &PlayerNotification::isMusicToBePlayed})
        counts.push_back(center.registrationCountForTesting(observer, *name));
    return counts;
}

} // namespace Road3DTest
