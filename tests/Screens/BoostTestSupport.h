#pragma once
// Shared by the boost-road tests: generated tone files, decoding and level measures, a clean audio
// set-up per test (silent output, working engines), a library of generated songs, the output
// folder emptied, a stand-in saved-file player scene, and the fixture of the two boost screens.
#include "Files.h"
#include "TestAudio.h"
#include "TestSupport.h"
#include "ToneFile.h"

#include "AppShell/Home/HomeVC.h"
#include "AppShell/AdvertisingConfig.h"
#include "AppShell/MainStoryboard.h"
#include "Platform/Audio/AudioFile.h"
#include "Platform/Audio/AudioSession.h"
#include "Platform/Audio/Engine.h"
#include "Platform/Audio/OutputDevice.h"
#include "Platform/Foundation/AppDirectories.h"
#include "Platform/Foundation/MainLoop.h"
#include "Platform/Media/Authorization.h"
#include "Platform/Media/MediaItem.h"
#include "Platform/Media/MusicLibrary.h"
#include "Platform/Services/ServicesSettings.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/Storyboard.h"
#include "Platform/UI/TestDriver.h"
#include "Platform/UI/ViewController.h"
#include "Platform/UI/Window.h"
#include "Screens/Export/OutputFolder.h"
#include "Screens/Export/SavedFileReceiver.h"
#include "Screens/MusicBoost/MusicBoostVC.h"
#include "Toolkit/VolumeSlider.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace BoostTest {

namespace fs = std::filesystem;

// A sine of `amplitude` (the same on every channel), written once per test program as 32-bit
// float WAV under the temporary data root.
inline Foundation::URL toneFile(const std::string& name, double sampleRate, double seconds, int channels,
                                double amplitude = 0.4, double frequency = 441.0)
{
    return TestSupport::toneFile("boost-tones", name, sampleRate, seconds, channels, frequency, amplitude,
                                 Audio::SampleFormat::Float32);
}

struct Decoded {
    double sampleRate = 0;
    int channels = 0;
    std::vector<std::vector<float>> samples;
    Audio::FrameCount frames() const { return samples.empty() ? 0 : static_cast<Audio::FrameCount>(samples[0].size()); }
};

inline Decoded decode(const std::string& path)
{
    auto file = Audio::AudioFile::openForReading(Foundation::URL::fileURL(path));
    Decoded d;
    d.sampleRate = file->processingFormat().sampleRate();
    d.channels = file->processingFormat().channelCount();
    d.samples.resize(static_cast<std::size_t>(d.channels));
    Audio::PCMBuffer buffer(file->processingFormat(), 16384);
    for (;;) {
        file->read(buffer);
        if (buffer.frameLength() == 0) break;
        for (int c = 0; c < d.channels; ++c)
            d.samples[static_cast<std::size_t>(c)].insert(d.samples[static_cast<std::size_t>(c)].end(),
                                                           buffer.channelData(c),
                                                           buffer.channelData(c) + buffer.frameLength());
    }
    return d;
}

// Root mean square of channel 0, leaving out the first and last tenth (encoder edges).
inline double rms(const Decoded& d)
{
    const auto& s = d.samples.at(0);
    const std::size_t from = s.size() / 10, to = s.size() - s.size() / 10;
    double sum = 0;
    for (std::size_t i = from; i < to; ++i) sum += double(s[i]) * s[i];
    return std::sqrt(sum / double(to - from));
}

// The lowest sample, leaving out the first and last tenth (the encoder's onset ringing).
inline float minimum(const Decoded& d)
{
    float m = 0;
    for (const auto& ch : d.samples)
        for (std::size_t i = ch.size() / 10; i < ch.size() - ch.size() / 10; ++i) m = std::min(m, ch[i]);
    return m;
}

inline std::string outputFolder() { return documentsDirectory().appendingPathComponent(appFolderName).path(); }

inline std::vector<std::string> filesIn(const std::string& folder)
{
    std::vector<std::string> names;
    if (!fs::exists(folder)) return names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The saved-file player's stand-in: remembers the file it was given.
class StubPlayerVC : public UI::ViewController, public SavedFileReceiver {
public:
    std::optional<Foundation::URL> songUrl;
    void receiveSavedFile(const Foundation::URL& url) override { songUrl = url; }
};

// "Main" with the app's scenes and a stand-in "PlayerVC"; without `withPlayer`, only the home and
// boost scenes (no "PlayerVC" at all).
inline void defineMain(bool withPlayer)
{
    UI::Storyboard::remove("Main");
    if (withPlayer) {
        defineMainStoryboard();
        UI::Storyboard::define("Main").scene("PlayerVC", [](UI::Storyboard&) { return std::make_shared<StubPlayerVC>(); });
    } else {
        UI::Storyboard::define("Main")
            .scene("HomeVC", [](UI::Storyboard&) { return std::make_shared<HomeVC>(); })
            .scene("MusicBoostVC", [](UI::Storyboard&) { return std::make_shared<MusicBoostVC>(); });
    }
}

inline Media::MediaItemPtr song(const std::string& title, Media::PersistentID id, const Foundation::URL& url,
                                const std::string& artist = "Generated")
{
    namespace P = Media::MediaItemProperty;
    return std::make_shared<const Media::MediaItem>(Media::MediaItem::Properties{
        {P::title, title}, {P::artist, artist}, {P::albumTitle, std::string("Test tones")}, {P::persistentID, id},
        {P::assetURL, url}});
}

class BoostFixture : public testing::Test {
protected:
    void SetUp() override
    {
        TestSupport::resetTestAudio();
        std::error_code ignored;
        fs::remove_all(outputFolder(), ignored);
        for (const auto& name : filesIn(Foundation::AppDirectories::tmp()))
            fs::remove_all(fs::path(Foundation::AppDirectories::tmp()) / name, ignored);
        savedSliderHeight = savedSliderProgress = savedLastDragValue = 0;
        Media::LibraryAuthorization::setStatusForTesting(Media::AuthorizationStatus::Authorized);
        defineMain(true);
        // No ads unless a test asks for them (empty unit ids load nothing).
        bannerMusicBoostAdUnitID.clear();
        interstitialMusicControlAdUnitID.clear();
    }
    // House ads that fill at once, on a network that is up.
    static void serveAds()
    {
        Services::ServicesSettings::setOverride("network", "online");
        Services::ServicesSettings::setOverride("ads", "fill");
        Services::ServicesSettings::setOverride("ads-latency", "0.1");
        bannerMusicBoostAdUnitID = "house-banner-boost";
        interstitialMusicControlAdUnitID = "house-interstitial-boost";
    }
    void TearDown() override
    {
        TestSupport::resetTestAudio();
        Media::MusicLibrary::shared().setItemsForTesting({});
        Media::LibraryAuthorization::setStatusForTesting(Media::AuthorizationStatus::NotDetermined);
        Services::ServicesSettings::clearOverrides();
        bannerMusicBoostAdUnitID.clear();
        interstitialMusicControlAdUnitID.clear();
        Foundation::MainLoop::instance().runUntilIdle();
    }
    static std::vector<std::string> temporaryFiles() { return filesIn(Foundation::AppDirectories::tmp()); }

    TestSupport::LogCapture log;
};

// A boost screen of "Main" pushed over home in a phone-sized window, driven by `driver`.
template <class Screen> class BoostScreenFixture : public BoostFixture {
protected:
    // Makes the screen, lets `configure` set it up before its view loads, and shows it.
    void push(const std::function<void(Screen&)>& configure = {})
    {
        screen = UI::Storyboard::named("Main")->instantiate<Screen>(Screen::kSceneIdentifier);
        ASSERT_NE(screen, nullptr);
        if (configure) configure(*screen);
        nav = UI::NavigationController::make(std::make_shared<HomeVC>());
        nav->pushViewController(screen, false);
        UI::setRootViewController(*window, nav);
        driver.advance(0.2);
    }
    void TearDown() override
    {
        // Let what is still moving finish and close what is presented, so nothing is left holding
        // the screens once the window lets go of them.
        driver.advance(1.0);
        if (nav && nav->presentedViewController()) {
            nav->dismiss(false);
            driver.advance(0.5);
        }
        screen.reset();
        nav.reset();
        UI::setRootViewController(*window, nullptr);
        Foundation::MainLoop::instance().runUntilIdle();
        BoostFixture::TearDown();
    }
    // Waits (without moving the clock) until the screen's export handed its result back, then
    // lets `settle` seconds pass.
    testing::AssertionResult finishExport(double settle)
    {
        if (!Foundation::MainLoop::instance().runUntil([this] { return !screen->isExporting(); }))
            return testing::AssertionFailure() << "the export did not finish";
        driver.advance(settle);
        return testing::AssertionSuccess();
    }
    // The screen's player plays (or not) and its play button shows it.
    void expectPlaying(bool playing, const UI::Button& playButton) const
    {
        EXPECT_EQ(screen->playerNode->isPlaying(), playing);
        EXPECT_EQ(playButton.isSelected(), playing);
    }
    // Back (the button `backButton`) pops the screen and ends its timer and engine.
    void expectBackStopsPlayback(const std::string& backButton)
    {
        auto timer = screen->timer;
        auto engine = screen->engine;
        ASSERT_TRUE(timer && timer->isValid());
        ASSERT_TRUE(driver.tap(backButton));
        driver.advance(1.0);
        EXPECT_FALSE(timer->isValid());
        EXPECT_FALSE(engine->isRunning());
        EXPECT_NE(nav->topViewController(), screen);
    }
    // Letting go of the screen (popped, nothing else holding it) ends its timer and engine.
    void expectReleaseStopsPlayback()
    {
        auto timer = screen->timer;
        auto engine = screen->engine;
        ASSERT_TRUE(timer);
        nav->popViewController(false);
        screen.reset();
        driver.advance(0.5);
        EXPECT_FALSE(timer->isValid());
        EXPECT_FALSE(engine->isRunning());
    }
    // Writes the window as `name` into the program's screenshot folder, at `scale`.
    void screenshot(UI::TestDriver& by, const std::string& name, int scale)
    {
#ifdef THRUMBELT_SCREENSHOT_DIR
        fs::create_directories(THRUMBELT_SCREENSHOT_DIR);
        EXPECT_TRUE(by.saveScreenshot(std::string(THRUMBELT_SCREENSHOT_DIR) + "/" + name, scale));
#else
        (void)by, (void)name, (void)scale;
#endif
    }
    void screenshot(const std::string& name, int scale) { screenshot(driver, name, scale); }

    std::shared_ptr<UI::Window> window = std::make_shared<UI::Window>(UI::Rect(0, 0, 390, 844));
    UI::TestDriver driver{window};
    std::shared_ptr<UI::NavigationController> nav;
    std::shared_ptr<Screen> screen;
};

} // namespace BoostTest
