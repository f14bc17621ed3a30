/*
 * Paints a layer tree with QPainter by recursing through each layer in the order shadow,
 * background, contents, sublayers, border. Opacity is multiplied down the tree, and each
 * sublayer's transform is composed onto its parent's device transform. A masked layer is painted
 * into an offscreen device-pixel image, cut by the mask's rendered alpha, then composited back.
 * Shadows come from rasterising a shape, or the layer's own drawing, and blurring its alpha; plain
 * rounded-shape shadows go into a small most-recently-used cache shared by all renders. Animated
 * values are evaluated into each layer's renderValues_ when its render starts, so presented()
 * reflects animations only inside that render.
 */
#include "Platform/UI/LayerRenderer.h"

#include "Platform/Foundation/MainLoop.h"
#include "Platform/UI/GraphicsContext.h"
#include "Platform/UI/Layer.h"

#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <list>
#include <map>
#include <tuple>

namespace UI {

namespace {

// Incremented once for each layer that actually paints (hidden and near-transparent layers
// excluded); read through layersDrawn().
long long gLayersDrawn = 0;

// Maps a, b, c, d, tx, ty onto QTransform's m11, m12, m21, m22, dx, dy, so a point transforms the
// same way under both.
QTransform toQ(const AffineTransform& t) { return QTransform(t.a, t.b, t.c, t.d, t.tx, t.ty); }

// A zero or negative radius gives a plain rectangle; otherwise the rounded rectangle rounds only
// the corners in `corners`.
QPainterPath shapeOf(const Rect& bounds, double radius, unsigned corners)
{
    if (radius <= 0) {
        QPainterPath p;
        p.addRect(QRectF(bounds.x(), bounds.y(), bounds.width(), bounds.height()));
        return p;
    }
    return Path::roundedRect(bounds, radius, corners).qpath();
}

// Three box blurs approximate a Gaussian of `sigma` pixels on the alpha channel.
void blurAlpha(std::vector<float>& a, int w, int h, double sigma)
{
    // Up to about sigma 0.56 the box width rounds to 1 (r = 0), so the passes would change
    // nothing; this cut-off only skips some of that work.
    if (sigma < 0.3) return;
    // Three box passes of width b have variance (b² − 1) / 4, hence b = sqrt(4σ² + 1). For σ = 3,
    // b = round(6.08) = 6, r = 3, and the window actually used is 2r + 1 = 7.
    int box = std::max(1, int(std::lround(std::sqrt(4 * sigma * sigma + 1))));
    int r = box / 2;
    std::vector<float> tmp(a.size());
    // One separable pass slides a running sum over 2r + 1 samples along every row (horizontal) or
    // column. Samples past the edges count as 0, so blurred edges fade toward transparent.
    auto pass = [&](std::vector<float>& src, std::vector<float>& dst, bool horizontal) {
        int n = horizontal ? w : h, lines = horizontal ? h : w;
        float norm = 1.0f / float(2 * r + 1);
        for (int l = 0; l < lines; ++l) {
            auto at = [&](int i) -> float& { return horizontal ? src[std::size_t(l * w + i)] : src[std::size_t(i * w + l)]; };
            auto out = [&](int i) -> float& { return horizontal ? dst[std::size_t(l * w + i)] : dst[std::size_t(i * w + l)]; };
            float sum = 0;
            // Primes the sum with the window centred on sample 0; only indices 0..r fall inside.
            for (int i = -r; i <= r; ++i) sum += (i >= 0 && i < n) ? at(i) : 0;
            for (int i = 0; i < n; ++i) {
                out(i) = sum * norm;
                // After writing sample i, the window moves to i + 1: the sample entering on the
                // right is added and the one leaving on the left is dropped.
                int add = i + r + 1, sub = i - r;
                if (add < n) sum += at(add);
                if (sub >= 0) sum -= at(sub);
            }
        }
    };
    // Each round blurs horizontally into tmp, then vertically back into `a`, so after three rounds
    // the result is in `a`.
    for (int k = 0; k < 3; ++k) {
        pass(a, tmp, true);
        pass(tmp, a, false);
    }
}

QImage shadowFromAlpha(const QImage& source, const QColor& color, double sigma)
{
    int w = source.width(), h = source.height();
    std::vector<float> a(std::size_t(w) * std::size_t(h));
    for (int y = 0; y < h; ++y) {
        // Pixels are read as 32-bit QRgb, which matches the ARGB32_Premultiplied images this file
        // passes in; only the alpha is kept.
        const QRgb* line = reinterpret_cast<const QRgb*>(source.constScanLine(y));
        for (int x = 0; x < w; ++x) a[std::size_t(y * w + x)] = float(qAlpha(line[x])) / 255.0f;
    }
    blurAlpha(a, w, h, sigma);
    QImage out(w, h, QImage::Format_ARGB32_Premultiplied);
    double ca = color.alphaF();
    for (int y = 0; y < h; ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < w; ++x) {
            // Blurred alpha is scaled by the colour's alpha, and RGB by that result, because the
            // output is premultiplied. For example, blur 0.5 and colour alpha 0.4 give alpha 0.2,
            // stored as 51.
            double alpha = std::clamp(double(a[std::size_t(y * w + x)]) * ca, 0.0, 1.0);
            line[x] = qRgba(int(color.red() * alpha + 0.5), int(color.green() * alpha + 0.5), int(color.blue() * alpha + 0.5),
                            int(alpha * 255 + 0.5));
        }
    }
    return out;
}

// Shape shadows are cached by everything that changes their pixels.
using ShadowKey = std::tuple<int, int, double, double, double, double, double, unsigned, QRgb, double, double>;
// The front entry is the most recently used. find moves a hit to the front with splice, without
// copying the image, and put drops the oldest entry past 64. put is only called after a miss, so
// keys stay unique.
struct ShadowCache {
    std::list<std::pair<ShadowKey, QImage>> entries;
    QImage* find(const ShadowKey& k)
    {
        for (auto it = entries.begin(); it != entries.end(); ++it) {
            if (it->first == k) {
                entries.splice(entries.begin(), entries, it);
                return &entries.front().second;
            }
        }
        return nullptr;
    }
    void put(const ShadowKey& k, QImage img)
    {
        entries.emplace_front(k, std::move(img));
        if (entries.size() > 64) entries.pop_back();
    }
};
ShadowCache& shadowCache()
{
    // A function-local static, so there is one cache for the whole process, built on first use.
    static ShadowCache cache;
    return cache;
}

// The square root of |determinant| is the uniform scale of a similarity transform; a scale of 2
// with any rotation gives 2.
double deviceScaleOf(const QTransform& t) { return std::sqrt(std::abs(t.determinant())); }

} // namespace

long long LayerRenderer::layersDrawn() { return gLayersDrawn; }

void LayerRenderer::renderTree(const Layer& layer, QPainter& painter)
{
    // The painter's current transform and opacity become the starting point, so the tree draws
    // where the caller has already placed the painter.
    QTransform t = painter.worldTransform();
    double o = painter.opacity();
    painter.save();
    render(layer, painter, t, o, true);
    painter.restore();
}

namespace {

// Fills `rect`; a rectangle less than one device pixel thin (a hairline at a small scale) is
// widened to one whole device pixel around its middle, so it never fades away.
void fillAtLeastOnePixel(QPainter& painter, const QRectF& rect, const QColor& color)
{
    // The world transform is in logical units; multiplying by the device pixel ratio measures the
    // rectangle in device pixels. For example, a 0.5-wide line at ratio 1 becomes one whole pixel
    // at floor(centre x).
    const double ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QTransform t = painter.worldTransform() * QTransform::fromScale(ratio, ratio); // to device pixels
    // Only translate and scale transforms are snapped; rotated or sheared rectangles fill as
    // given.
    const bool axisAligned = t.m12() == 0 && t.m21() == 0 && t.type() <= QTransform::TxScale;
    if (!axisAligned || rect.isEmpty()) {
        painter.fillRect(rect, color);
        return;
    }
    QRectF device = t.mapRect(rect);
    if (device.width() >= 1 && device.height() >= 1) {
        painter.fillRect(rect, color);
        return;
    }
    if (device.width() < 1) {
        const double left = std::floor(device.center().x());
        device.setLeft(left);
        device.setWidth(1);
    }
    if (device.height() < 1) {
        const double top = std::floor(device.center().y());
        device.setTop(top);
        device.setHeight(1);
    }
    painter.save();
    // The transform cancels the device ratio, so the snapped rectangle falls on whole device
    // pixels.
    painter.setWorldTransform(QTransform::fromScale(1 / ratio, 1 / ratio));
    painter.fillRect(device, color);
    painter.restore();
}

} // namespace

void LayerRenderer::renderRoot(const Layer& root, QPainter& painter, const Rect& dirty, double scale)
{
    painter.save();
    QTransform t = QTransform::fromScale(scale, scale);
    painter.setWorldTransform(t);
    // The clip is set after the scale, so `dirty` stays in root layer coordinates.
    painter.setClipRect(QRectF(dirty.x(), dirty.y(), dirty.width(), dirty.height()));
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    render(root, painter, t, 1.0, true);
    painter.restore();
}

namespace {

Rect localCoverage(const Layer& l)
{
    Rect r = l.presentationBounds();
    if (l.shadowOpacity() > 0 && l.shadowColor()) {
        // The blur sigma is shadowRadius / 2, so 2 × radius + 1 reaches past four sigma. The
        // transform is ignored here; callers apply it.
        double pad = l.shadowRadius() * 2 + 1;
        Rect s = r.offsetBy(l.shadowOffset().width, l.shadowOffset().height).insetBy(-pad, -pad);
        // With a shadow path, the path's box replaces the offset bounds as the shadow's extent.
        if (l.shadowPath()) s = l.shadowPath()->boundingRect().insetBy(-pad, -pad).offsetBy(l.shadowOffset().width, l.shadowOffset().height);
        r = r.united(s);
    }
    return r.insetBy(-1, -1); // antialiased edges
}

Rect coverage(const Layer& l, const AffineTransform& toRoot, bool subtree)
{
    Rect r = toRoot.apply(localCoverage(l));
    // Sublayers of a masksToBounds layer cannot paint outside it, so the recursion stops there.
    // Each sublayer's transform is put in front of its parent's transform to the root.
    if (subtree && !l.masksToBounds()) {
        for (auto& s : l.sublayers()) {
            if (s->isHidden()) continue;
            r = r.united(coverage(*s, s->transformToSuperlayer(true).concatenating(toRoot), true));
        }
    }
    return r;
}

} // namespace

Rect LayerRenderer::coverageInRoot(const Layer& layer, bool subtree)
{
    // Presented transforms make the area match what is on screen now.
    return coverage(layer, layer.transformToRoot(true), subtree);
}

void LayerRenderer::render(const Layer& layer, QPainter& painter, const QTransform& toDevice, double parentOpacity,
                           bool withMask)
{
    // Cleared before anything else, so presented() never sees values left from an earlier frame.
    layer.renderValues_.clear();
    if (!layer.animations_.empty()) layer.evaluateAnimations(Foundation::MainLoop::instance().now(), layer.renderValues_);
    if (layer.hidden_) return;
    double opacity = parentOpacity * layer.presented("opacity", layer.opacity_);
    // The product with the parent's opacity is checked, so a near-transparent layer skips its
    // whole subtree.
    if (opacity <= 0.001) return;
    ++gLayersDrawn;

    const Rect bounds = layer.presented("bounds", layer.bounds_);
    const double radius = layer.presented("cornerRadius", layer.cornerRadius_);

    if (withMask && layer.mask_) {
        // Draw the layer into a device-space buffer, keep it where the mask draws, then composite.
        QRectF dev = toDevice.mapRect(QRectF(bounds.x(), bounds.y(), bounds.width(), bounds.height()));
        if (painter.hasClipping()) {
            // The clip box is in the painter's logical coordinates; mapping it to device pixels
            // keeps the buffer no bigger than what can show.
            QRectF clip = painter.worldTransform().mapRect(painter.clipBoundingRect());
            dev = dev.intersected(clip);
        }
        QRect area = dev.toAlignedRect();
        if (area.isEmpty()) return;
        QImage content(area.size(), QImage::Format_ARGB32_Premultiplied);
        content.fill(Qt::transparent);
        QImage maskImage(area.size(), QImage::Format_ARGB32_Premultiplied);
        maskImage.fill(Qt::transparent);
        QTransform shift = QTransform::fromTranslate(-area.x(), -area.y());
        {
            QPainter p(&content);
            p.setRenderHints(painter.renderHints());
            // withMask false stops this same layer re-entering the mask branch. Opacity 1 is used
            // because the combined opacity is applied once, when compositing below.
            render(layer, p, toDevice * shift, 1.0, false);
        }
        {
            QPainter p(&maskImage);
            p.setRenderHints(painter.renderHints());
            const Layer& m = *layer.mask_;
            // The mask is placed like a sublayer: its own transform into this layer, then this
            // layer's device transform, then the buffer shift.
            QTransform maskT = toQ(m.transformToSuperlayer(true)) * toDevice * shift;
            render(m, p, maskT, 1.0, true);
        }
        {
            QPainter p(&content);
            // DestinationIn scales content alpha by mask alpha; a fully opaque pixel under mask
            // alpha 0.5 becomes 0.5.
            p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
            p.drawImage(0, 0, maskImage);
        }
        painter.save();
        // An identity transform, because `area` is in device pixels.
        painter.setWorldTransform(QTransform());
        painter.setOpacity(opacity);
        painter.drawImage(area.topLeft(), content);
        painter.restore();
        return;
    }

    painter.setWorldTransform(toDevice);

    // Shadow.
    if (layer.shadowOpacity_ > 0 && layer.shadowColor_) {
        QColor sc = layer.shadowColor_->toQColor();
        sc.setAlphaF(float(std::clamp(sc.alphaF() * layer.shadowOpacity_, 0.0, 1.0)));
        double devScale = deviceScaleOf(toDevice);
        // Sigma is in device pixels: radius 3 at scale 2 gives sigma 3.
        double sigma = layer.shadowRadius_ / 2 * devScale;
        // The difference of two mapped points drops the translation and keeps scale and rotation,
        // turning the offset into a device vector.
        QPointF off = toDevice.map(QPointF(layer.shadowOffset_.width, layer.shadowOffset_.height)) - toDevice.map(QPointF(0, 0));
        bool shapeShadow = layer.shadowPath_ || (layer.backgroundColor_ && layer.backgroundColor_->alpha() > 0);
        QImage shadow;
        QPoint origin;
        // 3 sigma plus 2 pixels keeps the blur's tail inside the image.
        int pad = int(std::ceil(sigma * 3)) + 2;
        if (shapeShadow) {
            QPainterPath shape = layer.shadowPath_ ? layer.shadowPath_->qpath() : shapeOf(bounds, radius, layer.maskedCorners_);
            QPainterPath devShape = toDevice.map(shape);
            QRectF br = devShape.boundingRect();
            QRect area = br.toAlignedRect().adjusted(-pad, -pad, pad, pad);
            origin = area.topLeft();
            // The key holds the linear part of the transform but not its translation, so a layer
            // that only moves still hits the cache.
            ShadowKey key{area.width(),   area.height(),  toDevice.m11(), toDevice.m12(), toDevice.m21(), toDevice.m22(),
                          radius,         layer.maskedCorners_, sc.rgba(), sigma, layer.shadowPath_ ? 1.0 : 0.0};
            // Path shadows bypass the cache because the key does not describe the path.
            QImage* cached = layer.shadowPath_ ? nullptr : shadowCache().find(key);
            if (cached) {
                shadow = *cached;
            } else {
                QImage alpha(area.size(), QImage::Format_ARGB32_Premultiplied);
                alpha.fill(Qt::transparent);
                QPainter p(&alpha);
                p.setRenderHint(QPainter::Antialiasing);
                p.setPen(Qt::NoPen);
                p.setBrush(Qt::black);
                p.drawPath(devShape.translated(-area.x(), -area.y()));
                p.end();
                shadow = shadowFromAlpha(alpha, sc, sigma);
                if (!layer.shadowPath_) shadowCache().put(key, shadow);
            }
        } else {
            // The shadow follows what the layer draws: render it, then blur its alpha.
            QRectF dev = toDevice.mapRect(QRectF(bounds.x(), bounds.y(), bounds.width(), bounds.height()));
            QRect area = dev.toAlignedRect().adjusted(-pad, -pad, pad, pad);
            origin = area.topLeft();
            QImage content(area.size(), QImage::Format_ARGB32_Premultiplied);
            content.fill(Qt::transparent);
            {
                QPainter p(&content);
                p.setRenderHints(painter.renderHints());
                // Without the shadow itself.
                auto& mutableLayer = const_cast<Layer&>(layer);
                double saved = mutableLayer.shadowOpacity_;
                // Zeroing the shadow opacity makes the nested render skip this branch; it is
                // restored right after. The nested call clears and refills renderValues_, so they
                // are evaluated again for the presented() reads that follow.
                mutableLayer.shadowOpacity_ = 0;
                render(layer, p, toDevice * QTransform::fromTranslate(-area.x(), -area.y()), 1.0, true);
                mutableLayer.shadowOpacity_ = saved;
                layer.renderValues_.clear();
                if (!layer.animations_.empty())
                    layer.evaluateAnimations(Foundation::MainLoop::instance().now(), layer.renderValues_);
            }
            shadow = shadowFromAlpha(content, sc, sigma);
        }
        painter.save();
        painter.setWorldTransform(QTransform());
        painter.setOpacity(opacity);
        // Both origin and offset are in device pixels.
        painter.drawImage(QPointF(origin) + off, shadow);
        painter.restore();
        painter.setWorldTransform(toDevice);
    }

    painter.setOpacity(opacity);
    bool clip = layer.masksToBounds_;
    QPainterPath shape;
    bool needShape = clip || radius > 0;
    if (needShape) shape = shapeOf(bounds, radius, layer.maskedCorners_);
    if (clip) {
        painter.save();
        if (radius > 0) {
            // IntersectClip narrows any existing clip, so nested masksToBounds layers combine.
            painter.setClipPath(shape, Qt::IntersectClip);
        } else {
            painter.setClipRect(QRectF(bounds.x(), bounds.y(), bounds.width(), bounds.height()), Qt::IntersectClip);
        }
    }

    // Background.
    std::optional<Color> bg = layer.backgroundColor_;
    // Only runs when animations produced values. An animated colour replaces the model colour, and
    // a layer without one animates from clear.
    if (!layer.renderValues_.empty()) {
        Color c = layer.presented("backgroundColor", bg.value_or(Color::clearColor()));
        bg = c;
    }
    if (bg && bg->alpha() > 0) {
        QColor qc = bg->toQColor();
        if (radius > 0) {
            painter.fillPath(shape, qc);
        } else {
            // Unrounded fills go through fillAtLeastOnePixel, so thin lines stay visible at small
            // scales.
            fillAtLeastOnePixel(painter, QRectF(bounds.x(), bounds.y(), bounds.width(), bounds.height()), qc);
        }
    }

    // Contents.
    {
        GraphicsContext ctx(painter);
        // The world transform is toDevice here, so drawContents draws in bounds coordinates.
        layer.drawContents(ctx);
    }

    // Sublayers.
    for (const auto& s : layer.sublayers_) {
        if (s->hidden_) continue;
        // Qt applies the left factor first: sublayer-to-parent, then this layer's device
        // transform.
        QTransform t = toQ(s->transformToSuperlayer(true)) * toDevice;
        render(*s, painter, t, opacity, true);
    }
    // Sublayer renders change the world transform and opacity, so both are reset before the
    // border.
    painter.setWorldTransform(toDevice);
    painter.setOpacity(opacity);

    // Border, inside the bounds.
    double bw = layer.presented("borderWidth", layer.borderWidth_);
    if (bw > 0 && layer.borderColor_ && layer.borderColor_->alpha() > 0) {
        Color bc = layer.presented("borderColor", *layer.borderColor_);
        // A border thinner than one device pixel is drawn one pixel wide, so it never vanishes.
        const double ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
        // One device pixel in layer units along the smaller axis scale; scale 2 at ratio 1 gives
        // 0.5.
        const double pixel = 1.0 / std::max(1e-9, ratio * std::min(std::hypot(toDevice.m11(), toDevice.m12()),
                                                                   std::hypot(toDevice.m21(), toDevice.m22())));
        if (bw < pixel) bw = pixel;
        QPen pen(bc.toQColor(), bw);
        pen.setJoinStyle(Qt::MiterJoin);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        // The pen is centred on the path, so a half-width inset keeps the stroke inside the
        // bounds; the radius shrinks by the same amount so the curve stays concentric.
        Rect inner = bounds.insetBy(bw / 2, bw / 2);
        if (radius > 0) {
            painter.drawPath(shapeOf(inner, std::max(0.0, radius - bw / 2), layer.maskedCorners_));
        } else {
            painter.drawRect(QRectF(inner.x(), inner.y(), inner.width(), inner.height()));
        }
        painter.setPen(Qt::NoPen);
    }
    // Matches the save made when clipping began.
    if (clip) painter.restore();
    painter.setWorldTransform(toDevice);
}

} // namespace UI
