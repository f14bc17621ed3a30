/*
 * Draws a view's layer tree, after any pending layout, into a transparent image the size of its
 * bounds at a given pixel scale, and can save that image as PNG.
 */
#include "Platform/UI/Snapshot.h"

#include "Platform/UI/Layer.h"
#include "Platform/UI/LayerRenderer.h"
#include "Platform/UI/Screen.h"

#include <QImage>
#include <QPainter>

#include <cmath>

namespace UI {

std::shared_ptr<Image> snapshot(View& view, double scale)
{
    if (scale <= 0) scale = Screen::main().scale();
    view.layoutIfNeeded();
    Rect b = view.bounds();
    if (b.isEmpty()) return nullptr;
    // The pixel size rounds up, so bounds 10.3 points wide at scale 2 give a 21-pixel-wide image.
    QImage img(int(std::ceil(b.width() * scale)), int(std::ceil(b.height() * scale)), QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    {
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.scale(scale, scale);
        // Scaling comes first, so the translation is in points and moves the bounds origin to
        // pixel 0.
        p.translate(-b.x(), -b.y());
        LayerRenderer::renderTree(view.layer(), p);
    }
    return Image::fromQImage(img, scale);
}

bool writeSnapshotPNG(View& view, const std::string& path, double scale)
{
    auto img = snapshot(view, scale);
    return img && img->writePNG(path);
}

} // namespace UI
