/*
 * Tests the process-wide now-playing center. It stores an optional dictionary of std::any values,
 * reads numbers out of such a dictionary as doubles, holds artwork whose image comes from a
 * handler, and calls change listeners whenever the dictionary is set. Because the center is shared
 * by the whole process, the fixture resets it before and after each test.
 */
#include "Platform/Media/NowPlayingInfoCenter.h"

#include <gtest/gtest.h>

#include <QColor>

#include <cstdint>
#include <string>
#include <thread>

using Media::NowPlayingArtwork;
using Media::NowPlayingInfo;
using Media::NowPlayingInfoCenter;
namespace Key = Media::NowPlayingProperty;

namespace {

class NowPlayingInfoCenterTest : public testing::Test {
protected:
    void SetUp() override { center.resetForTesting(); }
    void TearDown() override { center.resetForTesting(); }

    NowPlayingInfoCenter& center = NowPlayingInfoCenter::defaultCenter();
};

TEST_F(NowPlayingInfoCenterTest, StoresAndReturnsTheDictionaryOrNone)
{
    // After a reset there is no dictionary at all, which is different from an empty one.
    EXPECT_FALSE(center.nowPlayingInfo());

    // Kept as a shared pointer so the check below can show that the same object comes back.
    auto artwork = std::make_shared<const NowPlayingArtwork>(QSize(150, 150), [](QSize size) {
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::red);
        return image;
    });
    center.setNowPlayingInfo(NowPlayingInfo{
        {Key::title, std::string("Song")},
        {Key::artwork, artwork},
        {Key::elapsedPlaybackTime, 12.5},
        {Key::playbackDuration, 180.0},
        {Key::playbackRate, 1.0},
    });

    auto info = center.nowPlayingInfo();
    ASSERT_TRUE(info);
    EXPECT_EQ(std::any_cast<std::string>(info->at(Key::title)), "Song");
    // Compared by pointer: the stored value is this very artwork object.
    EXPECT_EQ(std::any_cast<std::shared_ptr<const NowPlayingArtwork>>(info->at(Key::artwork)), artwork);
    EXPECT_EQ(NowPlayingInfoCenter::number(*info, Key::elapsedPlaybackTime), 12.5);
    EXPECT_EQ(NowPlayingInfoCenter::number(*info, Key::playbackDuration), 180.0);
    EXPECT_EQ(NowPlayingInfoCenter::number(*info, Key::playbackRate), 1.0);

    // An empty dictionary is still a dictionary: the center reports one that is present but empty.
    center.setNowPlayingInfo(NowPlayingInfo{});
    ASSERT_TRUE(center.nowPlayingInfo());
    EXPECT_TRUE(center.nowPlayingInfo()->empty());

    // Passing nullopt clears the dictionary back to none.
    center.setNowPlayingInfo(std::nullopt);
    EXPECT_FALSE(center.nowPlayingInfo());
}

TEST_F(NowPlayingInfoCenterTest, ArtworkAnswersForAnySizeThroughItsHandler)
{
    QSize asked;
    // The handler notes the size it was asked for and returns a 40x30 image whatever that size is.
    NowPlayingArtwork artwork(QSize(150, 150), [&](QSize size) {
        asked = size;
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(Qt::blue);
        return image;
    });
    EXPECT_EQ(artwork.bounds(), QSize(150, 150));
    const QImage image = artwork.image(QSize(512, 512));
    // The requested 512x512 is handed to the handler even though the declared bounds are 150x150,
    // and the handler's image is returned without being scaled.
    EXPECT_EQ(asked, QSize(512, 512));
    EXPECT_EQ(image.size(), QSize(40, 30));
    EXPECT_EQ(image.pixelColor(0, 0), QColor(Qt::blue));

    // With no handler, an image request gives a null image.
    EXPECT_TRUE(NowPlayingArtwork(QSize(10, 10), nullptr).image(QSize(10, 10)).isNull());
}

TEST_F(NowPlayingInfoCenterTest, NumbersOfSeveralTypesReadAsDoubles)
{
    // number reads double, float, int and int64 values as doubles. It does not parse the string
    // "5", and a missing key also gives nullopt.
    const NowPlayingInfo info{
        {"double", 1.5}, {"float", 2.5f}, {"int", 3}, {"int64", std::int64_t{4}}, {"text", std::string("5")},
    };
    EXPECT_EQ(NowPlayingInfoCenter::number(info, "double"), 1.5);
    EXPECT_EQ(NowPlayingInfoCenter::number(info, "float"), 2.5);
    EXPECT_EQ(NowPlayingInfoCenter::number(info, "int"), 3.0);
    EXPECT_EQ(NowPlayingInfoCenter::number(info, "int64"), 4.0);
    EXPECT_EQ(NowPlayingInfoCenter::number(info, "text"), std::nullopt);
    EXPECT_EQ(NowPlayingInfoCenter::number(info, "missing"), std::nullopt);
}

TEST_F(NowPlayingInfoCenterTest, ListenersHearEveryChangeAfterItIsStoredUntilRemoved)
{
    int calls = 0;
    std::optional<std::string> seenTitle;
    // The listener reads the center inside itself, so seeing the new title shows it is called
    // after the value is stored.
    auto token = center.addChangeListener([&] {
        ++calls;
        auto info = center.nowPlayingInfo();
        seenTitle = info && info->count(Key::title) ? std::optional(std::any_cast<std::string>(info->at(Key::title)))
                                                    : std::nullopt;
    });

    center.setNowPlayingInfo(NowPlayingInfo{{Key::title, std::string("A")}});
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(seenTitle, "A");

    // After join, calls is already 2, so the listener ran synchronously on the thread that set the
    // value.
    std::thread([&] { center.setNowPlayingInfo(NowPlayingInfo{{Key::title, std::string("B")}}); }).join();
    EXPECT_EQ(calls, 2) << "listeners run on the setting thread";
    EXPECT_EQ(seenTitle, "B");

    // The token returned by addChangeListener is what removes it; the clear that follows is not
    // heard.
    center.removeChangeListener(token);
    center.setNowPlayingInfo(std::nullopt);
    EXPECT_EQ(calls, 2);
}

} // namespace
