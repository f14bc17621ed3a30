#pragma once
// Pictures of views: a view and its subviews as drawn now, in the view's bounds, to an image or
// a PNG file. (Window::renderImage gives the whole screen.)
#include "Platform/UI/Image.h"
#include "Platform/UI/View.h"

#include <memory>
#include <string>

namespace UI {

// `scale` pixels per point (0: the main screen's scale). None for an empty view.
std::shared_ptr<Image> snapshot(View& view, double scale = 0);
// Writes snapshot(view, scale) as PNG; false when it could not be written.
bool writeSnapshotPNG(View& view, const std::string& path, double scale = 0);

} // namespace UI
