#pragma once
// What the app is playing, as the system shows it outside the app (the desktop's player widget,
// playerctl; see MprisBridge.h): one dictionary from property name to value, or none.
#include "CallbackList.h"

#include <QImage>
#include <QSize>

#include <any>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace Media {

// An image the system may ask for at any size: the size it is shown at by default and a handler
// that returns the image for a requested size.
class NowPlayingArtwork {
public:
    using RequestHandler = std::function<QImage(QSize)>;

    NowPlayingArtwork(QSize boundsSize, RequestHandler requestHandler);

    QSize bounds() const { return bounds_; }
    // The handler's image for `size` (a null image without a handler). Any thread.
    QImage image(QSize size) const;

private:
    QSize bounds_;
    RequestHandler handler_;
};

// Property names of the now-playing information, and the type their values have.
namespace NowPlayingProperty {
inline const std::string title = "title";                             // std::string
inline const std::string artwork = "artwork";                         // std::shared_ptr<const NowPlayingArtwork>
inline const std::string elapsedPlaybackTime = "elapsedPlaybackTime"; // number of seconds
inline const std::string playbackDuration = "playbackDuration";       // number of seconds
inline const std::string playbackRate = "playbackRate";               // number: 1.0 playing, 0.0 paused
} // namespace NowPlayingProperty

using NowPlayingInfo = std::map<std::string, std::any>;

class NowPlayingInfoCenter {
public:
    using ChangeListener = std::function<void()>;
    // Opaque; pass it to removeChangeListener.
    using ListenerToken = CallbackList<ChangeListener>::Token;

    // The process-wide centre. Its first use also connects the desktop's media controls when the
    // program runs on a desktop session (see MprisBridge.h).
    static NowPlayingInfoCenter& defaultCenter();

    NowPlayingInfoCenter();
    NowPlayingInfoCenter(const NowPlayingInfoCenter&) = delete;
    NowPlayingInfoCenter& operator=(const NowPlayingInfoCenter&) = delete;

    // A copy of the information (none until something was set). Thread-safe.
    std::optional<NowPlayingInfo> nowPlayingInfo() const;
    // Replaces the information (none clears it), then tells the listeners. Thread-safe.
    void setNowPlayingInfo(std::optional<NowPlayingInfo> info);

    // `listener` runs on the thread that set the information, after it was stored.
    ListenerToken addChangeListener(ChangeListener listener);
    void removeChangeListener(const ListenerToken& token);

    // A number stored under `key` (double, float or an integer type), or none.
    static std::optional<double> number(const NowPlayingInfo& info, const std::string& key);

    // Test hook: back to no information (listeners stay and are told).
    void resetForTesting();

private:
    mutable std::mutex mutex_;
    std::optional<NowPlayingInfo> info_;
    CallbackList<ChangeListener> listeners_;
};

} // namespace Media
