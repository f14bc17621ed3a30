/*
 * Turns image files, bundle resources, SVG files and raw bytes into Image objects, each holding a
 * copied QImage and a scale. named() looks names up in a process-wide cache of weak pointers, so
 * an entry lasts only while some caller still holds the image. A mutex guards the cache map but
 * not the loading, so concurrent callers may load the same name and the later store replaces the
 * earlier one. Animated files become an Image showing the first frame that also carries every
 * frame, each frame's duration and a play count.
 */
#include "Platform/UI/Image.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/UI/Color.h"
#include "Platform/UI/Screen.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QSvgRenderer>

#include <cmath>
#include <map>
#include <mutex>

namespace UI {

namespace {

std::mutex gCacheMutex;
// The map is a function-local static, built on first use.
std::map<std::string, std::weak_ptr<Image>>& cache()
{
    static std::map<std::string, std::weak_ptr<Image>> c;
    return c;
}

double scaleFromName(const QString& path)
{
    QString base = QFileInfo(path).completeBaseName();
    if (base.endsWith("@3x")) return 3;
    if (base.endsWith("@2x")) return 2;
    return 1;
}

// Reads every frame of an image file (one for still images).
std::shared_ptr<Image> readImage(QImageReader& reader, double scale)
{
    std::vector<std::shared_ptr<Image>> frames;
    std::vector<double> durations;
    int count = reader.imageCount();
    // A count of 0 also takes the frame loop, provided the format supports animation.
    bool animated = reader.supportsAnimation() && count != 1;
    if (!animated) {
        QImage img = reader.read();
        if (img.isNull()) return nullptr;
        return std::make_shared<Image>(img, scale);
    }
    for (;;) {
        QImage img = reader.read();
        if (img.isNull()) break;
        int delay = reader.nextImageDelay();
        // Browsers treat tiny GIF delays as 0.1 s; so do we.
        double seconds = delay <= 10 ? 0.1 : delay / 1000.0;
        durations.push_back(seconds);
        frames.push_back(std::make_shared<Image>(img, scale));
        if (!reader.canRead()) break;
    }
    if (frames.empty()) return nullptr;
    // An animation that yields only one frame is returned as a still image.
    if (frames.size() == 1) return frames.front();
    // The reader gives the repeats after the first play, -1 for ever.
    const int repeats = reader.loopCount();
    // A loop count of 2 gives 3 plays, and -1 gives 0.
    const int plays = repeats < 0 ? 0 : repeats + 1;
    return Image::animated(std::move(frames), std::move(durations), plays);
}

} // namespace

// A scale of 0 or less becomes 1.
Image::Image(const QImage& image, double scale) : image_(std::make_unique<QImage>(image)), scale_(scale > 0 ? scale : 1) {}
Image::~Image() = default;

std::shared_ptr<Image> Image::fromQImage(const QImage& image, double scale)
{
    if (image.isNull()) return nullptr;
    return std::make_shared<Image>(image, scale);
}

std::shared_ptr<Image> Image::fromFile(const std::string& path)
{
    QString qpath = QString::fromStdString(path);
    // Paths that are not regular files return nullptr before any reader is made. Auto-transform
    // applies the file's orientation metadata.
    if (!QFileInfo(qpath).isFile()) return nullptr;
    QImageReader reader(qpath);
    reader.setAutoTransform(true);
    return readImage(reader, scaleFromName(qpath));
}

std::shared_ptr<Image> Image::fromSvgFile(const std::string& path, double scale)
{
    QSvgRenderer renderer(QString::fromStdString(path));
    if (!renderer.isValid() || scale <= 0) return nullptr;
    const QSize points = renderer.defaultSize();
    if (points.isEmpty()) return nullptr;
    // The SVG's default size is taken in points and multiplied by `scale`, rounding up to whole
    // pixels.
    QImage pixels(QSize(int(std::ceil(points.width() * scale)), int(std::ceil(points.height() * scale))),
                  QImage::Format_ARGB32_Premultiplied);
    pixels.fill(Qt::transparent);
    {
        QPainter painter(&pixels);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter);
    }
    return fromQImage(pixels, scale);
}

std::shared_ptr<Image> Image::fromData(const std::vector<unsigned char>& bytes, double scale)
{
    QByteArray data(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // `scale` is passed through unchanged, and the Image constructor turns 0 or less into 1.
    return readImage(reader, scale);
}

std::shared_ptr<Image> Image::named(const std::string& name)
{
    if (name.empty()) return nullptr;
    {
        std::lock_guard lock(gCacheMutex);
        auto it = cache().find(name);
        if (it != cache().end()) {
            if (auto img = it->second.lock()) return img;
        }
    }
    const auto& bundle = Foundation::Bundle::main();
    QFileInfo info(QString::fromStdString(name));
    QString suffix = info.suffix().toLower();
    // "logo.PNG" gives stem "logo" and the one extension "PNG", taken in its original case. A name
    // with no known extension tries all four.
    bool hasExtension = suffix == "png" || suffix == "jpg" || suffix == "jpeg" || suffix == "gif";
    std::string stem = hasExtension ? name.substr(0, name.size() - std::size_t(suffix.size()) - 1) : name;
    std::vector<std::string> extensions =
        hasExtension ? std::vector<std::string>{name.substr(name.size() - std::size_t(suffix.size()))}
                     : std::vector<std::string>{"png", "jpg", "jpeg", "gif"};
    int screenScale = int(std::lround(Screen::main().scale()));
    std::vector<std::string> scales;
    // The order is the screen's scale, then @3x, then @2x, then no suffix. On a 2x screen that
    // tries @2x twice, and on a 1x screen it tries @3x, @2x, then no suffix.
    for (int s : {screenScale, 3, 2}) {
        if (s > 1) scales.push_back("@" + std::to_string(s) + "x");
    }
    scales.push_back("");
    std::shared_ptr<Image> found;
    for (const auto& sc : scales) {
        for (const auto& ext : extensions) {
            if (auto path = bundle.pathForResource(stem + sc, ext)) {
                found = fromFile(*path);
                if (found) break;
            }
        }
        if (found) break;
    }
    // The SVG fallback applies only to names with no known extension.
    if (!found && !hasExtension) {
        // The project's own drawings: SVG rendered at the screen's scale.
        if (auto path = bundle.pathForResource(stem, "svg")) found = fromSvgFile(*path, std::max(1, screenScale));
    }
    if (found) {
        std::lock_guard lock(gCacheMutex);
        cache()[name] = found;
    }
    return found;
}

void Image::clearCache()
{
    std::lock_guard lock(gCacheMutex);
    cache().clear();
}

std::shared_ptr<Image> Image::animated(std::vector<std::shared_ptr<Image>> frames, double duration)
{
    if (frames.empty()) return nullptr;
    // The duration is split evenly: 4 frames over 1 s get 0.25 s each. A duration of 0 or less
    // gives 0.1 s each.
    double each = duration > 0 ? duration / double(frames.size()) : 0.1;
    std::vector<double> durations(frames.size(), each);
    return animated(std::move(frames), std::move(durations));
}

std::shared_ptr<Image> Image::animated(std::vector<std::shared_ptr<Image>> frames, std::vector<double> durations,
                                       int loopCount)
{
    if (frames.empty()) return nullptr;
    // Missing durations are padded with 0.1 s and extra ones are dropped.
    durations.resize(frames.size(), 0.1);
    // The returned image's own pixels and scale are the first frame's.
    auto img = std::make_shared<Image>(frames.front()->qimage(), frames.front()->scale());
    img->frames_ = std::move(frames);
    img->frameDurations_ = std::move(durations);
    img->duration_ = 0;
    for (double d : img->frameDurations_) img->duration_ += d;
    img->loopCount_ = std::max(0, loopCount);
    return img;
}

std::shared_ptr<Image> Image::filled(const Size& size, const Color& color, double scale)
{
    // Pixel dimensions round to the nearest whole number, with at least 1×1.
    QImage img(std::max(1, int(std::lround(size.width * scale))), std::max(1, int(std::lround(size.height * scale))),
               QImage::Format_ARGB32_Premultiplied);
    img.fill(color.toQColor());
    return std::make_shared<Image>(img, scale);
}

// The size in points is the pixel size divided by the scale.
Size Image::size() const { return {image_->width() / scale_, image_->height() / scale_}; }
Size Image::pixelSize() const { return {double(image_->width()), double(image_->height())}; }

std::shared_ptr<Image> Image::withRenderingMode(ImageRenderingMode mode) const
{
    // The copy keeps the animation frames and timing, and only the copy gets the new rendering
    // mode.
    auto copy = std::make_shared<Image>(*image_, scale_);
    copy->renderingMode_ = mode;
    copy->frames_ = frames_;
    copy->frameDurations_ = frameDurations_;
    copy->duration_ = duration_;
    copy->loopCount_ = loopCount_;
    return copy;
}

std::vector<unsigned char> Image::pngData() const
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // If the save fails the buffer stays empty, so an empty vector is returned.
    image_->save(&buffer, "PNG");
    return {bytes.begin(), bytes.end()};
}

bool Image::writePNG(const std::string& path) const { return image_->save(QString::fromStdString(path), "PNG"); }

const QImage& Image::qimage() const { return *image_; }

} // namespace UI
