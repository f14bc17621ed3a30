#pragma once
// Internal: draws layer trees with QPainter (raster), and works out which area of the root a
// layer covers for repainting.
#include "Platform/UI/Geometry.h"

class QPainter;
class QTransform;

namespace UI {

class Layer;

class LayerRenderer {
public:
    // Draws `layer` and its subtree in the layer's own bounds coordinates (its position and
    // transform are not applied), with the painter's current transform and clip.
    static void renderTree(const Layer& layer, QPainter& painter);
    // Draws a root layer clipped to `dirty` (root coordinates) at `scale` device pixels per point.
    static void renderRoot(const Layer& root, QPainter& painter, const Rect& dirty, double scale);
    // The area `layer` (with its sublayers when `subtree`) covers in its root's coordinates, as
    // drawn now, shadows included.
    static Rect coverageInRoot(const Layer& layer, bool subtree);
    // How many layers the last renders drew (for tests and benchmarks).
    static long long layersDrawn();

private:
    static void render(const Layer& layer, QPainter& painter, const QTransform& toDevice, double opacity,
                       bool withMask);
};

} // namespace UI
