/*
 * Keeps an item's properties in a name-keyed map of std::any and reads them back through typed
 * accessors, which treat a missing or wrongly typed value as absent. The playback duration is the
 * one property that can be computed: when the map lacks it and a loader was given,
 * playbackDuration runs the loader once and caches the result, and valueForProperty routes to it
 * so both paths return the same number.
 */
#include "MediaItem.h"

namespace Media {

MediaItem::MediaItem(Properties properties) : properties_(std::move(properties)) {}

MediaItem::MediaItem(Properties properties, DurationLoader durationLoader)
    : properties_(std::move(properties)), durationLoader_(std::move(durationLoader))
{
}

std::any MediaItem::valueForProperty(const std::string& name) const
{
    // A stored duration entry wins, and the loader is consulted only when that entry is missing.
    if (name == MediaItemProperty::playbackDuration && !properties_.contains(name) && durationLoader_) {
        return playbackDuration();
    }
    auto it = properties_.find(name);
    return it == properties_.end() ? std::any{} : it->second;
}

std::optional<std::string> MediaItem::text(const std::string& name) const
{
    auto it = properties_.find(name);
    if (it == properties_.end()) {
        return std::nullopt;
    }
    // A value of another type, such as a const char* stored under title, gives nullopt rather than
    // a conversion.
    if (const auto* value = std::any_cast<std::string>(&it->second)) {
        return *value;
    }
    return std::nullopt;
}

PersistentID MediaItem::persistentID() const
{
    auto it = properties_.find(MediaItemProperty::persistentID);
    if (it != properties_.end()) {
        if (const auto* value = std::any_cast<PersistentID>(&it->second)) {
            return *value;
        }
    }
    return 0;
}

std::optional<std::string> MediaItem::title() const { return text(MediaItemProperty::title); }
std::optional<std::string> MediaItem::artist() const { return text(MediaItemProperty::artist); }
std::optional<std::string> MediaItem::albumTitle() const { return text(MediaItemProperty::albumTitle); }

double MediaItem::playbackDuration() const
{
    auto it = properties_.find(MediaItemProperty::playbackDuration);
    if (it != properties_.end()) {
        // Because the entry exists, a wrongly typed one gives 0 and the loader is never asked.
        const auto* value = std::any_cast<double>(&it->second);
        return value ? *value : 0.0;
    }
    if (!durationLoader_) {
        return 0.0;
    }
    // call_once runs the loader at most once across threads, and concurrent callers wait for it.
    // If the loader throws, a later call tries again.
    std::call_once(durationOnce_, [this] { loadedDuration_ = durationLoader_(); });
    return loadedDuration_;
}

std::optional<Foundation::URL> MediaItem::assetURL() const
{
    auto it = properties_.find(MediaItemProperty::assetURL);
    if (it != properties_.end()) {
        if (const auto* value = std::any_cast<Foundation::URL>(&it->second)) {
            return *value;
        }
    }
    return std::nullopt;
}

std::shared_ptr<const MediaItemArtwork> MediaItem::artwork() const
{
    auto it = properties_.find(MediaItemProperty::artwork);
    if (it != properties_.end()) {
        if (const auto* value = std::any_cast<std::shared_ptr<const MediaItemArtwork>>(&it->second)) {
            return *value;
        }
    }
    return nullptr;
}

} // namespace Media
