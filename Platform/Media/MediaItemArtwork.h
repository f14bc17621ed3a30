#pragma once
// The artwork of a library item: a picture embedded in the audio file, or a cover image
// (cover.jpg / folder.jpg) in the file's folder. The picture is read when an image is asked for.
#include <QImage>
#include <QSize>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace Media {

class MediaItemArtwork {
public:
    // Produces the full-size picture, or none when it cannot be read.
    using Loader = std::function<std::optional<QImage>()>;

    explicit MediaItemArtwork(Loader loader);

    // The picture embedded in the audio file at `audioFilePath` (its attached picture stream).
    static std::shared_ptr<const MediaItemArtwork> embeddedIn(std::string audioFilePath);
    // The picture in the image file at `imagePath`.
    static std::shared_ptr<const MediaItemArtwork> fromImageFile(std::string imagePath);
    // A picture already in memory.
    static std::shared_ptr<const MediaItemArtwork> fromImage(QImage image);

    // The picture scaled to fit within `size` (aspect ratio kept, at least 1 x 1). None when the
    // picture cannot be read or `size` is empty. Safe from any thread.
    std::optional<QImage> image(QSize size) const;

private:
    Loader loader_;
};

} // namespace Media
