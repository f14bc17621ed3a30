// What the 3D-audio list's speaker buttons do to the sound: a library song played from the list
// through the capture output, with the channel balance measured after each press.
#include "Screens/MusicList/MusicListVC.h"

#include "Road3DTestSupport.h"

#include "Platform/Audio/PCMBuffer.h"

#include <gtest/gtest.h>

#include <cmath>

using Road3DTest::librarySong;
using Road3DTest::toneFile;

namespace {

struct Levels {
    double left = 0;
    double right = 0;
};

class MusicListSoundTest : public Road3DTest::ScreenTest {};

TEST_F(MusicListSoundTest, TheBalanceFollowsTheSpeakerButtonsAndAllOffIsNearlySilent)
{
    Media::MusicLibrary::shared().setItemsForTesting(
        {librarySong("Wide", "Stage", toneFile("wide.wav", 6, 44100, 2, 660), 6)});
    const std::string path = TestSupport::temporaryRoot() + "/music-list-sound.wav";
    Audio::OutputDevice::shared().setKindForTesting("capture:" + path);
    auto capturedFrames = [&path] {
        Audio::OutputDevice::shared().flushCapture();
        return double(Audio::AudioFile::openForReading(Foundation::URL::fileURL(path))->length());
    };

    auto vc = storyboard->instantiate<MusicListVC>("MusicListVC");
    push(vc);
    auto cell = vc->tableViewSongsList->cellForRowAt(UI::IndexPath(0, 0));
    ASSERT_TRUE(cell);
    ASSERT_TRUE(driver->tap(*cell));
    ASSERT_TRUE(driver->tap(*vc->buttonOpenBoomArea));
    driver->advance(0.8);

    // Each press, then the x the screen sent (or none when every speaker is off), then a window.
    struct Press {
        std::vector<const char*> buttons;
        std::optional<int> x; // none: the source is far away
        double from = 0, to = 0; // frames of the capture
    };
    std::vector<Press> presses{
        {{"leftBtn"}, 5},
        {{"rightBtn", "leftBtn"}, -5},
        {{"leftBtn"}, -5}, // left off again: its partner is off, so it sends its own value
        {{"topRightBtn", "bottomRight", "bottomLeft", "topLeftBtn", "backSliide"}, std::nullopt},
    };
    for (auto& press : presses) {
        for (const char* b : press.buttons) ASSERT_TRUE(driver->tap(b)) << b;
        const auto p =
            RSQueuedAudioPlayerManager::shared()->rsAudioPlayer->audioEngineManager->audioPlayerNode->audioPlayerNode->position();
        if (press.x) {
            EXPECT_EQ(p.x, float(*press.x));
        } else {
            EXPECT_EQ(p, (Audio::Point3D{-500, -500, -500}));
        }
        // The window: what the output wrote from 0.1 s after the press to 0.5 s after it.
        driver->advance(0.1, 0.01);
        press.from = capturedFrames();
        driver->advance(0.4, 0.01);
        press.to = capturedFrames();
    }
    Audio::OutputDevice::shared().setKindForTesting("null"); // closes the capture file

    auto file = Audio::AudioFile::openForReading(Foundation::URL::fileURL(path));
    Audio::PCMBuffer buffer(file->processingFormat(), file->length());
    file->read(buffer);
    ASSERT_EQ(buffer.channelCount(), 2);
    auto levels = [&](double from, double to) {
        Levels l;
        const auto a = static_cast<Audio::FrameCount>(from);
        const auto b = std::min<Audio::FrameCount>(static_cast<Audio::FrameCount>(to), buffer.frameLength());
        for (Audio::FrameCount i = a; i < b; ++i) {
            l.left += double(buffer.channelData(0)[i]) * buffer.channelData(0)[i];
            l.right += double(buffer.channelData(1)[i]) * buffer.channelData(1)[i];
        }
        const double n = double(std::max<Audio::FrameCount>(1, b - a));
        l.left = std::sqrt(l.left / n);
        l.right = std::sqrt(l.right / n);
        return l;
    };
    double loudest = 0;
    for (const auto& press : presses) {
        SCOPED_TRACE(press.buttons.front());
        const Levels l = levels(press.from, press.to);
        if (!press.x) {
            EXPECT_LT(l.left, loudest / 100) << l.left;
            EXPECT_LT(l.right, loudest / 100) << l.right;
        } else if (*press.x > 0) {
            EXPECT_GT(l.right, 0.01);
            EXPECT_GT(l.right, 1.5 * l.left) << l.left << " / " << l.right;
        } else {
            EXPECT_GT(l.left, 0.01);
            EXPECT_GT(l.left, 1.5 * l.right) << l.left << " / " << l.right;
        }
        loudest = std::max({loudest, l.left, l.right});
    }
}

} // namespace
