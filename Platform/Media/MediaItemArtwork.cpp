/*
 * Wraps each picture source in a loader closure that the artwork keeps and calls on every image()
 * request. Nothing is cached, so each request reads the source again and then scales the result.
 */
#include "MediaItemArtwork.h"

#include "TagReader.h"

#include <QImageReader>

namespace Media {

MediaItemArtwork::MediaItemArtwork(Loader loader) : loader_(std::move(loader)) {}

std::shared_ptr<const MediaItemArtwork> MediaItemArtwork::embeddedIn(std::string audioFilePath)
{
    return std::make_shared<const MediaItemArtwork>([path = std::move(audioFilePath)]() -> std::optional<QImage> {
        auto bytes = readEmbeddedPicture(path);
        // A missing or empty picture stream and undecodable bytes both end as no image rather than
        // an error.
        if (!bytes || bytes->empty()) {
            return std::nullopt;
        }
        QImage image;
        if (!image.loadFromData(reinterpret_cast<const uchar*>(bytes->data()), static_cast<int>(bytes->size()))) {
            return std::nullopt;
        }
        return image;
    });
}

std::shared_ptr<const MediaItemArtwork> MediaItemArtwork::fromImageFile(std::string imagePath)
{
    return std::make_shared<const MediaItemArtwork>([path = std::move(imagePath)]() -> std::optional<QImage> {
        QImageReader reader(QString::fromStdString(path));
        // Auto-transform applies the orientation stored in the image file, so a rotated photo
        // comes out upright.
        reader.setAutoTransform(true);
        QImage image = reader.read();
        if (image.isNull()) {
            return std::nullopt;
        }
        return image;
    });
}

std::shared_ptr<const MediaItemArtwork> MediaItemArtwork::fromImage(QImage image)
{
    return std::make_shared<const MediaItemArtwork>([image = std::move(image)]() -> std::optional<QImage> {
        if (image.isNull()) {
            return std::nullopt;
        }
        return image;
    });
}

std::optional<QImage> MediaItemArtwork::image(QSize size) const
{
    if (size.isEmpty() || !loader_) {
        return std::nullopt;
    }
    auto picture = loader_();
    if (!picture || picture->isNull()) {
        return std::nullopt;
    }
    // Fits inside size and keeps proportions: a 1000 x 500 picture asked for at 100 x 100 comes
    // back 100 x 50.
    QImage scaled = picture->scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    if (scaled.isNull()) {
        return std::nullopt;
    }
    return scaled;
}

} // namespace Media
