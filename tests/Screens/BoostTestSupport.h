#pragma once
// Shared by the boost-road tests: generated tone files, decoding and level measures, a clean audio
// set-up per test (silent output, working engines), a library of generated songs, the output
// folder emptied, and a stand-in saved-file player scene.
#include "Files.h"
#include "TestSupport.h"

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
#include "Platform/UI/Storyboard.h"
#include "Platform/UI/ViewController.h"
#include "Screens/Export/OutputFolder.h"
#include "Screens/Export/SavedFileReceiver.h"
#include "Screens/MusicBoost/MusicBoostVC.h"
#include "Toolkit/VolumeSlider.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

namespace BoostTest {

namespace fs = std::filesystem;

// A sine of `amplitude` (the same on every channel), written once per test program as 32-bit
// float WAV under the temporary data root.
inline Foundation::URL toneFile(const std::string& name, double sampleRate, double seconds, int channels,
                                double amplitude = 0.4, double frequency = 441.0)
{
    const fs::path folder = fs::path(TestSupport::temporaryRoot()) / "boost-tones";
    fs::create_directories(folder);
    const std::string path = (folder / name).string();
    const Foundation::URL url = Foundation::URL::fileURL(path);
    if (fs::exists(path)) return url;
    Audio::AudioSettings settings;
    settings.sampleRate = sampleRate;
    settings.channelCount = channels;
    settings.sampleFormat = Audio::SampleFormat::Float32;
    auto file = Audio::AudioFile::createForWriting(url, settings);
    const auto total = static_cast<Audio::FrameCount>(std::llround(sampleRate * seconds));
    constexpr Audio::FrameCount chunk = 8192;
    Audio::PCMBuffer buffer(Audio::AudioFormat(sampleRate, channels), chunk);
    for (Audio::FrameCount start = 0; start < total; start += chunk) {
        const Audio::FrameCount frames = std::min(chunk, total - start);
        for (Audio::FrameCount i = 0; i < frames; ++i) {
            const double t = static_cast<double>(start + i) / sampleRate;
            const auto s = static_cast<float>(amplitude * std::sin(2.0 * std::numbers::pi * frequency * t));
            for (int c = 0; c < channels; ++c) buffer.channelData(c)[i] = s;
        }
        buffer.setFrameLength(frames);
        file->write(buffer);
    }
    file->close();
    return url;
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
        resetAudio();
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
        resetAudio();
        Media::MusicLibrary::shared().setItemsForTesting({});
        Media::LibraryAuthorization::setStatusForTesting(Media::AuthorizationStatus::NotDetermined);
        Services::ServicesSettings::clearOverrides();
        bannerMusicBoostAdUnitID.clear();
        interstitialMusicControlAdUnitID.clear();
        Foundation::MainLoop::instance().runUntilIdle();
    }
    static void resetAudio()
    {
        Audio::AudioSession::sharedInstance().waitForDeliveriesForTesting();
        Audio::AudioSession::sharedInstance().resetForTesting();
        Audio::Engine::setStartFailureForTesting(std::nullopt);
        Audio::OutputDevice::shared().setKindForTesting("null");
    }
    static std::vector<std::string> temporaryFiles() { return filesIn(Foundation::AppDirectories::tmp()); }

    TestSupport::LogCapture log;
};

} // namespace BoostTest
