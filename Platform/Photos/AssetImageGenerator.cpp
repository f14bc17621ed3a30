/*
 * Gets a still frame of a file-based asset through detail::videoFrame and wraps it as a UI::Image
 * at scale 1, raising a Foundation::Error for a non-file asset, an invalid time or no frame.
 */
#include "AssetImageGenerator.h"

#include "VideoFile.h"

#include "Platform/Foundation/Error.h"
#include "Platform/UI/Image.h"

namespace Photos {

std::shared_ptr<UI::Image> AssetImageGenerator::copyImage(MediaTime time, MediaTime* actualTime) const
{
    auto urlAsset = std::dynamic_pointer_cast<const URLAsset>(asset_);
    if (!urlAsset) throw Foundation::Error("Photos.AssetImageGenerator", -11800, "The operation could not be completed: the asset is not a file.");
    if (!time.isValid()) throw Foundation::Error("Photos.AssetImageGenerator", -11800, "The operation could not be completed: the time is not valid.");
    std::string error;
    QImage frame = detail::videoFrame(urlAsset->url().path(), time.seconds(), appliesPreferredTrackTransform, &error);
    if (frame.isNull()) {
        throw Foundation::Error("Photos.AssetImageGenerator", -11832, "The operation could not be completed. " + error);
    }
    // Reports the time asked for, not the decoded frame's own timestamp.
    if (actualTime) *actualTime = time;
    return UI::Image::fromQImage(frame, 1.0);
}

} // namespace Photos
