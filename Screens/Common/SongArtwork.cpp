/*
 * Renders a song's artwork at the pixel size it will be shown at and wraps it as an image that
 * carries the main screen's scale.
 */
#include "Screens/Common/SongArtwork.h"

#include "Platform/Media/MediaItemArtwork.h"
#include "Platform/UI/Screen.h"

#include <QSize>

#include <algorithm>
#include <cmath>

std::shared_ptr<UI::Image> songArtwork(const Media::MediaItem& song, UI::Size points)
{
    auto artwork = song.artwork();
    if (!artwork) return nullptr;
    const double scale = UI::Screen::main().scale();
    // The pixel size is points × scale, rounded to nearest, at least 1 each way. For example, 52
    // points at scale 3 asks for 156 pixels, and a zero size asks for 1×1.
    const QSize pixels(std::max(1, static_cast<int>(std::lround(points.width * scale))),
                       std::max(1, static_cast<int>(std::lround(points.height * scale))));
    auto image = artwork->image(pixels);
    if (!image) return nullptr;
    return UI::Image::fromQImage(*image, scale);
}
