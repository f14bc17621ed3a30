#pragma once
// A view that shows a larger content area through its bounds: the content offset is the bounds'
// origin, so subviews are placed in content coordinates. The user drags the content (with
// rubber-banding at the edges when it bounces), flicks it (it decelerates), or turns the mouse
// wheel; code sets the offset at once or animated.
//
// Delegate calls (main thread):
//   did-scroll                 on every change of the offset, also at each step of an animated
//                              scroll and of deceleration;
//   will/did end dragging      when the finger lifts (velocity in points per second; the delegate
//                              may change the target offset);
//   did-end-decelerating       when the movement that follows a drag or a wheel turn stops;
//   did-end-scrolling-animation after setContentOffset(animated: true) / scrollRectToVisible
//                              (animated) only, when the animation reaches its end (not when a drag
//                              or another offset change interrupts it).
#include "Platform/UI/View.h"

#include <cstdint>
#include <memory>

namespace UI {

class ScrollView;
class PanGestureRecognizer;

class ScrollViewDelegate {
public:
    virtual ~ScrollViewDelegate() = default;
    virtual void scrollViewDidScroll(ScrollView& /*scrollView*/) {}
    virtual void scrollViewWillBeginDragging(ScrollView& /*scrollView*/) {}
    // `velocity` in points per second of the offset; `targetContentOffset` may be changed.
    virtual void scrollViewWillEndDragging(ScrollView& /*scrollView*/, Point /*velocity*/,
                                           Point& /*targetContentOffset*/) {}
    virtual void scrollViewDidEndDragging(ScrollView& /*scrollView*/, bool /*willDecelerate*/) {}
    virtual void scrollViewWillBeginDecelerating(ScrollView& /*scrollView*/) {}
    virtual void scrollViewDidEndDecelerating(ScrollView& /*scrollView*/) {}
    virtual void scrollViewDidEndScrollingAnimation(ScrollView& /*scrollView*/) {}
};

class ScrollView : public View {
public:
    ScrollView();
    explicit ScrollView(const Rect& frame);
    ~ScrollView() override;

    // ---- Content ----
    Size contentSize() const { return contentSize_; }
    void setContentSize(const Size& size);
    // Extra room around the content (the offset may go to -top / -left).
    EdgeInsets contentInset() const { return contentInset_; }
    void setContentInset(const EdgeInsets& inset);
    Point contentOffset() const { return bounds().origin; }
    // Sets the offset at once (stopping an animated scroll or deceleration); did-scroll when it
    // changed.
    void setContentOffset(const Point& offset);
    // Animated: moves in steps over kScrollAnimationDuration, did-scroll at each step, then
    // did-end-scrolling-animation. An offset equal to the current one does nothing.
    void setContentOffset(const Point& offset, bool animated);
    // Scrolls the least needed to show `rect` (content coordinates).
    void scrollRectToVisible(const Rect& rect, bool animated);
    // The offset range the content allows (insets included).
    Point minimumContentOffset() const;
    Point maximumContentOffset() const;

    // ---- Behaviour ----
    bool isScrollEnabled() const { return scrollEnabled_; }
    void setScrollEnabled(bool enabled);
    bool isPagingEnabled() const { return pagingEnabled_; }
    void setPagingEnabled(bool enabled) { pagingEnabled_ = enabled; }
    bool bounces() const { return bounces_; }
    void setBounces(bool bounces) { bounces_ = bounces; }
    bool alwaysBounceVertical = false;
    bool alwaysBounceHorizontal = false;
    bool showsVerticalScrollIndicator = true;
    bool showsHorizontalScrollIndicator = true;
    // Fraction of velocity kept per millisecond while decelerating.
    static constexpr double kDecelerationNormal = 0.998;
    static constexpr double kDecelerationFast = 0.99;
    double decelerationRate = kDecelerationNormal;
    static constexpr double kScrollAnimationDuration = 0.3;
    // Points one wheel notch (120 units of a wheel event) scrolls.
    static constexpr double kWheelStep = 40;

    // ---- State ----
    bool isTracking() const { return tracking_; }
    bool isDragging() const { return dragging_; }
    bool isDecelerating() const { return decelerating_; }
    // True while setContentOffset(animated: true) runs.
    bool isScrollAnimating() const { return animation_.active && !animation_.decelerating; }
    PanGestureRecognizer& panGestureRecognizer() const { return *pan_; }

    // ---- Delegate (held weakly) ----
    void setDelegate(std::weak_ptr<ScrollViewDelegate> delegate) { scrollDelegate_ = std::move(delegate); }
    std::shared_ptr<ScrollViewDelegate> scrollDelegate() const { return scrollDelegate_.lock(); }

    // Mouse wheel: scrolls by `delta` points (a vertical wheel moves horizontal-only content);
    // paging content moves a page per turn. A wheel the content cannot follow goes on to the
    // superview; false when nothing scrolled.
    bool scrollWheel(const Point& delta) override;

protected:
    // After every change of the offset (before did-scroll); subclasses place their content.
    virtual void contentOffsetDidChange() {}
    virtual void contentSizeDidChange() {}
    // For subclasses that build their own content area on layout.
    bool canScrollHorizontally() const;
    bool canScrollVertically() const;

private:
    struct Animation {
        bool active = false;
        bool decelerating = false;
        Point from, to;
        double start = 0;
        double duration = 0;
        std::uint64_t step = 0;
        bool easeOutCubic = false;
    };
    void applyOffset(const Point& offset);
    bool wheelHere(const Point& delta);
    void startAnimation(const Point& to, double duration, bool decelerating, bool easeOutCubic);
    void stopAnimation();
    void animationStep();
    void panChanged(PanGestureRecognizer& pan);
    void touchedDown();
    Point clampOffset(const Point& offset) const;
    Point rubberBand(const Point& proposed) const;
    Point pageTarget(const Point& releaseOffset, const Point& velocity) const;
    void notifyScroll();
    friend class ScrollPanGestureRecognizer;

    Size contentSize_;
    EdgeInsets contentInset_;
    std::shared_ptr<PanGestureRecognizer> pan_;
    std::weak_ptr<ScrollViewDelegate> scrollDelegate_;
    Animation animation_;
    Point dragStartOffset_;
    bool scrollEnabled_ = true;
    bool pagingEnabled_ = false;
    bool bounces_ = true;
    bool tracking_ = false;
    bool dragging_ = false;
    bool decelerating_ = false;
};

} // namespace UI
