/*
 * Runs an MPRIS object for the process on a D-Bus connection and thread of its own.
 * MprisBridge::start opens a uniquely named connection, moves a fresh MprisObject to a new
 * QThread, registers it at the object path and takes a service name. Incoming calls reach
 * handleMessage on that thread, which answers property reads from the centres and turns player
 * methods into remote commands. The now-playing listener feeds Channel, which queues publish() on
 * the object's thread; publish() diffs against the last signalled map. stop() undoes this in
 * reverse: listener first, then the channel's target, the bus and the thread, and the object last.
 */
#include "MprisBridge.h"

#include "NowPlayingInfoCenter.h"
#include "RemoteCommandCenter.h"

#include "Platform/Foundation/AppDirectories.h"
#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/MainLoop.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QMetaObject>
#include <QPointer>
#include <QStringList>
#include <QThread>
#include <QUrl>
#include <QVariantMap>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <mutex>
#include <optional>
#include <system_error>
#include <unistd.h>

namespace Media {

namespace {

constexpr const char* propertiesInterface = "org.freedesktop.DBus.Properties";
constexpr const char* noTrackPath = "/org/mpris/MediaPlayer2/TrackList/NoTrack";
constexpr const char* errorInvalidArgs = "org.freedesktop.DBus.Error.InvalidArgs";
constexpr const char* errorUnknownMethod = "org.freedesktop.DBus.Error.UnknownMethod";
constexpr const char* errorUnknownProperty = "org.freedesktop.DBus.Error.UnknownProperty";
constexpr const char* errorReadOnly = "org.freedesktop.DBus.Error.PropertyReadOnly";
constexpr const char* errorNotSupported = "org.freedesktop.DBus.Error.NotSupported";

// Seconds as MPRIS microseconds, clamped to what a 64-bit count holds (a huge or damaged duration
// would otherwise convert to INT64_MIN); not-a-number gives 0.
qlonglong microseconds(double seconds)
{
    // Any NaN input yields a NaN product, and NaN is the only value not equal to itself.
    const double us = seconds * 1e6;
    if (!(us == us))
        return 0;
    // The largest double below 2^63, and -2^63: both convert exactly.
    constexpr double most = 9223372036854774784.0;
    constexpr double least = -9223372036854775808.0;
    if (us >= most)
        return std::numeric_limits<qlonglong>::max();
    if (us <= least)
        return std::numeric_limits<qlonglong>::min();
    // Rounds to the nearest microsecond: 1.0000004 s gives 1000000 and 1.0000006 s gives 1000001.
    return static_cast<qlonglong>(std::llround(us));
}

// The Position property of `info`: its elapsed time in microseconds (0 when missing, negative or
// not finite).
qlonglong positionOf(const NowPlayingInfo& info)
{
    // A missing elapsed time counts as 0, so an item without one reports position 0.
    const double elapsed = NowPlayingInfoCenter::number(info, NowPlayingProperty::elapsedPlaybackTime).value_or(0.0);
    return microseconds(std::isfinite(elapsed) && elapsed > 0 ? elapsed : 0.0);
}

// The item's length (mpris:length) in microseconds, when `info` gives a usable duration.
std::optional<qlonglong> lengthOf(const NowPlayingInfo& info)
{
    // A negative or infinite duration gives no length; 0 is kept as a length of 0.
    const std::optional<double> duration = NowPlayingInfoCenter::number(info, NowPlayingProperty::playbackDuration);
    if (!duration || !std::isfinite(*duration) || *duration < 0)
        return std::nullopt;
    return microseconds(*duration);
}

// Seek(offset), on the main queue: from the position the bus shows now, move by `offset`
// microseconds, to 0 at the least; past the end of the item it acts as Next. Nothing without a
// current item.
void seekBy(qlonglong offset)
{
    // Runs on the main queue, where the centres are written, so the position and length read here
    // belong to the same snapshot.
    const auto info = NowPlayingInfoCenter::defaultCenter().nowPlayingInfo();
    if (!info)
        return;
    // The position is never negative, so only a forward offset can overflow.
    constexpr qlonglong most = std::numeric_limits<qlonglong>::max();
    const qlonglong position = positionOf(*info);
    // Example: at 5 s (5000000) an offset of -7000000 gives max(-2000000, 0) = 0; with position
    // 3000000 and offset near the top of qlonglong, the clamp gives the maximum instead of
    // wrapping.
    const qlonglong target = offset > most - position ? most : std::max<qlonglong>(position + offset, 0);
    auto& commands = RemoteCommandCenter::shared();
    // Example: length 6000000 and target 8000000 sends NextTrack; a target equal to the length
    // still seeks, as the comparison is strict.
    if (const auto length = lengthOf(*info); length && target > *length)
        commands.send(RemoteCommandKind::NextTrack);
    else
        commands.sendChangePlaybackPosition(static_cast<double>(target) / 1e6);
}

// Served by introspect() for every path under the node; the property lists here are the keys
// rootProperties() and playerProperties() return, so a property added to one belongs in the other.
const char* const introspection = R"(  <interface name="org.mpris.MediaPlayer2">
    <method name="Raise"/>
    <method name="Quit"/>
    <property name="CanQuit" type="b" access="read"/>
    <property name="CanRaise" type="b" access="read"/>
    <property name="HasTrackList" type="b" access="read"/>
    <property name="Identity" type="s" access="read"/>
    <property name="SupportedUriSchemes" type="as" access="read"/>
    <property name="SupportedMimeTypes" type="as" access="read"/>
  </interface>
  <interface name="org.mpris.MediaPlayer2.Player">
    <method name="Next"/>
    <method name="Previous"/>
    <method name="Pause"/>
    <method name="PlayPause"/>
    <method name="Stop"/>
    <method name="Play"/>
    <method name="Seek"><arg name="Offset" type="x" direction="in"/></method>
    <method name="SetPosition">
      <arg name="TrackId" type="o" direction="in"/>
      <arg name="Position" type="x" direction="in"/>
    </method>
    <method name="OpenUri"><arg name="Uri" type="s" direction="in"/></method>
    <property name="PlaybackStatus" type="s" access="read"/>
    <property name="Rate" type="d" access="read"/>
    <property name="Metadata" type="a{sv}" access="read"/>
    <property name="Volume" type="d" access="read"/>
    <property name="Position" type="x" access="read"/>
    <property name="MinimumRate" type="d" access="read"/>
    <property name="MaximumRate" type="d" access="read"/>
    <property name="CanGoNext" type="b" access="read"/>
    <property name="CanGoPrevious" type="b" access="read"/>
    <property name="CanPlay" type="b" access="read"/>
    <property name="CanPause" type="b" access="read"/>
    <property name="CanSeek" type="b" access="read"/>
    <property name="CanControl" type="b" access="read"/>
  </interface>
)";

// The MPRIS object. Lives on the bridge's thread: Qt delivers its messages there, and publish()
// runs there, so its members need no lock.
class MprisObject : public QDBusVirtualObject {
public:
    // Keeps only the connection's name; publish() builds a QDBusConnection from it on each signal,
    // as the object holds no connection of its own.
    explicit MprisObject(QString connectionName) : connectionName_(std::move(connectionName)) {}

    // Deletes the artwork file still on disk when the bridge stops.
    ~MprisObject() override { removeArtworkFile(); }

    QString introspect(const QString&) const override { return QString::fromLatin1(introspection); }

    // Returning true means a reply, or an error reply, has been sent. A call with no interface is
    // routed by member name, Player names first, so "Play" with no interface reaches handlePlayer.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        if (message.type() != QDBusMessage::MethodCallMessage)
            return false;
        const QString interface = message.interface();
        if (interface == QLatin1String(propertiesInterface))
            return handleProperties(message, connection);
        if (interface == QLatin1String(MprisBridge::playerInterface)
            || (interface.isEmpty() && isPlayerMethod(message.member())))
            return handlePlayer(message, connection);
        if (interface == QLatin1String(MprisBridge::rootInterface)
            || (interface.isEmpty() && isRootMethod(message.member()))) {
            // Raise and Quit: the app neither raises nor quits on request (CanRaise, CanQuit false).
            if (!isRootMethod(message.member()))
                return replyError(message, connection, errorUnknownMethod, QStringLiteral("No such method"));
            // Raise and Quit get an empty reply, matching CanRaise and CanQuit false.
            connection.send(message.createReply());
            return true;
        }
        return false; // introspection and the rest: Qt's own handling
    }

    // Signals the Player properties that changed since the last call (Position is not signalled).
    void publish()
    {
        // Reads the centres at the moment of the call, so one publish after several changes
        // signals their net result.
        QVariantMap current = playerProperties();
        current.remove(QStringLiteral("Position"));
        QVariantMap changed;
        for (auto it = current.cbegin(); it != current.cend(); ++it) {
            auto before = published_.constFind(it.key());
            // A key missing from published_ counts as changed, so a property first seen now is
            // signalled.
            if (before == published_.cend() || !(before.value() == it.value()))
                changed.insert(it.key(), it.value());
        }
        // Stored before the empty check, so the next call compares against this state even when
        // nothing was sent.
        published_ = current;
        if (changed.isEmpty())
            return;
        QDBusMessage signal = QDBusMessage::createSignal(QString::fromLatin1(MprisBridge::objectPath),
                                                         QString::fromLatin1(propertiesInterface),
                                                         QStringLiteral("PropertiesChanged"));
        // PropertiesChanged carries the interface name, the changed values and an empty list of
        // invalidated names.
        signal << QString::fromLatin1(MprisBridge::playerInterface) << changed << QStringList();
        QDBusConnection(connectionName_).send(signal);
    }

    // Takes the current state as published, without signalling (at start).
    void markPublished()
    {
        // Called once from start() before the listener is added, so the first publish() signals
        // only real changes.
        published_ = playerProperties();
        published_.remove(QStringLiteral("Position"));
    }

private:
    static bool isPlayerMethod(const QString& member)
    {
        static const QStringList names{"Next", "Previous", "Pause", "PlayPause", "Stop", "Play",
                                       "Seek", "SetPosition", "OpenUri"};
        return names.contains(member);
    }
    static bool isRootMethod(const QString& member)
    {
        return member == QLatin1String("Raise") || member == QLatin1String("Quit");
    }

    // Returns true so callers can return its result as the handled flag of handleMessage.
    static bool replyError(const QDBusMessage& message, const QDBusConnection& connection, const char* name,
                           const QString& text)
    {
        connection.send(message.createErrorReply(QString::fromLatin1(name), text));
        return true;
    }

    bool handleProperties(const QDBusMessage& message, const QDBusConnection& connection)
    {
        const QString member = message.member();
        const QList<QVariant> args = message.arguments();
        // `known` tells an unknown interface apart from one whose map is empty.
        auto propertiesOf = [this](const QString& interface, bool& known) {
            known = true;
            if (interface == QLatin1String(MprisBridge::rootInterface))
                return rootProperties();
            if (interface == QLatin1String(MprisBridge::playerInterface))
                return playerProperties();
            known = false;
            return QVariantMap();
        };
        if (member == QLatin1String("GetAll")) {
            // Only a string argument is accepted; the check is on the variant's exact type.
            if (args.size() != 1 || args[0].metaType() != QMetaType::fromType<QString>())
                return replyError(message, connection, errorInvalidArgs, QStringLiteral("Expected an interface name"));
            bool known = false;
            const QVariantMap all = propertiesOf(args[0].toString(), known);
            if (!known)
                return replyError(message, connection, errorInvalidArgs, QStringLiteral("No such interface"));
            connection.send(message.createReply(QVariant::fromValue(all)));
            return true;
        }
        if (member == QLatin1String("Get")) {
            if (args.size() != 2 || args[0].metaType() != QMetaType::fromType<QString>()
                || args[1].metaType() != QMetaType::fromType<QString>())
                return replyError(message, connection, errorInvalidArgs,
                                  QStringLiteral("Expected an interface and a property name"));
            bool known = false;
            const QVariantMap all = propertiesOf(args[0].toString(), known);
            auto it = all.constFind(args[1].toString());
            // For Get, an unknown interface and an unknown name both give UnknownProperty, unlike
            // GetAll, which gives InvalidArgs for an unknown interface.
            if (!known || it == all.cend())
                return replyError(message, connection, errorUnknownProperty, QStringLiteral("No such property"));
            // The value is wrapped in QDBusVariant so it goes out as a variant, the reply
            // signature Get has.
            connection.send(message.createReply(QVariant::fromValue(QDBusVariant(it.value()))));
            return true;
        }
        if (member == QLatin1String("Set"))
            return replyError(message, connection, errorReadOnly, QStringLiteral("Properties are read-only"));
        return replyError(message, connection, errorUnknownMethod, QStringLiteral("No such method"));
    }

    bool handlePlayer(const QDBusMessage& message, const QDBusConnection& connection)
    {
        auto& commands = RemoteCommandCenter::shared();
        const QString member = message.member();
        const QList<QVariant> args = message.arguments();
        // Plain methods match only with no arguments; with any, they fall through to the
        // "Unexpected arguments" branch further down.
        auto needsNoArguments = [&] { return args.isEmpty(); };

        if (member == QLatin1String("Play") && needsNoArguments()) {
            // The post forms are used here on the bus thread. The send forms run inside blocks
            // queued on the main queue.
            commands.post(RemoteCommandKind::Play);
        } else if ((member == QLatin1String("Pause") || member == QLatin1String("Stop")) && needsNoArguments()) {
            commands.post(RemoteCommandKind::Pause);
        } else if (member == QLatin1String("PlayPause") && needsNoArguments()) {
            // The choice waits until the main queue runs, so it uses the rate at that moment. With
            // no item, the rate counts as 0 and Play is sent.
            Foundation::DispatchQueue::main().async([] {
                auto info = NowPlayingInfoCenter::defaultCenter().nowPlayingInfo();
                const double rate =
                    info ? NowPlayingInfoCenter::number(*info, NowPlayingProperty::playbackRate).value_or(0.0) : 0.0;
                RemoteCommandCenter::shared().send(rate > 0.0 ? RemoteCommandKind::Pause : RemoteCommandKind::Play);
            });
        } else if (member == QLatin1String("Next") && needsNoArguments()) {
            commands.post(RemoteCommandKind::NextTrack);
        } else if (member == QLatin1String("Previous") && needsNoArguments()) {
            commands.post(RemoteCommandKind::PreviousTrack);
        } else if (member == QLatin1String("Seek")) {
            if (args.size() != 1 || args[0].metaType() != QMetaType::fromType<qlonglong>())
                return replyError(message, connection, errorInvalidArgs, QStringLiteral("Expected an offset (x)"));
            // Read where the item is on the main queue, as the centres are written there.
            if (const qlonglong offset = args[0].toLongLong(); offset != 0)
                Foundation::DispatchQueue::main().async([offset] { seekBy(offset); });
        } else if (member == QLatin1String("SetPosition")) {
            if (args.size() != 2 || args[0].metaType() != QMetaType::fromType<QDBusObjectPath>()
                || args[1].metaType() != QMetaType::fromType<qlonglong>())
                return replyError(message, connection, errorInvalidArgs,
                                  QStringLiteral("Expected a track id (o) and a position (x)"));
            const QString trackId = args[0].value<QDBusObjectPath>().path();
            const qlonglong position = args[1].toLongLong();
            // Reads the metadata as a Get would, so the track id compared is the one clients see.
            const QVariantMap metadata = playerProperties().value(QStringLiteral("Metadata")).toMap();
            const QString current = metadata.value(QStringLiteral("mpris:trackid")).value<QDBusObjectPath>().path();
            const bool hasLength = metadata.contains(QStringLiteral("mpris:length"));
            const qlonglong length = metadata.value(QStringLiteral("mpris:length")).toLongLong();
            // Example: with the current id, position 2000000 and length 180000000, the position is
            // changed to 2.0 s. A stale id, the NoTrack id, a negative position or one past the
            // length is answered but ignored.
            if (trackId == current && current != QLatin1String(noTrackPath) && position >= 0
                && (!hasLength || position <= length))
                commands.postChangePlaybackPosition(static_cast<double>(position) / 1e6);
        } else if (member == QLatin1String("OpenUri")) {
            // Matches the empty SupportedUriSchemes and SupportedMimeTypes.
            return replyError(message, connection, errorNotSupported, QStringLiteral("Opening addresses is not supported"));
        } else if (isPlayerMethod(member)) {
            return replyError(message, connection, errorInvalidArgs, QStringLiteral("Unexpected arguments"));
        } else {
            return replyError(message, connection, errorUnknownMethod, QStringLiteral("No such method"));
        }
        connection.send(message.createReply());
        return true;
    }

    // Fixed values; Raise and Quit are accepted but do nothing, in line with CanRaise and CanQuit
    // false.
    static QVariantMap rootProperties()
    {
        return QVariantMap{
            {QStringLiteral("CanQuit"), false},
            {QStringLiteral("CanRaise"), false},
            {QStringLiteral("HasTrackList"), false},
            {QStringLiteral("Identity"), QStringLiteral("Thrumbelt")},
            {QStringLiteral("SupportedUriSchemes"), QStringList()},
            {QStringLiteral("SupportedMimeTypes"), QStringList()},
        };
    }

    // Each call reads the centres afresh and updates the track and artwork state, so a Get, a
    // GetAll or a publish() may change the track id or write a new artwork file.
    QVariantMap playerProperties()
    {
        auto& commands = RemoteCommandCenter::shared();
        const auto info = NowPlayingInfoCenter::defaultCenter().nowPlayingInfo();

        QString status = QStringLiteral("Stopped");
        double rate = 0.0;
        qlonglong position = 0;
        QVariantMap metadata;
        // Any published item means Playing or Paused: a rate above 0 is Playing, and 0, negative
        // or missing is Paused.
        if (info) {
            rate = NowPlayingInfoCenter::number(*info, NowPlayingProperty::playbackRate).value_or(0.0);
            status = rate > 0.0 ? QStringLiteral("Playing") : QStringLiteral("Paused");
            position = positionOf(*info);
            metadata = metadataFor(*info);
        } else {
            // With no item the track state is dropped, so the next item always gets a new id even
            // if it matches the last one.
            forgetTrack();
            metadata.insert(QStringLiteral("mpris:trackid"), QVariant::fromValue(QDBusObjectPath(noTrackPath)));
        }

        return QVariantMap{
            {QStringLiteral("PlaybackStatus"), status},
            // MPRIS rates are never 0; a pause shows in PlaybackStatus.
            {QStringLiteral("Rate"), rate > 0.0 && std::isfinite(rate) ? rate : 1.0},
            {QStringLiteral("Metadata"), metadata},
            {QStringLiteral("Volume"), 1.0},
            {QStringLiteral("Position"), position},
            {QStringLiteral("MinimumRate"), 1.0},
            {QStringLiteral("MaximumRate"), 1.0},
            {QStringLiteral("CanGoNext"), commands.nextTrackCommand().hasTargets()},
            {QStringLiteral("CanGoPrevious"), commands.previousTrackCommand().hasTargets()},
            {QStringLiteral("CanPlay"), commands.playCommand().hasTargets()},
            {QStringLiteral("CanPause"), commands.pauseCommand().hasTargets()},
            {QStringLiteral("CanSeek"), commands.seekForwardCommand().hasTargets()
                                            || commands.seekBackwardCommand().hasTargets()
                                            || commands.changePlaybackPositionCommand().hasTargets()},
            {QStringLiteral("CanControl"), true},
        };
    }

    QVariantMap metadataFor(const NowPlayingInfo& info)
    {
        std::optional<std::string> title;
        // A title of another type than std::string is treated as missing.
        if (auto it = info.find(NowPlayingProperty::title); it != info.end()) {
            if (auto text = std::any_cast<std::string>(&it->second))
                title = *text;
        }
        std::optional<double> duration = NowPlayingInfoCenter::number(info, NowPlayingProperty::playbackDuration);
        // The same rule as lengthOf(): an unusable duration is left out of both the track identity
        // and mpris:length.
        if (duration && (!std::isfinite(*duration) || *duration < 0))
            duration.reset();
        std::shared_ptr<const NowPlayingArtwork> artwork;
        if (auto it = info.find(NowPlayingProperty::artwork); it != info.end()) {
            if (auto value = std::any_cast<std::shared_ptr<const NowPlayingArtwork>>(&it->second))
                artwork = *value;
        }

        // A new track id whenever what identifies the item changes.
        if (!hasTrack_ || title != trackTitle_ || duration != trackDuration_ || artwork.get() != trackArtwork_) {
            hasTrack_ = true;
            trackTitle_ = title;
            trackDuration_ = duration;
            trackArtwork_ = artwork.get();
            ++trackNumber_;
        }
        // Compares owning pointers, so the file is rewritten only when the artwork object itself
        // changes.
        if (artwork != writtenArtwork_)
            writeArtwork(artwork);

        QVariantMap metadata;
        metadata.insert(QStringLiteral("mpris:trackid"),
                        QVariant::fromValue(QDBusObjectPath(QStringLiteral("/thrumbelt/track/%1").arg(trackNumber_))));
        if (title)
            metadata.insert(QStringLiteral("xesam:title"), QString::fromStdString(*title));
        if (duration)
            metadata.insert(QStringLiteral("mpris:length"), microseconds(*duration));
        // artUrl_ is empty when no artwork is set or when writing it failed, and the key is then
        // left out.
        if (!artUrl_.isEmpty())
            metadata.insert(QStringLiteral("mpris:artUrl"), artUrl_);
        return metadata;
    }

    void forgetTrack()
    {
        hasTrack_ = false;
        trackTitle_.reset();
        trackDuration_.reset();
        trackArtwork_ = nullptr;
        // Removes the artwork file only when one was written.
        if (writtenArtwork_)
            writeArtwork(nullptr);
    }

    // Writes the artwork to a file of its own (desktop clients cache by address) and drops the
    // previous one.
    void writeArtwork(const std::shared_ptr<const NowPlayingArtwork>& artwork)
    {
        // Dropping the old file first means any early return below leaves no artUrl.
        removeArtworkFile();
        writtenArtwork_ = artwork;
        if (!artwork)
            return;
        QSize size = artwork->bounds();
        // An artwork without bounds is drawn at a fallback size.
        if (size.isEmpty())
            size = QSize(300, 300);
        const QImage image = artwork->image(size);
        if (image.isNull())
            return;
        std::error_code ec;
        const std::filesystem::path folder =
            std::filesystem::path(Foundation::AppDirectories::caches()) / "NowPlaying";
        // A failure here is not checked; it shows as a failed save below.
        std::filesystem::create_directories(folder, ec);
        static std::atomic<unsigned long long> counter{0};
        const std::filesystem::path file =
            folder / ("artwork-" + std::to_string(::getpid()) + "-" + std::to_string(++counter) + ".png");
        if (!image.save(QString::fromStdString(file.string()), "PNG"))
            return;
        artPath_ = QString::fromStdString(file.string());
        // A proper file URI: spaces, "#", "%" and non-ASCII characters in the data folder are
        // percent-encoded.
        artUrl_ = QString::fromLatin1(QUrl::fromLocalFile(artPath_).toEncoded(QUrl::FullyEncoded));
    }

    void removeArtworkFile()
    {
        // A failed removal is ignored, and the path and URL are cleared either way.
        if (!artPath_.isEmpty()) {
            std::error_code ec;
            std::filesystem::remove(artPath_.toStdString(), ec);
        }
        artPath_.clear();
        artUrl_.clear();
    }

    QString connectionName_;
    // The Player properties last signalled or marked, without Position; publish() diffs against
    // it.
    QVariantMap published_;
    bool hasTrack_ = false;
    std::optional<std::string> trackTitle_;
    std::optional<double> trackDuration_;
    // The artwork address only, used for identity; writtenArtwork_ is what keeps the artwork
    // alive.
    const void* trackArtwork_ = nullptr;
    unsigned long long trackNumber_ = 0;
    // The artwork whose file is on disk; null once forgetTrack() or writeArtwork(nullptr) ran.
    std::shared_ptr<const NowPlayingArtwork> writtenArtwork_;
    QString artPath_;
    QString artUrl_;
};

// Hands now-playing changes to the bus thread, at most one pending hand-over at a time.
struct Channel {
    std::mutex mutex;
    // Cleared by stop() under `mutex`, so no call is queued to an object being deleted; QPointer
    // also reads null once the object is gone.
    QPointer<MprisObject> object;
    // Set while a publish() is queued and not yet started.
    std::atomic<bool> pending{false};

    static void changed(const std::shared_ptr<Channel>& channel)
    {
        // A change arriving while a hand-over is queued adds nothing: that publish() reads the
        // newest state anyway.
        if (channel->pending.exchange(true))
            return;
        std::lock_guard lock(channel->mutex);
        MprisObject* target = channel->object.data();
        if (!target) {
            // Without a target the flag is reset, so a later change tries again.
            channel->pending = false;
            return;
        }
        QMetaObject::invokeMethod(
            target,
            [channel, target] {
                // Cleared before publish() reads the state, so a change made during the read
                // queues one more call.
                channel->pending = false;
                target->publish();
            },
            Qt::QueuedConnection);
    }
};

// Checks only the environment and the socket file, not whether a bus answers; start() finds that
// out.
bool sessionBusLikely()
{
    if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address)
        return true;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
        std::error_code ec;
        return std::filesystem::exists(std::filesystem::path(runtime) / "bus", ec);
    }
    return false;
}

} // namespace

struct MprisBridge::Impl {
    // Guards every field below; stop() moves them out under it and does the slow teardown without
    // it.
    mutable std::mutex mutex;
    QThread* thread = nullptr;
    MprisObject* object = nullptr;
    QString connectionName;
    QString busName;
    std::shared_ptr<Channel> channel;
    // The token given by addChangeListener, used by stop() to remove the listener.
    NowPlayingInfoCenter::ListenerToken listener;
};

MprisBridge& MprisBridge::shared()
{
    static MprisBridge* bridge = new MprisBridge; // outlives the application object; never destroyed
    return *bridge;
}

void MprisBridge::startOnDesktopSession()
{
    static std::atomic<bool> decided{false};
    // Only the first call goes on; later ones return even if this first one does not start the
    // bridge.
    if (decided.load(std::memory_order_acquire) || decided.exchange(true))
        return;
    // Skipped when the main loop is not the real one, or when no session bus is likely to be
    // present.
    if (Foundation::MainLoop::instance().driver() != Foundation::MainLoop::Driver::Real || !sessionBusLikely())
        return;
    Foundation::DispatchQueue::main().async([] {
        // Checked when the block runs, as start() needs a QCoreApplication.
        if (QCoreApplication::instance())
            MprisBridge::shared().start();
    });
}

MprisBridge::MprisBridge() : impl_(std::make_unique<Impl>()) {}

MprisBridge::~MprisBridge()
{
    // The shared bridge is never destroyed, so this runs only for bridges made with the
    // constructor.
    stop();
}

bool MprisBridge::start(const std::string& busAddress)
{
    stop();
    static std::atomic<int> connections{0};
    // A fresh name on each start, so a later start never gets back a connection an earlier stop()
    // disconnected.
    const QString connectionName = QStringLiteral("thrumbelt-mpris-%1").arg(++connections);
    QDBusConnection connection =
        busAddress.empty() ? QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName)
                           : QDBusConnection::connectToBus(QString::fromStdString(busAddress), connectionName);
    // A connection without a bus interface cannot take names, so it counts as failed too.
    if (!connection.isConnected() || !connection.interface()) {
        QDBusConnection::disconnectFromBus(connectionName);
        return false;
    }

    auto* thread = new QThread;
    thread->setObjectName(QStringLiteral("MPRIS"));
    auto* object = new MprisObject(connectionName);
    // Moved before registration, so Qt delivers its calls on the new thread.
    object->moveToThread(thread);
    thread->start();

    // On failure it removes what was registered, then stops the thread before deleting the object
    // that lives on it.
    auto finish = [&](bool ok) {
        if (!ok) {
            connection.unregisterObject(QString::fromLatin1(objectPath));
            QDBusConnection::disconnectFromBus(connectionName);
            thread->quit();
            thread->wait();
            delete object;
            delete thread;
        }
        return ok;
    };
    if (!connection.registerVirtualObject(QString::fromLatin1(objectPath), object, QDBusConnection::SingleNode))
        return finish(false);
    QString name = QString::fromLatin1(serviceName);
    if (!connection.registerService(name)) {
        // Example: with the name held elsewhere and pid 4242, the bridge tries serviceName +
        // ".instance4242" instead.
        name = QString::fromLatin1(serviceName) + QStringLiteral(".instance%1").arg(::getpid());
        if (!connection.registerService(name))
            return finish(false);
    }

    auto channel = std::make_shared<Channel>();
    channel->object = object;
    // Blocks until the object's thread has recorded the initial state, and so runs before the
    // listener can queue any publish().
    QMetaObject::invokeMethod(object, [object] { object->markPublished(); }, Qt::BlockingQueuedConnection);
    // The listener shares ownership of the channel, so the channel outlives the object it points
    // to.
    auto listener = NowPlayingInfoCenter::defaultCenter().addChangeListener([channel] { Channel::changed(channel); });

    // Publishes the running state last, so isRunning() is true only once everything above has
    // succeeded.
    std::lock_guard lock(impl_->mutex);
    impl_->thread = thread;
    impl_->object = object;
    impl_->connectionName = connectionName;
    impl_->busName = name;
    impl_->channel = std::move(channel);
    impl_->listener = std::move(listener);
    return true;
}

void MprisBridge::stop()
{
    // A local Impl holds the moved-out fields so the teardown runs without impl_->mutex.
    Impl state;
    {
        std::lock_guard lock(impl_->mutex);
        if (!impl_->thread)
            return;
        state.thread = std::exchange(impl_->thread, nullptr);
        state.object = std::exchange(impl_->object, nullptr);
        state.connectionName = std::exchange(impl_->connectionName, QString());
        state.busName = std::exchange(impl_->busName, QString());
        state.channel = std::move(impl_->channel);
        state.listener = std::move(impl_->listener);
    }
    // Removed first, so no new change reaches the channel during the teardown below.
    NowPlayingInfoCenter::defaultCenter().removeChangeListener(state.listener);
    {
        // Taken under the channel's mutex, so a Channel::changed() already running either queues
        // its call before this or sees null.
        std::lock_guard lock(state.channel->mutex);
        state.channel->object = nullptr;
    }
    QDBusConnection connection(state.connectionName);
    connection.unregisterService(state.busName);
    // The service name is given up before the object goes, so clients do not reach a path with no
    // object behind it.
    connection.unregisterObject(QString::fromLatin1(objectPath));
    QDBusConnection::disconnectFromBus(state.connectionName);
    state.thread->quit();
    state.thread->wait();
    delete state.object; // its thread has finished; queued calls to it are dropped with it
    delete state.thread;
}

bool MprisBridge::isRunning() const
{
    std::lock_guard lock(impl_->mutex);
    return impl_->thread != nullptr;
}

std::string MprisBridge::busName() const
{
    std::lock_guard lock(impl_->mutex);
    return impl_->busName.toStdString();
}

void MprisBridge::flushForTesting()
{
    MprisObject* object = nullptr;
    {
        std::lock_guard lock(impl_->mutex);
        object = impl_->object;
    }
    if (object)
        QMetaObject::invokeMethod(object, [] {}, Qt::BlockingQueuedConnection);
}

} // namespace Media
