// The item player on the virtual clock: media times, assets (duration, common metadata), the
// player's rate, periodic observers, seeks, the end of an item, its sound through the output
// device, and the player layer's video frames. Files are generated with ffmpeg.
#include "MediaFixture.h"
#include "TestSupport.h"

#include "Platform/Audio/AudioFile.h"
#include "Platform/Audio/OutputDevice.h"
#include "Platform/Audio/PCMBuffer.h"
#include "Platform/Foundation/MainLoop.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Media/MediaTime.h"
#include "Platform/Media/Player.h"
#include "Platform/Media/PlayerItem.h"
#include "Platform/Media/PlayerLayer.h"
#include "Platform/Media/URLAsset.h"
#include "Platform/UI/Image.h"

#include <QImage>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <filesystem>

using namespace Media;
using Foundation::URL;

namespace {

// All fixtures live in one folder under the shared temporary root.
std::string fixture(const std::string& name) { return TestSupport::temporaryRoot() + "/item-player/" + name; }
URL fileURL(const std::string& name) { return URL::fileURL(fixture(name)); }

class ItemPlayerTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Skips generation when tone3.wav is already there from an earlier run.
        if (std::filesystem::exists(fixture("tone3.wav"))) return;
        MediaFixture::writeTone(fixture("tone3.wav"), 3.0, {});
        MediaFixture::writeTone(fixture("tone1.wav"), 1.0, {});
        MediaFixture::writeCover(fixture("cover.jpg"), "red");
        // Title and artist tags with cover.jpg embedded; the metadata test reads these back as
        // three items.
        MediaFixture::writeTone(fixture("tagged.mp3"), 1.0, {"Harbour Lights", "Ana Moss", std::nullopt},
                                fixture("cover.jpg"));
        MediaFixture::writeClip(fixture("clip.mp4"), 2.0, 160, 120);
        MediaFixture::writeClip(fixture("clip-sound.mp4"), 2.0, 160, 120, true);
        MediaFixture::writeText(fixture("notes.txt"), "not a media file\n");
    }
    // The null output keeps the tests silent; TearDown sets it again after the test that switches
    // to capturing.
    void SetUp() override { Audio::OutputDevice::shared().setKindForTesting("null"); }
    void TearDown() override { Audio::OutputDevice::shared().setKindForTesting("null"); }
};

// Records the end notifications of every item.
struct EndRecorder {
    // Holds the item carried by each notification, or nullptr when there is none.
    std::vector<std::shared_ptr<PlayerItem>> items;
    // Raw sender pointers, compared with item.get() in the tests.
    std::vector<const void*> senders;
    Foundation::NotificationCenter::ObserverToken token;
    EndRecorder()
    {
        token = Foundation::NotificationCenter::defaultCenter().addObserver(
            kPlayerItemDidPlayToEndTimeNotification, nullptr, [this](const Foundation::Notification& n) {
                auto item = n.objectAs<std::shared_ptr<PlayerItem>>();
                items.push_back(item ? *item : nullptr);
                senders.push_back(n.sender);
            });
    }
    // Removes the observer so the callback, which captures this, is not called after the recorder
    // is gone.
    ~EndRecorder() { Foundation::NotificationCenter::defaultCenter().removeObserver(token); }
};

} // namespace

namespace Media {
// Lets gtest print a Time as value/timescale when a comparison fails.
void PrintTo(const Time& time, std::ostream* out) { *out << time.value << "/" << time.timescale; }
} // namespace Media

TEST(MediaTime, madeFromSecondsRoundsToTheNearestValue)
{
    struct Case {
        double seconds;
        std::int32_t timescale;
        std::int64_t value;
    };
    // Worked cases: 12.7 at timescale 1 gives 13 and 12.4 gives 12; 0.5 gives 1 and -0.5 gives -1,
    // so halves round away from zero; 1.26 at 10 is 12.6, giving 13; 0.04 at 10 is 0.4, giving 0.
    const Case cases[] = {
        {12.5, 1'000'000, 12'500'000}, {1.0, 10, 10}, {12.7, 1, 13}, {12.4, 1, 12}, {0.5, 1, 1},
        {-0.5, 1, -1},                 {0.04, 10, 0}, {1.26, 10, 13}, {0.0, 600, 0},
    };
    for (const auto& c : cases) {
        const Time t = Time::makeWithSeconds(c.seconds, c.timescale);
        EXPECT_TRUE(t.isValid()) << c.seconds;
        EXPECT_EQ(t.value, c.value) << c.seconds << " at " << c.timescale;
        EXPECT_EQ(t.timescale, c.timescale);
    }
    EXPECT_DOUBLE_EQ(Time(5, 10).seconds(), 0.5);
    // Equality holds across timescales when the seconds match: 1/2 equals 500/1000, while 1/2 and
    // 1/3 differ.
    EXPECT_EQ(Time(1, 2), Time(500, 1000));
    EXPECT_FALSE(Time(1, 2) == Time(1, 3));
    // NaN or infinite seconds, a zero timescale and invalid() all give an invalid time whose
    // seconds are NaN.
    for (const Time bad : {Time::makeWithSeconds(NAN, 600), Time::makeWithSeconds(INFINITY, 600),
                           Time::makeWithSeconds(1.0, 0), Time::invalid()}) {
        EXPECT_FALSE(bad.isValid());
        EXPECT_TRUE(std::isnan(bad.seconds()));
    }
    EXPECT_EQ(Time::invalid(), Time::invalid());
    // Two invalid times compare equal, but an invalid time is not zero.
    EXPECT_FALSE(Time::invalid() == Time::zero());
}

TEST_F(ItemPlayerTest, anAssetKnowsItsDurationAndCommonMetadata)
{
    auto tone = URLAsset::make(fileURL("tone3.wav"));
    EXPECT_EQ(tone->duration(), Time(3, 1));
    EXPECT_TRUE(tone->hasAudio());
    EXPECT_FALSE(tone->hasVideo());
    // The untagged tone has no common metadata.
    EXPECT_TRUE(tone->commonMetadata().empty());

    auto tagged = URLAsset::make(fileURL("tagged.mp3"));
    const auto metadata = tagged->commonMetadata();
    // Title, artist and artwork, in that order.
    ASSERT_EQ(metadata.size(), 3u);
    EXPECT_EQ(metadata[0].commonKey, kMetadataCommonKeyTitle);
    EXPECT_EQ(metadata[0].stringValue, "Harbour Lights");
    EXPECT_EQ(metadata[1].commonKey, kMetadataCommonKeyArtist);
    EXPECT_EQ(metadata[1].stringValue, "Ana Moss");
    EXPECT_EQ(metadata[2].commonKey, kMetadataCommonKeyArtwork);
    ASSERT_TRUE(metadata[2].dataValue.has_value());
    const auto& bytes = *metadata[2].dataValue;
    ASSERT_GT(bytes.size(), 2u);
    EXPECT_EQ(bytes[0], 0xFF); // a JPEG
    EXPECT_EQ(bytes[1], 0xD8);
    EXPECT_FALSE(UI::Image::fromData(std::vector<unsigned char>(bytes.begin(), bytes.end())) == nullptr);
    // A tolerance of 0.03 s, because the encoded mp3 need not last exactly one second.
    EXPECT_NEAR(tagged->duration().seconds(), 1.0, 0.03);

    auto clip = URLAsset::make(fileURL("clip.mp4"));
    EXPECT_TRUE(clip->hasVideo());
    EXPECT_FALSE(clip->hasAudio());
    EXPECT_NEAR(clip->duration().seconds(), 2.0, 0.001);
}

TEST_F(ItemPlayerTest, anUnknownLengthIsAnInvalidDurationWithNaNSeconds)
{
    // Text content and a missing file both give an invalid duration and no metadata.
    for (const char* name : {"notes.txt", "missing.m4a"}) {
        auto asset = URLAsset::make(fileURL(name));
        EXPECT_FALSE(asset->duration().isValid()) << name;
        EXPECT_TRUE(std::isnan(asset->duration().seconds())) << name;
        EXPECT_TRUE(asset->commonMetadata().empty()) << name;
    }
    // A remote URL has no known length either.
    auto web = URLAsset::make(*URL::parse("https://example.com/song.m4a"));
    EXPECT_TRUE(std::isnan(web->duration().seconds()));
}

TEST_F(ItemPlayerTest, aFifoUnderAMediaNameIsRefusedWithoutBlocking)
{
    // Nothing ever writes to this pipe: opening it for reading the usual way would wait for ever.
    const std::string path = fileURL("stream.mp4").path();
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    auto asset = URLAsset::make(fileURL("stream.mp4"));
    // Reaching these checks at all shows that the asset did not block on the pipe.
    EXPECT_FALSE(asset->duration().isValid());
    EXPECT_TRUE(asset->commonMetadata().empty());
}

TEST_F(ItemPlayerTest, periodicObserversTickAtMultiplesOfTheirIntervalWhilePlaying)
{
    auto player = Player::make(fileURL("tone3.wav"));
    std::vector<Time> half, whole;
    player->addPeriodicTimeObserver(Time(5, 10), [&](Time t) { half.push_back(t); });
    // One second at timescale 10, so ticks come as 10/10, 20/10 and so on.
    auto token = player->addPeriodicTimeObserver(Time::makeWithSeconds(1.0, 10), [&](Time t) { whole.push_back(t); });
    EXPECT_EQ(player->rate(), 0.0f);
    TestSupport::advanceBy(0.5);
    EXPECT_TRUE(half.empty()); // not before playing

    player->play();
    EXPECT_EQ(player->rate(), 1.0f);
    TestSupport::advanceBy(2.0);
    // Two seconds at rate 1 cross 0.5, 1.0, 1.5 and 2.0, each given at the interval's timescale
    // 10.
    EXPECT_EQ(half, (std::vector<Time>{Time(5, 10), Time(10, 10), Time(15, 10), Time(20, 10)}));
    ASSERT_EQ(whole.size(), 2u);
    EXPECT_EQ(whole[0].value, 10);
    EXPECT_EQ(whole[0].timescale, 10);
    EXPECT_DOUBLE_EQ(whole[1].seconds(), 2.0);
    EXPECT_DOUBLE_EQ(player->currentTime().seconds(), 2.0);

    player->pause();
    EXPECT_EQ(player->rate(), 0.0f);
    TestSupport::advanceBy(0.7);
    // While paused, neither the ticks nor the time move.
    EXPECT_EQ(half.size(), 4u);
    EXPECT_DOUBLE_EQ(player->currentTime().seconds(), 2.0);

    player->removeTimeObserver(token);
    player->play();
    TestSupport::advanceBy(0.5);
    // Resuming at 2.0 for 0.5 s gives one more tick, at 2.5; the removed observer gets none.
    EXPECT_EQ(half.back(), Time(25, 10));
    EXPECT_EQ(whole.size(), 2u); // removed
}

TEST_F(ItemPlayerTest, seekingWhilePausedLandsExactlyAndPlayingGoesOnFromThere)
{
    auto player = Player::make(fileURL("tone3.wav"));
    std::vector<double> ticks;
    player->addPeriodicTimeObserver(Time(1, 4), [&](Time t) { ticks.push_back(t.seconds()); });
    // With zero tolerance on both sides the seek lands exactly at 2.125 s, which equals 2125/1000.
    player->seek(Time::makeWithSeconds(2.125, 1'000'000), Time::zero(), Time::zero());
    EXPECT_EQ(player->rate(), 0.0f);
    EXPECT_EQ(player->currentTime(), Time(2125, 1000));
    TestSupport::advanceBy(0.5);
    EXPECT_EQ(player->currentTime(), Time(2125, 1000)); // paused: stays
    EXPECT_TRUE(ticks.empty());

    player->play();
    TestSupport::advanceBy(0.25);
    // 2.125 + 0.25 = 2.375; the only multiple of 0.25 crossed is 2.25.
    EXPECT_DOUBLE_EQ(player->currentTime().seconds(), 2.375);
    EXPECT_EQ(ticks, std::vector<double>{2.25});

    player->seek(Time(1, 1)); // while playing
    EXPECT_EQ(player->currentTime(), Time(1, 1));
    EXPECT_EQ(player->rate(), 1.0f);
    TestSupport::advanceBy(0.25);
    // After the seek to 1 s the next tick is at 1.25, a multiple of the interval counted from the
    // new time.
    EXPECT_EQ(ticks, (std::vector<double>{2.25, 1.25}));

    player->pause();
    player->seek(Time(-5, 1));
    // A seek before zero lands at zero, a seek past the end lands at the 3 s duration, and an
    // invalid time leaves the position where it is.
    EXPECT_EQ(player->currentTime(), Time::zero());
    player->seek(Time(60, 1));
    EXPECT_EQ(player->currentTime(), Time(3, 1)); // clamped to the end
    player->seek(Time::invalid());
    EXPECT_EQ(player->currentTime(), Time(3, 1));
}

TEST_F(ItemPlayerTest, theEndOfAnItemPausesAndPostsTheItem)
{
    EndRecorder ends;
    auto item = PlayerItem::make(fileURL("tone1.wav"));
    auto player = Player::make(item);
    EXPECT_EQ(player->currentItem(), item);
    player->play();
    TestSupport::advanceBy(0.9);
    EXPECT_EQ(player->rate(), 1.0f);
    EXPECT_TRUE(ends.items.empty());
    // 0.9 + 0.2 = 1.1 s passes the end of the one-second item.
    TestSupport::advanceBy(0.2);
    ASSERT_EQ(ends.items.size(), 1u);
    EXPECT_EQ(ends.items[0], item);
    EXPECT_EQ(ends.senders[0], item.get());
    EXPECT_EQ(player->rate(), 0.0f);
    // Playback stops exactly at the duration, 1/1.
    EXPECT_EQ(player->currentTime(), Time(1, 1));
    TestSupport::advanceBy(1.0);
    EXPECT_EQ(ends.items.size(), 1u);

    // Playing at the end reaches it again at once; from the start it plays through again.
    player->play();
    TestSupport::advanceBy(0.05);
    // Playing at the end posts the end again at once and pauses again.
    EXPECT_EQ(ends.items.size(), 2u);
    EXPECT_EQ(player->rate(), 0.0f);
    player->seek(Time::zero());
    player->play();
    TestSupport::advanceBy(0.5);
    EXPECT_EQ(player->rate(), 1.0f);
    EXPECT_EQ(ends.items.size(), 2u);
}

TEST_F(ItemPlayerTest, replacingTheItemStartsItFromZeroAtTheSameRate)
{
    EndRecorder ends;
    auto player = Player::make(fileURL("tone3.wav"));
    player->play();
    TestSupport::advanceBy(0.5);
    auto next = PlayerItem::make(fileURL("tone1.wav"));
    // The new item starts at zero at the same rate, and 1.1 s more covers its one second.
    player->replaceCurrentItem(next);
    EXPECT_EQ(player->currentItem(), next);
    EXPECT_EQ(player->currentTime(), Time::zero());
    EXPECT_EQ(player->rate(), 1.0f);
    TestSupport::advanceBy(1.1);
    ASSERT_EQ(ends.items.size(), 1u);
    EXPECT_EQ(ends.items[0], next);

    // An observer that moves the player to another item near the end: that item plays from its start.
    player->replaceCurrentItem(PlayerItem::make(fileURL("tone3.wav")));
    auto last = PlayerItem::make(fileURL("tone1.wav"));
    // At 2.9 s into the three-second item the observer swaps in last, so about 0.1 s of the
    // advance is spent on last and no end is posted for the longer item.
    player->addPeriodicTimeObserver(Time(29, 10), [&](Time) { player->replaceCurrentItem(last); });
    player->play();
    TestSupport::advanceBy(3.0);
    EXPECT_EQ(player->currentItem(), last);
    EXPECT_EQ(player->rate(), 1.0f);
    EXPECT_EQ(ends.items.size(), 1u);
    EXPECT_NEAR(player->currentTime().seconds(), 0.1, 0.011);

    // With no item the rate drops to zero, play does nothing and the time reads zero.
    player->replaceCurrentItem(nullptr);
    EXPECT_EQ(player->rate(), 0.0f);
    player->play(); // nothing to play
    EXPECT_EQ(player->rate(), 0.0f);
    EXPECT_EQ(player->currentTime(), Time::zero());
}

TEST_F(ItemPlayerTest, itSoundsThroughTheOutputAndDestroyingItStopsTheSoundAndItsObservers)
{
    auto& output = Audio::OutputDevice::shared();
    const std::string path = fixture("captured.wav");
    // Captures the output to a file so the sound can be read back.
    output.setKindForTesting("capture:" + path);
    int ticks = 0;
    auto player = Player::make(fileURL("tone3.wav"));
    player->addPeriodicTimeObserver(Time(1, 10), [&](Time) { ++ticks; });
    player->play();
    TestSupport::advanceBy(0.5);
    // Half a second with a 0.1 s interval gives five ticks.
    EXPECT_EQ(ticks, 5);
    player.reset();
    TestSupport::advanceBy(0.5);
    EXPECT_EQ(ticks, 5);
    // Destroying the player leaves nothing queued on the main loop, so no later pulls or ticks can
    // arrive.
    EXPECT_EQ(Foundation::MainLoop::instance().pendingCount(), 0u); // no pulls, no ticks
    output.flushCapture();

    Audio::AudioFile captured(URL::fileURL(path));
    // 22050 frames for half a second means 44100 frames a second.
    EXPECT_EQ(captured.length(), 22050); // half a second, then nothing more
    Audio::PCMBuffer buffer(captured.processingFormat(), 22050);
    captured.read(buffer);
    float peak = 0;
    // Takes the loudest absolute sample of the first channel.
    for (Audio::FrameCount n = 0; n < buffer.frameLength(); ++n) peak = std::max(peak, std::fabs(buffer.channelData(0)[n]));
    EXPECT_GT(peak, 0.1f); // the tone
}

TEST_F(ItemPlayerTest, aPlayerLayerShowsTheVideoFrameAtThePlayersTime)
{
    EndRecorder ends;
    for (const char* name : {"clip.mp4", "clip-sound.mp4"}) {
        SCOPED_TRACE(name);
        auto player = Player::make(fileURL(name));
        auto layer = PlayerLayer::make(player);
        // A new layer defaults to aspect-fit.
        EXPECT_EQ(layer->videoGravity(), VideoGravity::ResizeAspect);
        EXPECT_EQ(layer->contentsGravity(), UI::ContentMode::ScaleAspectFit);
        ASSERT_TRUE(layer->isReadyForDisplay()); // the first frame, before playing
        const QImage first = layer->contents()->qimage();
        EXPECT_EQ(first.width(), 160);
        EXPECT_EQ(first.height(), 120);

        player->play();
        TestSupport::advanceBy(0.5);
        const QImage later = layer->contents()->qimage();
        // Half a second in, the shown frame has changed.
        EXPECT_NE(later, first);

        // A seek while paused shows the frame there; back at zero it is the first frame again.
        player->pause();
        player->seek(Time::zero());
        // A seek while paused updates the contents at once; the frame at 1/2 is the one shown
        // after the half second of playing above.
        EXPECT_EQ(layer->contents()->qimage(), first);
        player->seek(Time(1, 2));
        EXPECT_EQ(layer->contents()->qimage(), later);

        player->play();
        // From 0.5 s, another 1.6 s passes the 2 s end, so the player stops at the item's
        // duration.
        TestSupport::advanceBy(1.6);
        EXPECT_EQ(player->rate(), 0.0f);
        EXPECT_EQ(player->currentTime(), player->currentItem()->duration());

        layer->setPlayer(nullptr);
        // Without a player the layer has no frame to show.
        EXPECT_FALSE(layer->isReadyForDisplay());
    }
    // Each of the two clips posts one end.
    EXPECT_EQ(ends.items.size(), 2u);
}

TEST(PlayerLayer, videoGravityMapsToContentModes)
{
    const std::pair<VideoGravity, UI::ContentMode> cases[] = {
        {VideoGravity::ResizeAspect, UI::ContentMode::ScaleAspectFit},
        {VideoGravity::ResizeAspectFill, UI::ContentMode::ScaleAspectFill},
        {VideoGravity::Resize, UI::ContentMode::ScaleToFill},
    };
    // A layer made without a player; each gravity it is given sets its contents gravity to the
    // matching mode.
    auto layer = PlayerLayer::make();
    for (const auto& [gravity, mode] : cases) {
        EXPECT_EQ(contentModeForVideoGravity(gravity), mode);
        layer->setVideoGravity(gravity);
        EXPECT_EQ(layer->videoGravity(), gravity);
        EXPECT_EQ(layer->contentsGravity(), mode);
    }
}
