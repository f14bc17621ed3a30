#pragma once
// Shows an image placed by the content mode. An animated image (a GIF) plays its frames, its loop
// count times (for ever when 0) and then stays on the last frame,
// on the main loop's clock while the view is in a window; animationImages play the same way
// between startAnimating() and stopAnimating(). Template images are tinted with tintColor().
#include "Platform/UI/Image.h"
#include "Platform/UI/View.h"

#include <cstdint>

namespace UI {

class ImageView : public View {
public:
    ImageView();
    explicit ImageView(const Rect& frame);
    explicit ImageView(std::shared_ptr<Image> image);
    ~ImageView() override;

    const std::shared_ptr<Image>& image() const { return image_; }
    void setImage(std::shared_ptr<Image> image);
    const std::shared_ptr<Image>& highlightedImage() const { return highlightedImage_; }
    void setHighlightedImage(std::shared_ptr<Image> image);
    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool highlighted);

    // A frame sequence played by startAnimating(); duration 0 gives 1/30 s per frame;
    // repeat count 0 repeats for ever.
    const std::vector<std::shared_ptr<Image>>& animationImages() const { return animationImages_; }
    void setAnimationImages(std::vector<std::shared_ptr<Image>> images);
    double animationDuration() const { return animationDuration_; }
    void setAnimationDuration(double seconds) { animationDuration_ = seconds; }
    int animationRepeatCount() const { return animationRepeatCount_; }
    void setAnimationRepeatCount(int count) { animationRepeatCount_ = count; }
    void startAnimating();
    void stopAnimating();
    bool isAnimating() const { return animating_; }
    // The frame on screen now (the image itself when still).
    std::shared_ptr<Image> displayedImage() const;
    std::size_t currentFrameIndex() const { return frame_; }

    Size intrinsicContentSize() const override;
    void draw(const Rect& rect, GraphicsContext& context) override;
    void didMoveToWindow() override;

private:
    const std::vector<std::shared_ptr<Image>>& playingFrames() const;
    double frameDuration(std::size_t index) const;
    void scheduleNextFrame();
    void stepFrame();
    void stopTimer();
    void updatePlayback();

    std::shared_ptr<Image> image_;
    std::shared_ptr<Image> highlightedImage_;
    bool highlighted_ = false;
    std::vector<std::shared_ptr<Image>> animationImages_;
    double animationDuration_ = 0;
    int animationRepeatCount_ = 0;
    bool animating_ = false;     // explicit animation (animationImages)
    bool playingImage_ = false;  // an animated image playing by itself
    std::size_t frame_ = 0;
    int loopsDone_ = 0;
    std::uint64_t timer_ = 0;
};

} // namespace UI
