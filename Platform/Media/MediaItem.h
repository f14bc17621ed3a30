#pragma once
// One item of the music library. Items are immutable, shared objects
// (std::shared_ptr<const MediaItem>): queries hand them out, and the play queue passes them in
// notifications. Properties are read by name (valueForProperty) or through the typed accessors.
#include "MediaItemArtwork.h"
#include "PersistentID.h"

#include "Platform/Foundation/URL.h"

#include <any>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace Media {

// Property names, and the type a property's value has when present.
namespace MediaItemProperty {
inline const std::string persistentID = "persistentID";         // PersistentID
inline const std::string title = "title";                       // std::string
inline const std::string artist = "artist";                     // std::string
inline const std::string albumTitle = "albumTitle";             // std::string
inline const std::string playbackDuration = "playbackDuration"; // double, seconds
inline const std::string assetURL = "assetURL";                 // Foundation::URL (a file URL)
inline const std::string artwork = "artwork";                   // std::shared_ptr<const MediaItemArtwork>
} // namespace MediaItemProperty

class MediaItem {
public:
    using Properties = std::map<std::string, std::any>;
    // Computes the playback duration in seconds when it is first asked for.
    using DurationLoader = std::function<double()>;

    // An item with exactly these properties (values of the types listed above; a value of another
    // type is kept and handed out by valueForProperty, but the typed accessors treat it as absent).
    explicit MediaItem(Properties properties);
    // The same, with a playback duration computed on first use (a "playbackDuration" entry in
    // `properties` takes precedence).
    MediaItem(Properties properties, DurationLoader durationLoader);

    // The value of a property, or an empty std::any when the item has none.
    std::any valueForProperty(const std::string& name) const;

    PersistentID persistentID() const;              // 0 when absent
    std::optional<std::string> title() const;
    std::optional<std::string> artist() const;
    std::optional<std::string> albumTitle() const;
    // Seconds, equal to the decoded length of the file (0 when unknown). Safe from any thread.
    double playbackDuration() const;
    std::optional<Foundation::URL> assetURL() const;
    std::shared_ptr<const MediaItemArtwork> artwork() const; // null when the item has none

private:
    std::optional<std::string> text(const std::string& name) const;

    Properties properties_;
    DurationLoader durationLoader_;
    mutable std::once_flag durationOnce_;
    mutable double loadedDuration_ = 0;
};

using MediaItemPtr = std::shared_ptr<const MediaItem>;

} // namespace Media
