#pragma once
// Immutable bitmap images with a scale (points = pixels / scale), loaded by name from the app's
// resources (PNG, JPEG, GIF). Animated GIFs load as a sequence of frames with their durations.
#include "Platform/UI/Geometry.h"

#include <memory>
#include <string>
#include <vector>

class QImage;

namespace UI {

class Color;

enum class ImageRenderingMode { Automatic, AlwaysOriginal, AlwaysTemplate };

class Image : public std::enable_shared_from_this<Image> {
public:
    // Image `name` from the resources: "name" finds name@3x.png / name@2x.png / name.png /
    // .jpg / .jpeg (preferring the main screen's scale); a name with an extension loads that file
    // (with @2x/@3x variants preferred). None when missing or unreadable. Named images are cached.
    static std::shared_ptr<Image> named(const std::string& name);
    // From a file path; the scale comes from an @2x/@3x suffix. None when missing or unreadable.
    static std::shared_ptr<Image> fromFile(const std::string& path);
    // Renders an SVG drawing at its own size in points, `scale` pixels per point (none when the
    // file is not a valid SVG).
    static std::shared_ptr<Image> fromSvgFile(const std::string& path, double scale);
    // From encoded bytes (PNG, JPEG, GIF ...).
    static std::shared_ptr<Image> fromData(const std::vector<unsigned char>& bytes, double scale = 1.0);
    static std::shared_ptr<Image> fromQImage(const QImage& image, double scale = 1.0);
    // An animated image: the frames shown one after another over `duration` seconds (evenly).
    static std::shared_ptr<Image> animated(std::vector<std::shared_ptr<Image>> frames, double duration);
    // An animated image whose frames show for their own durations, played `loopCount` times
    // (0: for ever).
    static std::shared_ptr<Image> animated(std::vector<std::shared_ptr<Image>> frames, std::vector<double> durations,
                                           int loopCount = 0);
    // A solid-colour image (handy for placeholders and tests).
    static std::shared_ptr<Image> filled(const Size& size, const Color& color, double scale = 1.0);
    static void clearCache();

    Image(const QImage& image, double scale);
    ~Image();

    // Size in points.
    Size size() const;
    // Size in pixels.
    Size pixelSize() const;
    double scale() const { return scale_; }
    ImageRenderingMode renderingMode() const { return renderingMode_; }
    std::shared_ptr<Image> withRenderingMode(ImageRenderingMode mode) const;

    // Animated images: the frames and the total duration (one loop). Still images have none.
    const std::vector<std::shared_ptr<Image>>& frames() const { return frames_; }
    // How long each frame shows (same length as frames()).
    const std::vector<double>& frameDurations() const { return frameDurations_; }
    double duration() const { return duration_; }
    bool isAnimated() const { return !frames_.empty(); }
    // How many times an animated image plays before it stays on its last frame; 0 is for ever.
    // A GIF's looping extension gives it (a count of n repeats plays n + 1 times; without the
    // extension a GIF plays once).
    int loopCount() const { return loopCount_; }

    // PNG encoding of the image (the first frame of an animated image).
    std::vector<unsigned char> pngData() const;
    bool writePNG(const std::string& path) const;

    const QImage& qimage() const;

private:
    std::unique_ptr<QImage> image_;
    double scale_ = 1;
    ImageRenderingMode renderingMode_ = ImageRenderingMode::Automatic;
    std::vector<std::shared_ptr<Image>> frames_;
    std::vector<double> frameDurations_;
    double duration_ = 0;
    int loopCount_ = 0;
};

} // namespace UI
