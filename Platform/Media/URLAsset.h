#pragma once
// A media file (audio or video) at a file URL, with what the screens read from it: its duration
// and its common metadata (title, artist, artwork). The file is probed once, on the first call
// that needs it, synchronously; the object may then be read from any thread.
#include "MediaTime.h"

#include "Platform/Foundation/URL.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace Media {

// Keys of the common metadata.
inline constexpr const char* kMetadataCommonKeyTitle = "title";
inline constexpr const char* kMetadataCommonKeyArtist = "artist";
inline constexpr const char* kMetadataCommonKeyArtwork = "artwork";

struct MetadataItem {
    std::string commonKey;
    std::optional<std::string> stringValue;          // title, artist
    std::optional<std::vector<std::uint8_t>> dataValue; // artwork: the picture's encoded bytes
};

class URLAsset {
public:
    static std::shared_ptr<URLAsset> make(const Foundation::URL& url);

    const Foundation::URL& url() const { return url_; }

    // The longest of its audio and video tracks (audio to the exact frame). Invalid -- seconds
    // NaN -- when the length is unknown: a missing or unreadable file, no media in it, or a
    // container that does not tell.
    Time duration() const;
    // Title, artist and artwork, in that order, each only when the file carries it.
    std::vector<MetadataItem> commonMetadata() const;
    bool hasAudio() const;
    bool hasVideo() const;

    explicit URLAsset(Foundation::URL url) : url_(std::move(url)) {}

private:
    struct Probe {
        Time duration;
        std::vector<MetadataItem> metadata;
        bool hasAudio = false;
        bool hasVideo = false;
    };
    const Probe& probe() const;

    Foundation::URL url_;
    mutable std::once_flag once_;
    mutable Probe probe_;
};

} // namespace Media
