#pragma once
// Whether what a window shows -- its offscreen surface, which keeps its pixels and is repainted
// only where something changed -- is what a full redraw of it draws now, pixel for pixel. A
// difference is reported with its size and the box (window points) that holds it.
#include "Platform/UI/Image.h"
#include "Platform/UI/Window.h"

#include <QImage>
#include <QRect>

#include <gtest/gtest.h>

inline ::testing::AssertionResult showsWhatAFullRedrawDraws(UI::Window& window)
{
    auto kept = window.surfaceImage();
    if (!kept) return ::testing::AssertionFailure() << "the window has no offscreen surface";
    const double scale = kept->scale();
    const QImage shown = kept->qimage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage full = window.renderImage(scale)->qimage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (shown.size() != full.size()) {
        return ::testing::AssertionFailure() << "the surface is " << shown.width() << "x" << shown.height()
                                             << " pixels, a full redraw " << full.width() << "x" << full.height();
    }
    long differing = 0;
    QRect box;
    for (int y = 0; y < shown.height(); ++y) {
        const auto* a = reinterpret_cast<const QRgb*>(shown.constScanLine(y));
        const auto* b = reinterpret_cast<const QRgb*>(full.constScanLine(y));
        for (int x = 0; x < shown.width(); ++x) {
            if (a[x] == b[x]) continue;
            ++differing;
            box = box.united(QRect(x, y, 1, 1));
        }
    }
    if (differing == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << differing << " pixels differ from a full redraw, within x "
                                         << box.left() / scale << "-" << (box.right() + 1) / scale << ", y "
                                         << box.top() / scale << "-" << (box.bottom() + 1) / scale << " (points)";
}
