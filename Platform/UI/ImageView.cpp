/*
 * Plays image frames on the main loop with at most one pending timer. Explicit animationImages
 * play between startAnimating and stopAnimating; otherwise an animated image plays its own frames
 * while the view is in a window. setImage, stopAnimating and didMoveToWindow all go through
 * updatePlayback, which decides whether the image's frames should run. scheduleNextFrame arms a
 * timer for the current frame's duration, and stepFrame advances frame_, counts finished loops and
 * arms the next timer. playingFrames picks the sequence that frame_ indexes, and displayedImage
 * and draw read it on each repaint.
 */
#include "Platform/UI/ImageView.h"

#include "Platform/Foundation/MainLoop.h"
#include "Platform/UI/GraphicsContext.h"
#include "Platform/UI/ImageLayer.h"

namespace UI {

ImageView::ImageView() { setUserInteractionEnabled(false); }
ImageView::ImageView(const Rect& frame) : View(frame) { setUserInteractionEnabled(false); }
ImageView::ImageView(std::shared_ptr<Image> image)
{
    setUserInteractionEnabled(false);
    // The frame is sized to the image's point size before setImage runs, so a view built from an
    // image starts exactly that big.
    if (image) setFrame(Rect({0, 0}, image->size()));
    setImage(std::move(image));
}

ImageView::~ImageView() { stopTimer(); }

void ImageView::setImage(std::shared_ptr<Image> image)
{
    // Setting the same image again keeps the current frame and loop count; a new image restarts at
    // frame 0, and updatePlayback may start or stop its playback.
    if (image == image_) return;
    image_ = std::move(image);
    frame_ = 0;
    loopsDone_ = 0;
    invalidateIntrinsicContentSize();
    setNeedsDisplay();
    updatePlayback();
}

void ImageView::setHighlightedImage(std::shared_ptr<Image> image)
{
    highlightedImage_ = std::move(image);
    setNeedsDisplay();
}

void ImageView::setHighlighted(bool h)
{
    highlighted_ = h;
    setNeedsDisplay();
}

void ImageView::setAnimationImages(std::vector<std::shared_ptr<Image>> images)
{
    animationImages_ = std::move(images);
    // Emptying the sequence while it plays stops it, which hands playback back to the image.
    if (animationImages_.empty() && animating_) stopAnimating();
}

const std::vector<std::shared_ptr<Image>>& ImageView::playingFrames() const
{
    // A static empty list lets every path return a reference.
    static const std::vector<std::shared_ptr<Image>> none;
    // Explicit animation takes precedence; the image's own frames count only while playingImage_
    // is set.
    if (animating_) return animationImages_;
    if (playingImage_ && image_) return image_->frames();
    return none;
}

double ImageView::frameDuration(std::size_t index) const
{
    if (animating_) {
        // With no duration set, each image shows for 1/30 s: 15 images give a total of 0.5 s,
        // split into 0.5 / 15 each. The max(1, ...) keeps an empty list from dividing by zero.
        double total = animationDuration_ > 0 ? animationDuration_ : double(animationImages_.size()) / 30.0;
        return total / double(std::max<std::size_t>(1, animationImages_.size()));
    }
    if (image_ && index < image_->frameDurations().size()) return image_->frameDurations()[index];
    // A frame with no recorded duration shows for 0.1 s.
    return 0.1;
}

void ImageView::startAnimating()
{
    if (animationImages_.empty()) return;
    // Cancels any timer of the image's own playback, so only one timer is ever pending.
    stopTimer();
    animating_ = true;
    playingImage_ = false;
    frame_ = 0;
    loopsDone_ = 0;
    setNeedsDisplay();
    scheduleNextFrame();
}

void ImageView::stopAnimating()
{
    if (!animating_) return;
    animating_ = false;
    stopTimer();
    frame_ = 0;
    setNeedsDisplay();
    // Lets the image's own frames resume if the image is animated and in a window.
    updatePlayback();
}

void ImageView::stopTimer()
{
    if (timer_) Foundation::MainLoop::instance().cancel(timer_);
    timer_ = 0;
}

void ImageView::updatePlayback()
{
    // While explicit animation runs, it owns the timer; stopAnimating calls back here afterwards.
    if (animating_) return;
    bool shouldPlay = image_ && image_->isAnimated() && window() != nullptr;
    // Returns early when the state already matches and, if playing, a timer is pending; a playing
    // state with no timer is armed again.
    if (shouldPlay == playingImage_ && (timer_ || !shouldPlay)) return;
    stopTimer();
    playingImage_ = shouldPlay;
    if (shouldPlay) scheduleNextFrame();
}

void ImageView::scheduleNextFrame()
{
    const auto& frames = playingFrames();
    // With fewer than two frames nothing ever changes, so no timer is armed.
    if (frames.size() < 2) return;
    std::weak_ptr<View> weak = weak_from_this();
    timer_ = Foundation::MainLoop::instance().schedule(frameDuration(frame_), [weak, this] {
        // The weak reference stops a callback that fires after the view has gone from touching
        // this.
        if (!weak.lock()) return;
        // The timer has fired, so its id is cleared before stepFrame may arm the next one.
        timer_ = 0;
        stepFrame();
    });
}

void ImageView::stepFrame()
{
    const auto& frames = playingFrames();
    if (frames.empty()) return;
    std::size_t next = frame_ + 1;
    // Wrapping completes a loop. For example, with 3 images and repeat count 2, the second wrap
    // after frames 0, 1, 2, 0, 1, 2 makes loopsDone_ 2, and stopAnimating ends playback.
    if (next >= frames.size()) {
        next = 0;
        ++loopsDone_;
        if (animating_ && animationRepeatCount_ > 0 && loopsDone_ >= animationRepeatCount_) {
            stopAnimating();
            return;
        }
        if (!animating_ && image_ && image_->loopCount() > 0 && loopsDone_ >= image_->loopCount()) {
            // frame_ stays on the last index and no timer is armed.
            return; // played its loops: stays on the last frame
        }
    }
    frame_ = next;
    setNeedsDisplay();
    scheduleNextFrame();
}

// Entering a window starts an animated image; leaving it (no window) cancels its timer.
void ImageView::didMoveToWindow() { updatePlayback(); }

std::shared_ptr<Image> ImageView::displayedImage() const
{
    const auto& frames = playingFrames();
    // The min keeps frame_ inside a list that may have become shorter.
    if (!frames.empty()) return frames[std::min(frame_, frames.size() - 1)];
    // The highlighted image is used only when no frames are playing.
    if (highlighted_ && highlightedImage_) return highlightedImage_;
    // An animated image that is not playing shows its first frame.
    if (image_ && image_->isAnimated()) return image_->frames().front();
    return image_;
}

Size ImageView::intrinsicContentSize() const
{
    if (!image_) return {noIntrinsicMetric, noIntrinsicMetric};
    return image_->size();
}

void ImageView::draw(const Rect&, GraphicsContext& ctx)
{
    auto img = displayedImage();
    if (!img) return;
    Rect r = imageRectFor(contentMode(), img->size(), bounds());
    // Template images draw in the view's tint colour instead of their own colours.
    if (img->renderingMode() == ImageRenderingMode::AlwaysTemplate) {
        ctx.drawImageTinted(*img, r, tintColor());
    } else {
        ctx.drawImage(*img, r);
    }
}

} // namespace UI
