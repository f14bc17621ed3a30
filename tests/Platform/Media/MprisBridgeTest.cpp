/*
 * Tests the bridge that publishes now-playing information and remote commands as an MPRIS player
 * on D-Bus. Each test starts the shared bridge on a private session bus and drives it through a
 * separate client connection, as an outside controller would. Now-playing state is pushed through
 * NowPlayingInfoCenter. Method calls on the bus are checked through the deliveries that recorded
 * command targets collect on the main loop. Both shared centers are reset before and after every
 * test and the bridge is stopped, so no targets, info or bus name carry over between tests.
 */
#include "MprisTestSupport.h"

#include "Platform/Foundation/AppDirectories.h"
#include "Platform/Foundation/MainLoop.h"
#include "Platform/Media/MprisBridge.h"
#include "Platform/Media/NowPlayingInfoCenter.h"
#include "Platform/Media/RemoteCommandCenter.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QDBusObjectPath>
#include <QImage>
#include <QObject>
#include <QUrl>

#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

using Media::MprisBridge;
using Media::NowPlayingArtwork;
using Media::NowPlayingInfo;
using Media::NowPlayingInfoCenter;
using Media::RemoteCommandCenter;
using Media::RemoteCommandEvent;
using Media::RemoteCommandHandlerStatus;
using Media::RemoteCommandKind;
namespace Key = Media::NowPlayingProperty;

// Collects the PropertiesChanged signals the client receives.
class SignalRecorder : public QObject {
    Q_OBJECT
public slots:
    // The slot takes the whole message, so a test can read the interface name, the changed map and
    // the invalidated list; its signature must match the SLOT string passed to connect.
    void record(const QDBusMessage& message) { messages.append(message); }

public:
    QList<QDBusMessage> messages;
};

namespace {

constexpr const char* Player = "org.mpris.MediaPlayer2.Player";
constexpr const char* Root = "org.mpris.MediaPlayer2";

// One received command: its kind, whether its target ran on the main thread and, for
// change-of-position events only, the requested time in seconds.
struct Delivery {
    RemoteCommandKind kind;
    bool onMainThread;
    std::optional<double> position;
};

class MprisBridgeTest : public testing::Test {
protected:
    void SetUp() override
    {
        commands.resetForTesting();
        nowPlaying.resetForTesting();
        // An empty address means the private bus never came up; checking it first keeps later
        // failures from being misread.
        ASSERT_FALSE(bus.address().empty());
        ASSERT_TRUE(bridge.start(bus.address()));
        // The name is read back after start because a bridge that finds the base name taken
        // registers an instance name instead.
        busName = bridge.busName();
        client = bus.client();
        ASSERT_TRUE(client.isConnected());
    }

    void TearDown() override
    {
        bridge.stop();
        commands.resetForTesting();
        nowPlaying.resetForTesting();
        // Drains queued main-loop work so a command posted late cannot land in the next test's
        // deliveries.
        loop.runUntilIdle();
    }

    // Every command records its deliveries and answers success.
    void recordAllCommands()
    {
        // Adding a target to a command is what turns its Can* property on, as the first test
        // shows. Every target here answers Success.
        for (auto kind : {RemoteCommandKind::Play, RemoteCommandKind::Pause, RemoteCommandKind::NextTrack,
                          RemoteCommandKind::PreviousTrack, RemoteCommandKind::SeekBackward,
                          RemoteCommandKind::SeekForward, RemoteCommandKind::ChangePlaybackPosition}) {
            commands.command(kind).addTarget([this, kind](const RemoteCommandEvent& event) {
                // Only change-of-position events carry a time. The cast picks them out, and every
                // other kind records no position.
                auto change = dynamic_cast<const Media::ChangePlaybackPositionCommandEvent*>(&event);
                deliveries.push_back({kind, loop.isMainThread(),
                                      change ? std::optional<double>(change->positionTime()) : std::nullopt});
                return RemoteCommandHandlerStatus::Success;
            });
        }
    }

    QVariant player(const char* name) { return MprisTest::getProperty(client, busName, Player, name); }
    QVariantMap metadata() { return MprisTest::mapOf(player("Metadata")); }

    void waitForDeliveries(std::size_t count)
    {
        // Pumps the main loop until at least count deliveries exist. A failed ASSERT only leaves
        // this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE(loop.runUntil([&] { return deliveries.size() >= count; })) << "have " << deliveries.size();
    }

    static NowPlayingInfo song(const std::string& title, double duration, double elapsed, double rate)
    {
        // Times are in seconds. A rate of 0 is published as paused and any other rate as playing.
        return NowPlayingInfo{{Key::title, title},
                              {Key::playbackDuration, duration},
                              {Key::elapsedPlaybackTime, elapsed},
                              {Key::playbackRate, rate}};
    }

    MprisTest::PrivateSessionBus bus;
    MprisBridge& bridge = MprisBridge::shared();
    RemoteCommandCenter& commands = RemoteCommandCenter::shared();
    NowPlayingInfoCenter& nowPlaying = NowPlayingInfoCenter::defaultCenter();
    Foundation::MainLoop& loop = Foundation::MainLoop::instance();
    std::string busName;
    // Starts as an unconnected connection and is replaced by the private bus client in SetUp.
    QDBusConnection client{QString()};
    std::vector<Delivery> deliveries;
};

TEST_F(MprisBridgeTest, TakesTheMprisNameAndDescribesThePlayer)
{
    EXPECT_TRUE(bridge.isRunning());
    // Alone on the private bus, the shared bridge gets the plain service name.
    EXPECT_EQ(busName, MprisBridge::serviceName);

    EXPECT_EQ(MprisTest::getProperty(client, busName, Root, "Identity").toString(), "Thrumbelt");
    EXPECT_EQ(MprisTest::getProperty(client, busName, Root, "CanQuit").toBool(), false);

    // Nothing published yet: stopped, no track, and no controls without targets.
    EXPECT_EQ(player("PlaybackStatus").toString(), "Stopped");
    EXPECT_EQ(metadata().value("mpris:trackid").value<QDBusObjectPath>().path(),
              "/org/mpris/MediaPlayer2/TrackList/NoTrack");
    EXPECT_FALSE(player("CanPlay").toBool());
    EXPECT_FALSE(player("CanGoNext").toBool());
    // CanControl is true even without targets, while CanPlay and CanGoNext wait until targets
    // exist.
    EXPECT_TRUE(player("CanControl").toBool());

    recordAllCommands();
    EXPECT_TRUE(player("CanPlay").toBool());
    EXPECT_TRUE(player("CanGoNext").toBool());
    EXPECT_TRUE(player("CanSeek").toBool());

    // GetAll on the Player interface must list every one of these properties.
    const QDBusMessage all = MprisTest::callOn(client, busName, "org.freedesktop.DBus.Properties", "GetAll",
                                               {QString::fromLatin1(Player)});
    ASSERT_EQ(all.type(), QDBusMessage::ReplyMessage) << all.errorMessage().toStdString();
    const QVariantMap properties = MprisTest::mapOf(all.arguments().value(0));
    for (const char* name : {"PlaybackStatus", "Rate", "Metadata", "Volume", "Position", "MinimumRate", "MaximumRate",
                             "CanGoNext", "CanGoPrevious", "CanPlay", "CanPause", "CanSeek", "CanControl"})
        EXPECT_TRUE(properties.contains(name)) << name;

    const QDBusMessage set = MprisTest::callOn(client, busName, "org.freedesktop.DBus.Properties", "Set",
                                               {QString::fromLatin1(Player), QStringLiteral("Volume"),
                                                QVariant::fromValue(QDBusVariant(0.5))});
    // Volume cannot be written: Set gets an error reply.
    EXPECT_EQ(set.type(), QDBusMessage::ErrorMessage);
}

TEST_F(MprisBridgeTest, PublishesTheNowPlayingInformation)
{
    nowPlaying.setNowPlayingInfo(song("Morning Light", 183.5, 42.25, 1.0));

    EXPECT_EQ(player("PlaybackStatus").toString(), "Playing");
    EXPECT_EQ(player("Rate").toDouble(), 1.0);
    // Times go out in microseconds: 42.25 s becomes 42 250 000 and a length of 183.5 s becomes 183
    // 500 000.
    EXPECT_EQ(player("Position").toLongLong(), 42'250'000);
    QVariantMap meta = metadata();
    EXPECT_EQ(meta.value("xesam:title").toString(), "Morning Light");
    EXPECT_EQ(meta.value("mpris:length").toLongLong(), 183'500'000);
    const QString track = meta.value("mpris:trackid").value<QDBusObjectPath>().path();
    EXPECT_FALSE(track.isEmpty());
    // The track ID stays outside the /org/mpris path space, which only the no-track value above
    // uses.
    EXPECT_FALSE(track.startsWith("/org/mpris"));
    EXPECT_FALSE(meta.contains("mpris:artUrl"));

    // Paused: the status says so and the rate stays a valid MPRIS rate; the track is the same.
    nowPlaying.setNowPlayingInfo(song("Morning Light", 183.5, 50.0, 0.0));
    EXPECT_EQ(player("PlaybackStatus").toString(), "Paused");
    EXPECT_EQ(player("Rate").toDouble(), 1.0);
    // A change of elapsed time and rate alone keeps the same track ID.
    EXPECT_EQ(metadata().value("mpris:trackid").value<QDBusObjectPath>().path(), track);

    // Another title is another track.
    nowPlaying.setNowPlayingInfo(song("Evening", 60.0, 0.0, 1.0));
    EXPECT_NE(metadata().value("mpris:trackid").value<QDBusObjectPath>().path(), track);

    // A title that is not text, or none: no title in the metadata.
    nowPlaying.setNowPlayingInfo(NowPlayingInfo{{Key::title, 5}, {Key::playbackRate, 1.0}});
    meta = metadata();
    EXPECT_FALSE(meta.contains("xesam:title"));
    // This info also has no duration, so the length disappears along with the title.
    EXPECT_FALSE(meta.contains("mpris:length"));
}

TEST_F(MprisBridgeTest, WritesTheArtworkToAFileInCaches)
{
    NowPlayingInfo info = song("Cover", 10.0, 0.0, 1.0);
    // The artwork is a nominal size plus a renderer that is called with the size to draw; here a
    // 150x150 red square.
    info[Key::artwork] = std::make_shared<const NowPlayingArtwork>(QSize(150, 150), [](QSize size) {
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::red);
        return image;
    });
    nowPlaying.setNowPlayingInfo(info);

    const QString url = metadata().value("mpris:artUrl").toString();
    ASSERT_TRUE(url.startsWith("file://")) << url.toStdString();
    const std::string path = QUrl(url).toLocalFile().toStdString();
    // The bridge writes the rendered artwork to a file under the Caches folder and publishes its
    // file URL.
    EXPECT_NE(path.find("/Caches/"), std::string::npos) << path;
    QImage image(QString::fromStdString(path));
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(150, 150));
    // A red pixel shows that the file holds the renderer's output, not a placeholder.
    EXPECT_EQ(image.pixelColor(5, 5), QColor(Qt::red));

    // Without artwork the address goes and so does the file.
    nowPlaying.setNowPlayingInfo(song("Cover", 10.0, 0.0, 1.0));
    EXPECT_FALSE(metadata().contains("mpris:artUrl"));
    // Publishing info without artwork removes both the metadata key and the file on disk.
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(MprisBridgeTest, ArtworkAddressIsAPercentEncodedFileUri)
{
    // A data folder whose name needs encoding in an address.
    const std::string root = TestSupport::temporaryRoot() + "/data 50% #1";
    // The data root is moved to a folder whose name holds a space, a percent sign and a hash, each
    // of which must be escaped in a URI.
    Foundation::AppDirectories::setDataRootForTesting(root);
    NowPlayingInfo info = song("Cover", 10.0, 0.0, 1.0);
    info[Key::artwork] = std::make_shared<const NowPlayingArtwork>(QSize(20, 20), [](QSize size) {
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::blue);
        return image;
    });
    nowPlaying.setNowPlayingInfo(info);
    const QString url = metadata().value("mpris:artUrl").toString();
    // The artwork is cleared and the root restored before any ASSERT, so an early return cannot
    // skip this cleanup.
    nowPlaying.setNowPlayingInfo(song("Cover", 10.0, 0.0, 1.0));
    Foundation::AppDirectories::setDataRootForTesting(TestSupport::temporaryRoot());

    ASSERT_TRUE(url.startsWith("file:///")) << url.toStdString();
    // A space becomes %20, % becomes %25 and # becomes %23, so "data 50% #1" must appear as
    // data%2050%25%20%231.
    EXPECT_TRUE(url.contains("data%2050%25%20%231/")) << url.toStdString();
    for (QChar c : {QChar(' '), QChar('#')})
        EXPECT_FALSE(url.contains(c)) << url.toStdString();
    const QUrl parsed(url, QUrl::StrictMode);
    ASSERT_TRUE(parsed.isValid()) << url.toStdString();
    // An unescaped # would start a fragment and cut the path short; an empty fragment shows it was
    // escaped.
    EXPECT_TRUE(parsed.fragment().isEmpty());
    EXPECT_TRUE(parsed.toLocalFile().startsWith(QString::fromStdString(root) + "/Caches/")) << url.toStdString();
}

TEST_F(MprisBridgeTest, HugeDurationsAndPositionsAreClampedNotWrapped)
{
    // 9.2e12 s and more do not fit in 64-bit microseconds; they clamp to the largest count.
    struct Case {
        double seconds;
        qlonglong expected;
    };
    constexpr qlonglong most = std::numeric_limits<qlonglong>::max();
    // Seconds are multiplied by 1e6. 9.2e12 s gives 9.2e18, below the qlonglong maximum of about
    // 9.22e18, so it is kept exactly. 9.3e12 s gives 9.3e18, which is too large and clamps, as do
    // 1e300 and the largest double.
    for (const Case& c : {Case{9.2e12, 9'200'000'000'000'000'000LL}, Case{9.3e12, most}, Case{1e300, most},
                          Case{std::numeric_limits<double>::max(), most}}) {
        // The elapsed time gets the same huge value, so Position must clamp like the length.
        nowPlaying.setNowPlayingInfo(song("Long", c.seconds, c.seconds, 1.0));
        EXPECT_EQ(metadata().value("mpris:length").toLongLong(), c.expected) << c.seconds;
        EXPECT_EQ(player("Position").toLongLong(), c.expected) << c.seconds;
    }
    // SetPosition within such a length still works.
    recordAllCommands();
    nowPlaying.setNowPlayingInfo(song("Long", 1e300, 0.0, 1.0));
    const QDBusObjectPath track = metadata().value("mpris:trackid").value<QDBusObjectPath>();
    // 5 000 000 µs is 5 s, far inside the clamped length, and must arrive as a change of position
    // to exactly 5.0.
    MprisTest::callPlayer(client, busName, "SetPosition", {QVariant::fromValue(track), QVariant::fromValue(qlonglong(5'000'000))});
    ASSERT_NO_FATAL_FAILURE(waitForDeliveries(1));
    EXPECT_EQ(deliveries[0].position, std::optional<double>(5.0));
}

TEST_F(MprisBridgeTest, MethodsBecomeCommandsDeliveredOnTheMainQueue)
{
    recordAllCommands();
    nowPlaying.setNowPlayingInfo(song("Commanded", 100.0, 20.0, 1.0));
    // Stop is delivered as Pause. Seek, in either direction, is delivered as a change of position
    // to a computed absolute time.
    const struct {
        const char* member;
        QList<QVariant> arguments;
        RemoteCommandKind expected;
    } table[] = {
        {"Play", {}, RemoteCommandKind::Play},
        {"Pause", {}, RemoteCommandKind::Pause},
        {"Stop", {}, RemoteCommandKind::Pause},
        {"Next", {}, RemoteCommandKind::NextTrack},
        {"Previous", {}, RemoteCommandKind::PreviousTrack},
        {"Seek", {QVariant::fromValue(qlonglong(5'000'000))}, RemoteCommandKind::ChangePlaybackPosition},
        {"Seek", {QVariant::fromValue(qlonglong(-5'000'000))}, RemoteCommandKind::ChangePlaybackPosition},
    };
    for (const auto& row : table) {
        deliveries.clear();
        MprisTest::callPlayer(client, busName, row.member, row.arguments);
        // The call's reply comes back before any target runs: commands are posted to the main
        // queue, not run while answering the bus.
        EXPECT_TRUE(deliveries.empty()) << row.member << ": delivered on a later pass of the main queue";
        ASSERT_NO_FATAL_FAILURE(waitForDeliveries(1));
        ASSERT_EQ(deliveries.size(), 1u) << row.member;
        EXPECT_EQ(deliveries[0].kind, row.expected) << row.member;
        EXPECT_TRUE(deliveries[0].onMainThread) << row.member;
    }

    // Seek given a string instead of a 64-bit offset gets an error reply.
    const QDBusMessage wrong =
        MprisTest::callOn(client, busName, Player, "Seek", {QStringLiteral("not a number")});
    EXPECT_EQ(wrong.type(), QDBusMessage::ErrorMessage);
}

// Seek moves by its offset from the position the bus shows (playerctl position 5+, 1-, ...): a
// change of position there, 0 at the least, and Next past the end of the item.
TEST_F(MprisBridgeTest, SeekMovesByItsOffsetFromThePosition)
{
    recordAllCommands();
    // Each row starts from 42.25 s in a 183.5 s item. +5 s gives 47.25. An offset of −42.25 s
    // gives exactly 0, and anything lower, even the qlonglong minimum, clamps to 0 without
    // overflow. +141.25 s lands on 183.5, the end itself, while one microsecond more becomes
    // NextTrack, as does the qlonglong maximum.
    const struct {
        const char* name;
        qlonglong offset;
        RemoteCommandKind expected;
        std::optional<double> position;
    } table[] = {
        {"5 s forward", 5'000'000, RemoteCommandKind::ChangePlaybackPosition, 47.25},
        {"1 s forward", 1'000'000, RemoteCommandKind::ChangePlaybackPosition, 43.25},
        {"a microsecond forward", 1, RemoteCommandKind::ChangePlaybackPosition, 42.250001},
        {"1 s back", -1'000'000, RemoteCommandKind::ChangePlaybackPosition, 41.25},
        {"4 s back", -4'000'000, RemoteCommandKind::ChangePlaybackPosition, 38.25},
        {"back to the start", -42'250'000, RemoteCommandKind::ChangePlaybackPosition, 0.0},
        {"past the start", -60'000'000, RemoteCommandKind::ChangePlaybackPosition, 0.0},
        {"far past the start", std::numeric_limits<qlonglong>::min(), RemoteCommandKind::ChangePlaybackPosition, 0.0},
        {"to the end", 141'250'000, RemoteCommandKind::ChangePlaybackPosition, 183.5},
        {"past the end", 141'250'001, RemoteCommandKind::NextTrack, std::nullopt},
        {"far past the end", std::numeric_limits<qlonglong>::max(), RemoteCommandKind::NextTrack, std::nullopt},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.name);
        // The info is republished for each row because the targets only record, so the position
        // would otherwise drift with playback time.
        nowPlaying.setNowPlayingInfo(song("Seekable", 183.5, 42.25, 1.0));
        ASSERT_EQ(player("Position").toLongLong(), 42'250'000);
        deliveries.clear();
        MprisTest::callPlayer(client, busName, "Seek", {QVariant::fromValue(row.offset)});
        EXPECT_TRUE(deliveries.empty()) << "delivered on a later pass of the main queue";
        ASSERT_NO_FATAL_FAILURE(waitForDeliveries(1));
        // Draining after the first delivery lets the size check catch any stray second command
        // from the same seek.
        loop.runUntilIdle();
        ASSERT_EQ(deliveries.size(), 1u);
        EXPECT_EQ(deliveries[0].kind, row.expected);
        EXPECT_TRUE(deliveries[0].onMainThread);
        ASSERT_EQ(deliveries[0].position.has_value(), row.position.has_value());
        if (row.position) {
            // A tolerance covers microsecond-to-second rounding, for example in the 42.250001 row.
            EXPECT_NEAR(*deliveries[0].position, *row.position, 1e-9);
        }
    }

    // The position is read when the seek arrives on the main queue: a paused item, one moved on
    // since the last seek, one without a known length (no end to pass).
    const struct {
        const char* name;
        NowPlayingInfo info;
        qlonglong offset;
        RemoteCommandKind expected;
        std::optional<double> position;
    } states[] = {
        {"paused", song("Seekable", 183.5, 100.0, 0.0), 5'000'000, RemoteCommandKind::ChangePlaybackPosition, 105.0},
        {"no length", NowPlayingInfo{{Key::elapsedPlaybackTime, 10.0}, {Key::playbackRate, 1.0}}, 500'000'000,
         RemoteCommandKind::ChangePlaybackPosition, 510.0},
        {"no elapsed time", NowPlayingInfo{{Key::playbackDuration, 60.0}, {Key::playbackRate, 1.0}}, 2'000'000,
         RemoteCommandKind::ChangePlaybackPosition, 2.0},
    };
    for (const auto& row : states) {
        SCOPED_TRACE(row.name);
        nowPlaying.setNowPlayingInfo(row.info);
        deliveries.clear();
        MprisTest::callPlayer(client, busName, "Seek", {QVariant::fromValue(row.offset)});
        ASSERT_NO_FATAL_FAILURE(waitForDeliveries(1));
        ASSERT_EQ(deliveries.size(), 1u);
        EXPECT_EQ(deliveries[0].kind, row.expected);
        EXPECT_EQ(deliveries[0].position, row.position);
    }
}

// A seek of 0, or one with no item published, changes nothing; a seek without an offset is an
// error.
TEST_F(MprisBridgeTest, SeekWithoutAnOffsetOrAnItemDoesNothing)
{
    recordAllCommands();
    MprisTest::callPlayer(client, busName, "Seek", {QVariant::fromValue(qlonglong(5'000'000))}); // nothing published
    // Draining here would surface any delivery from the seek made while nothing was published,
    // before the Play below.
    loop.runUntilIdle();
    nowPlaying.setNowPlayingInfo(song("Seekable", 183.5, 42.25, 1.0));
    // A zero offset is accepted on the bus but must deliver nothing.
    MprisTest::callPlayer(client, busName, "Seek", {QVariant::fromValue(qlonglong(0))});
    for (const QList<QVariant>& wrong : {QList<QVariant>{}, QList<QVariant>{QVariant::fromValue(5.0)},
                                         QList<QVariant>{QVariant::fromValue(qlonglong(1)), QVariant::fromValue(qlonglong(2))}}) {
        // No argument, a double, or two integers each fail the expected signature and get an error
        // reply.
        const QDBusMessage reply = MprisTest::callOn(client, busName, Player, "Seek", wrong);
        EXPECT_EQ(reply.type(), QDBusMessage::ErrorMessage) << wrong.size();
    }
    // A play afterwards is the first command that arrives.
    MprisTest::callPlayer(client, busName, "Play");
    ASSERT_NO_FATAL_FAILURE(waitForDeliveries(1));
    loop.runUntilIdle();
    ASSERT_EQ(deliveries.size(), 1u);
    // A single Play delivery shows that neither earlier seek delivered anything.
    EXPECT_EQ(deliveries[0].kind, RemoteCommandKind::Play);
}

TEST_F(MprisBridgeTest, PlayPauseFollowsTheNowPlayingRate)
{
    recordAllCommands();
    // PlayPause chooses by the published rate: a rate of 1 gives Pause, a rate of 0 gives Play.
    nowPlaying.setNowPlayingInfo(song("Toggle", 100.0, 1.0, 1.0));
    MprisTest::callPlayer(client, busName, "PlayPause");
    // Waiting for the first delivery before publishing rate 0 ensures the first toggle is decided
    // while still playing.
    ASSERT_NO_FATAL_FAILURE(waitForDeliveries(1));
    nowPlaying.setNowPlayingInfo(song("Toggle", 100.0, 1.0, 0.0));
    MprisTest::callPlayer(client, busName, "PlayPause");
    ASSERT_NO_FATAL_FAILURE(waitForDeliveries(2));
    ASSERT_EQ(deliveries.size(), 2u);
    EXPECT_EQ(deliveries[0].kind, RemoteCommandKind::Pause);
    EXPECT_EQ(deliveries[1].kind, RemoteCommandKind::Play);
}

TEST_F(MprisBridgeTest, SetPositionActsOnlyForTheCurrentTrackWithinItsLength)
{
    recordAllCommands();
    nowPlaying.setNowPlayingInfo(song("Long", 200.0, 3.0, 1.0));
    const QDBusObjectPath track = metadata().value("mpris:trackid").value<QDBusObjectPath>();

    auto setPosition = [&](const QDBusObjectPath& id, qlonglong position) {
        MprisTest::callPlayer(client, busName, "SetPosition",
                              {QVariant::fromValue(id), QVariant::fromValue(position)});
    };
    // Four calls, and only the last is valid. An unknown track ID, a negative position, and 201 s
    // past the 200 s length are each ignored.
    setPosition(QDBusObjectPath("/thrumbelt/track/999999"), 10'000'000);
    setPosition(track, -1);
    setPosition(track, 201'000'000);
    setPosition(track, 30'000'000);
    ASSERT_NO_FATAL_FAILURE(waitForDeliveries(1));
    // Draining after the wait makes the size check catch any of the rejected calls that slipped
    // through.
    loop.runUntilIdle();
    ASSERT_EQ(deliveries.size(), 1u);
    EXPECT_EQ(deliveries[0].kind, RemoteCommandKind::ChangePlaybackPosition);
    EXPECT_EQ(deliveries[0].position, std::optional<double>(30.0));
}

TEST_F(MprisBridgeTest, SignalsChangedPropertiesButNotThePosition)
{
    SignalRecorder recorder;
    ASSERT_TRUE(client.connect(QString(), "/org/mpris/MediaPlayer2", "org.freedesktop.DBus.Properties",
                               "PropertiesChanged", &recorder, SLOT(record(QDBusMessage))));
    player("PlaybackStatus"); // a round trip, so the match rule is in place

    auto waitForSignal = [&] {
        // Forces out any pending change signal, then pumps events for up to 10 s until one is
        // recorded.
        bridge.flushForTesting();
        QDeadlineTimer deadline(10000);
        while (recorder.messages.isEmpty() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return !recorder.messages.isEmpty();
    };

    nowPlaying.setNowPlayingInfo(song("Signalled", 90.0, 0.0, 1.0));
    ASSERT_TRUE(waitForSignal());
    QDBusMessage signal = recorder.messages.takeFirst();
    // PropertiesChanged carries the interface name, a map of changed values and a list of
    // invalidated names.
    ASSERT_EQ(signal.arguments().size(), 3);
    EXPECT_EQ(signal.arguments()[0].toString(), Player);
    QVariantMap changed = MprisTest::mapOf(signal.arguments()[1]);
    EXPECT_EQ(changed.value("PlaybackStatus").toString(), "Playing");
    EXPECT_EQ(MprisTest::mapOf(changed.value("Metadata")).value("xesam:title").toString(), "Signalled");
    // Position never appears in the signal, even though an elapsed time was published.
    EXPECT_FALSE(changed.contains("Position"));

    // Only the elapsed time moves: nothing to signal. Then a pause signals the status alone.
    nowPlaying.setNowPlayingInfo(song("Signalled", 90.0, 0.1, 1.0));
    nowPlaying.setNowPlayingInfo(song("Signalled", 90.0, 0.2, 0.0));
    ASSERT_TRUE(waitForSignal());
    signal = recorder.messages.takeFirst();
    changed = MprisTest::mapOf(signal.arguments()[1]);
    // The two updates yield one signal whose only key is PlaybackStatus. The elapsed-only update
    // added nothing, and the title, length and track stayed the same.
    EXPECT_EQ(changed.keys(), QStringList{"PlaybackStatus"});
    EXPECT_EQ(changed.value("PlaybackStatus").toString(), "Paused");
}

TEST_F(MprisBridgeTest, ASecondPlayerOnTheBusTakesAnInstanceName)
{
    MprisBridge other;
    ASSERT_TRUE(other.start(bus.address()));
    // With the base name already held by the shared bridge, the second bridge appends ".instance"
    // and its process ID.
    EXPECT_EQ(other.busName(), std::string(MprisBridge::serviceName) + ".instance" + std::to_string(::getpid()));
    other.stop();
    EXPECT_FALSE(other.isRunning());
    // Stopping releases the name, and busName() then reads empty.
    EXPECT_EQ(other.busName(), "");
}

TEST(MprisBridgeWithoutBus, StartFailsAndLeavesTheBridgeStopped)
{
    MprisBridge bridge;
    // An address naming a socket that does not exist makes start fail, and the bridge stays
    // stopped.
    EXPECT_FALSE(bridge.start("unix:path=/nonexistent/thrumbelt-no-bus"));
    EXPECT_FALSE(bridge.isRunning());
    bridge.stop(); // harmless
}

} // namespace

#include "MprisBridgeTest.moc"
