/*
 * Starts a private dbus-daemon as a child process, reads the bus address it prints, and points
 * DBUS_SESSION_BUS_ADDRESS at it while the PrivateSessionBus object lives. The destructor drops
 * the test's client connection, puts the earlier environment value back and stops the daemon. The
 * free helpers send calls to the fixed MPRIS object path on a named service through that client
 * connection. They also unpack replies: they check for an error reply, read a property through
 * Properties.Get, or convert an a{sv} dictionary into a QVariantMap. Construct the bus before any
 * code opens the session bus, so that code sees the new address.
 */
#pragma once
// A private D-Bus session bus for one test (dbus-daemon started by the test, its address in
// $DBUS_SESSION_BUS_ADDRESS while it runs) and a client connection to it.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusMetaType>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QProcess>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <cstdlib>
#include <functional>
#include <optional>
#include <string>

namespace MprisTest {

class PrivateSessionBus {
public:
    // Each failure is recorded with ADD_FAILURE and returns early, so the test keeps running with
    // an empty address and an unchanged environment.
    PrivateSessionBus()
    {
        daemon_.setProgram(QStringLiteral("dbus-daemon"));
        // --print-address=1 makes the daemon write its address on file descriptor 1 (stdout),
        // which is read below. --nofork keeps the daemon as this QProcess child, so terminate() in
        // the destructor reaches it.
        daemon_.setArguments({QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                              QStringLiteral("--print-address=1")});
        // stderr is kept apart so that the first line read from stdout is the address and not a
        // diagnostic.
        daemon_.setProcessChannelMode(QProcess::SeparateChannels);
        daemon_.start();
        if (!daemon_.waitForStarted(10000)) {
            ADD_FAILURE() << "dbus-daemon did not start (is the dbus package installed?)";
            return;
        }
        // The 10 s limit covers all the waits together; a partial line does not end the loop,
        // because canReadLine needs a newline.
        QDeadlineTimer deadline(10000);
        while (!daemon_.canReadLine() && !deadline.hasExpired())
            daemon_.waitForReadyRead(static_cast<int>(deadline.remainingTime()));
        // If the deadline expired with no full line, readLine gives an empty result, which leads
        // to the check below.
        address_ = QString::fromUtf8(daemon_.readLine()).trimmed().toStdString();
        if (address_.empty()) {
            ADD_FAILURE() << "dbus-daemon printed no address";
            return;
        }
        // The getenv pointer is copied into a std::string before setenv, which may replace the
        // buffer it points into.
        if (const char* previous = std::getenv("DBUS_SESSION_BUS_ADDRESS"))
            previous_ = previous;
        ::setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
    }

    // Order matters here: the named client connection is dropped first, then the environment is
    // restored, then the daemon gets terminate(), with kill() after 5 s if it has not exited.
    ~PrivateSessionBus()
    {
        // Qt keeps named connections; without this, the next connectToBus with the same name would
        // hand back the connection to this dead daemon.
        QDBusConnection::disconnectFromBus(clientName);
        if (previous_)
            ::setenv("DBUS_SESSION_BUS_ADDRESS", previous_->c_str(), 1);
        else
            ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
        if (daemon_.state() != QProcess::NotRunning) {
            daemon_.terminate();
            if (!daemon_.waitForFinished(5000)) {
                daemon_.kill();
                daemon_.waitForFinished(5000);
            }
        }
    }

    // A copy would restore the environment and stop the daemon a second time in its own
    // destructor.
    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

    const std::string& address() const { return address_; }

    // A client connection of the test to the bus.
    QDBusConnection client()
    {
        // Every call uses the same connection name, so repeated calls share one connection until
        // the destructor disconnects it.
        return QDBusConnection::connectToBus(QString::fromStdString(address_), clientName);
    }

    static constexpr const char* clientName = "thrumbelt-test-client";

private:
    QProcess daemon_;
    std::string address_;
    std::optional<std::string> previous_;
};

// Blocks for up to 10 s; a failure or timeout comes back as an error-type message rather than an
// exception.
inline QDBusMessage callOn(QDBusConnection& client, const std::string& busName, const char* interface,
                           const char* member, const QList<QVariant>& arguments = {})
{
    QDBusMessage message = QDBusMessage::createMethodCall(QString::fromStdString(busName),
                                                          QStringLiteral("/org/mpris/MediaPlayer2"),
                                                          QString::fromLatin1(interface), QString::fromLatin1(member));
    message.setArguments(arguments);
    return client.call(message, QDBus::Block, 10000);
}

// A player method (org.mpris.MediaPlayer2.Player); fails the test on an error reply.
inline void callPlayer(QDBusConnection& client, const std::string& busName, const char* member,
                       const QList<QVariant>& arguments = {})
{
    const QDBusMessage reply = callOn(client, busName, "org.mpris.MediaPlayer2.Player", member, arguments);
    // EXPECT rather than ASSERT, so the calling test goes on after a failed call.
    EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << member << ": " << reply.errorMessage().toStdString();
}

// A property read through org.freedesktop.DBus.Properties.Get (invalid QVariant on error).
inline QVariant getProperty(QDBusConnection& client, const std::string& busName, const char* interface,
                            const char* name)
{
    // Get takes the interface name and the property name; the single reply argument is the value
    // wrapped in a QDBusVariant.
    const QDBusMessage reply = callOn(client, busName, "org.freedesktop.DBus.Properties", "Get",
                                      {QString::fromLatin1(interface), QString::fromLatin1(name)});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    return reply.arguments().first().value<QDBusVariant>().variant();
}

// A dictionary (a{sv}) read from the bus arrives as a QDBusArgument; this turns it into a map.
inline QVariantMap mapOf(const QVariant& value)
{
    // Values that are not a QDBusArgument go through toMap(), which gives an empty map for types
    // that are not maps.
    if (value.metaType() == QMetaType::fromType<QDBusArgument>())
        return qdbus_cast<QVariantMap>(value.value<QDBusArgument>());
    return value.toMap();
}

} // namespace MprisTest
