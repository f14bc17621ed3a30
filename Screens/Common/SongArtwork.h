#pragma once
// A library song's artwork for the screens: the song rows, the now-playing bars and the boost
// screen's card all render it for the size they show it at, at the screen's scale.
#include "Platform/Media/MediaItem.h"
#include "Platform/UI/Geometry.h"
#include "Platform/UI/Image.h"

#include <memory>

// The song's artwork rendered for `points` at the main screen's scale (at least one pixel each
// way); null when the song has none or it cannot be read.
std::shared_ptr<UI::Image> songArtwork(const Media::MediaItem& song, UI::Size points);
