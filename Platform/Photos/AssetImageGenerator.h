#pragma once
// Still frames of a playable asset. With appliesPreferredTrackTransform the frame is turned
// upright by the video's display matrix.
#include "Platform/Photos/AVAsset.h"

#include <memory>

namespace UI {
class Image;
}

namespace Photos {

class AssetImageGenerator {
public:
    explicit AssetImageGenerator(std::shared_ptr<const AVAsset> asset) : asset_(std::move(asset)) {}

    bool appliesPreferredTrackTransform = false;

    // The frame shown at `time` (its full frame size, scale 1). Throws Foundation::Error, with a
    // localised description, when the asset is not file-based, the file cannot be read or holds no
    // frame there. `actualTime`, when given, receives the time asked for.
    std::shared_ptr<UI::Image> copyImage(MediaTime time, MediaTime* actualTime = nullptr) const;

private:
    std::shared_ptr<const AVAsset> asset_;
};

} // namespace Photos
