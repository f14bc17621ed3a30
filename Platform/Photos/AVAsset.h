#pragma once
// A playable audiovisual asset: what a video request of the image manager delivers. The only
// kind here is a file-based one (URLAsset), which gives the file's location and its duration.
#include "Platform/Foundation/URL.h"
#include "Platform/Photos/MediaTypes.h"

#include <memory>

namespace Photos {

class AVAsset {
public:
    virtual ~AVAsset() = default;
    virtual MediaTime duration() const = 0;
};

class URLAsset : public AVAsset {
public:
    // `durationSeconds` as probed by the library (timescale 600).
    URLAsset(Foundation::URL url, double durationSeconds)
        : url_(std::move(url)), duration_(MediaTime::fromSeconds(durationSeconds, 600)) {}

    const Foundation::URL& url() const { return url_; }
    MediaTime duration() const override { return duration_; }

private:
    Foundation::URL url_;
    MediaTime duration_;
};

} // namespace Photos
