#pragma once
// The desktop's media controls for the two process-wide centres: the now-playing information is
// published, and the transport commands are received, as an MPRIS 2 media player on a D-Bus bus
// (service org.mpris.MediaPlayer2.thrumbelt, object /org/mpris/MediaPlayer2, interfaces
// org.mpris.MediaPlayer2 and org.mpris.MediaPlayer2.Player). Media keys, the desktop's player
// widget and playerctl then drive the app.
//
//   Play, Pause       -> the play and pause commands (Stop acts as Pause)
//   PlayPause         -> pause while the now-playing rate is above 0, play otherwise
//   Next, Previous    -> the next-track and previous-track commands
//   Seek(offset)      -> change playback position to Position + offset (read on the main queue),
//                        at least 0; past the item's length the next-track command, as MPRIS asks;
//                        an offset of 0, or no item published, does nothing
//   SetPosition(t, p) -> change playback position to p, for the current track t only and for
//                        0 <= p <= its length (otherwise ignored, as MPRIS asks)
//
// Commands are answered on the bus at once and delivered to the targets on the main queue.
// Properties are read from the centres when asked; a change of the now-playing information is
// signalled with PropertiesChanged (Position excepted, as MPRIS asks). Metadata holds
// mpris:trackid (a new one whenever title, duration or artwork change), xesam:title, mpris:length
// and mpris:artUrl (the artwork written as a PNG file to the Caches folder).
//
// The bus side runs on a thread of its own. Without a bus the centres simply work in-process.
#include <memory>
#include <string>

namespace Media {

class MprisBridge {
public:
    static constexpr const char* serviceName = "org.mpris.MediaPlayer2.thrumbelt";
    static constexpr const char* objectPath = "/org/mpris/MediaPlayer2";
    static constexpr const char* rootInterface = "org.mpris.MediaPlayer2";
    static constexpr const char* playerInterface = "org.mpris.MediaPlayer2.Player";

    // The process-wide bridge (never destroyed).
    static MprisBridge& shared();

    // On a desktop session (real main-loop driver, and $DBUS_SESSION_BUS_ADDRESS set or
    // $XDG_RUNTIME_DIR/bus present) schedules start() of the shared bridge on the main queue, once
    // per process; otherwise does nothing. The centres call it on first use. Thread-safe.
    static void startOnDesktopSession();

    MprisBridge();
    ~MprisBridge();
    MprisBridge(const MprisBridge&) = delete;
    MprisBridge& operator=(const MprisBridge&) = delete;

    // Connects to the bus at `busAddress` (empty: the session bus), takes the service name (when
    // another process holds it: the name + ".instance" + the process id) and publishes the shared
    // centres. A running bridge is stopped first. Returns false, and stays stopped, when no bus
    // can be reached or no name can be taken. Needs a QCoreApplication.
    bool start(const std::string& busAddress = {});
    // Leaves the bus. Safe when not running.
    void stop();
    bool isRunning() const;
    // The bus name taken ("" when not running).
    std::string busName() const;

    // Test hook: returns once the bus side has handled every change posted before the call.
    void flushForTesting();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace Media
