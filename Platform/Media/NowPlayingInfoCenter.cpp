/*
 * Keeps one process-wide now-playing dictionary behind a mutex and tells the registered listeners
 * after each replacement. The artwork builds no image itself; it asks its caller-supplied handler
 * for an image at the requested size. number() reads a numeric property stored under any of
 * several arithmetic types.
 */
#include "NowPlayingInfoCenter.h"

#include "MprisBridge.h"

#include <cstdint>
#include <utility>

namespace Media {

NowPlayingArtwork::NowPlayingArtwork(QSize boundsSize, RequestHandler requestHandler)
    : bounds_(boundsSize), handler_(std::move(requestHandler))
{
}

QImage NowPlayingArtwork::image(QSize size) const
{
    return handler_ ? handler_(size) : QImage();
}

NowPlayingInfoCenter& NowPlayingInfoCenter::defaultCenter()
{
    static NowPlayingInfoCenter center;
    // This runs on every call, not only the first; the centre itself is built once, as a
    // function-local static.
    MprisBridge::startOnDesktopSession();
    return center;
}

NowPlayingInfoCenter::NowPlayingInfoCenter() = default;

std::optional<NowPlayingInfo> NowPlayingInfoCenter::nowPlayingInfo() const
{
    std::lock_guard lock(mutex_);
    return info_;
}

void NowPlayingInfoCenter::setNowPlayingInfo(std::optional<NowPlayingInfo> info)
{
    {
        std::lock_guard lock(mutex_);
        info_ = std::move(info);
    }
    for (const auto& listener : listeners_.snapshot()) {
        // Empty std::function entries are skipped rather than called.
        if (*listener)
            (*listener)();
    }
}

NowPlayingInfoCenter::ListenerToken NowPlayingInfoCenter::addChangeListener(ChangeListener listener)
{
    return listeners_.add(std::move(listener));
}

void NowPlayingInfoCenter::removeChangeListener(const ListenerToken& token)
{
    listeners_.remove(token);
}

std::optional<double> NowPlayingInfoCenter::number(const NowPlayingInfo& info, const std::string& key)
{
    auto it = info.find(key);
    if (it == info.end())
        return std::nullopt;
    const std::any& value = it->second;
    // any_cast needs the exact stored type, so only double, float, int and std::int64_t are read;
    // an unsigned value, for example, gives none.
    if (auto v = std::any_cast<double>(&value))
        return *v;
    if (auto v = std::any_cast<float>(&value))
        return static_cast<double>(*v);
    if (auto v = std::any_cast<int>(&value))
        return static_cast<double>(*v);
    if (auto v = std::any_cast<std::int64_t>(&value))
        return static_cast<double>(*v);
    return std::nullopt;
}

void NowPlayingInfoCenter::resetForTesting()
{
    setNowPlayingInfo(std::nullopt);
}

} // namespace Media
