/*
 * Keeps per-host toast state in a static map keyed by host address, and builds each toast as a box
 * view holding an optional image, title and message, sized against the host. Toast::show creates
 * state on first use, then queues the request if queueing is on and a toast is active, or shows it
 * at once. showNow fades the toast in, installs a tap recognizer and schedules a timer; both tap
 * and timer lead to finish. finish fades the toast out once, removes it, shows the next queued
 * request when none stay active, and then runs the completion. hideAll removes everything
 * immediately.
 */
#include "Platform/UI/Toast.h"

#include "Platform/Foundation/MainLoop.h"
#include "Platform/UI/GestureRecognizer.h"
#include "Platform/UI/Image.h"
#include "Platform/UI/ImageView.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/Layer.h"

#include <algorithm>
#include <deque>
#include <map>

namespace UI {

namespace {

// Everything needed to build a toast later; it waits in the queue until shown.
struct Request {
    std::string message;
    double duration = 0;
    ToastPosition position = ToastPosition::Center;
    std::optional<std::string> title;
    std::shared_ptr<Image> image;
    ToastStyle style;
    Toast::Completion completion;
};

// The box on screen.
class ToastView : public View {
public:
    explicit ToastView(const Request& r) : request(r) {}
    Request request;
    // Main loop token of the scheduled hide; 0 means none is pending.
    std::uint64_t hideBlock = 0;
    // Set when fading out starts, so a tap and the timer cannot both finish the same toast.
    bool hiding = false;
};

// host lets stateFor tell a live entry from one whose view died and whose address was reused.
struct HostState {
    std::weak_ptr<View> host;
    std::vector<std::shared_ptr<ToastView>> active;
    std::deque<Request> queue;
};

std::map<const View*, HostState>& hosts()
{
    // Keyed by raw address; entries never keep their hosts alive.
    static std::map<const View*, HostState> map;
    return map;
}

bool& queueEnabled()
{
    static bool enabled = true;
    return enabled;
}

HostState* stateFor(const View& view)
{
    auto& map = hosts();
    auto it = map.find(&view);
    if (it == map.end()) return nullptr;
    // An entry whose weak host no longer locks to this exact view is dropped, together with its
    // queue, whose requests are then never shown.
    if (it->second.host.lock().get() != &view) {
        map.erase(it);
        return nullptr;
    }
    return &it->second;
}

std::shared_ptr<ToastView> makeToastView(View& host, const Request& r)
{
    const ToastStyle& s = r.style;
    Rect hb = host.bounds();
    // Example: a 400 by 600 host with the default 0.8 allows at most 320 by 480.
    double maxW = hb.width() * s.maxWidthPercentage;
    double maxH = hb.height() * s.maxHeightPercentage;
    auto box = std::make_shared<ToastView>(r);
    box->setBackgroundColor(s.backgroundColor);
    box->layer().setCornerRadius(s.cornerRadius);
    box->setAccessibilityIdentifier("toast");
    if (s.displayShadow) {
        box->layer().setShadowColor(s.shadowColor);
        box->layer().setShadowOpacity(s.shadowOpacity);
        box->layer().setShadowRadius(s.shadowRadius);
        box->layer().setShadowOffset(s.shadowOffset);
    }

    std::shared_ptr<ImageView> imageView;
    Rect imageRect;
    if (r.image) {
        imageView = std::make_shared<ImageView>(r.image);
        imageView->setContentMode(ContentMode::ScaleAspectFit);
        imageRect = Rect(s.horizontalPadding, s.verticalPadding, s.imageSize.width, s.imageSize.height);
    }
    double textLeft = imageView ? imageRect.maxX() + s.horizontalPadding : s.horizontalPadding;
    // Text column width: with the default image it is 320 - (10 + 80 + 10) - 10 = 220; without an
    // image it is 320 - 10 - 10 = 300.
    double textMaxWidth = std::max(0.0, maxW - textLeft - s.horizontalPadding);

    std::shared_ptr<Label> title, message;
    Size titleSize, messageSize;
    if (r.title && !r.title->empty()) {
        title = std::make_shared<Label>();
        title->setText(*r.title);
        title->setFont(s.titleFont);
        title->setTextColor(s.titleColor);
        title->setTextAlignment(s.titleAlignment);
        title->setNumberOfLines(s.titleNumberOfLines);
        title->setAccessibilityIdentifier("toast.title");
        titleSize = title->sizeThatFits({textMaxWidth, maxH});
        // Measured widths are clamped to the column.
        titleSize.width = std::min(titleSize.width, textMaxWidth);
    }
    if (!r.message.empty()) {
        message = std::make_shared<Label>();
        message->setText(r.message);
        message->setFont(s.messageFont);
        message->setTextColor(s.messageColor);
        message->setTextAlignment(s.messageAlignment);
        message->setNumberOfLines(s.messageNumberOfLines);
        message->setAccessibilityIdentifier("toast.message");
        messageSize = message->sizeThatFits({textMaxWidth, maxH});
        messageSize.width = std::min(messageSize.width, textMaxWidth);
    }
    double textWidth = std::max(titleSize.width, messageSize.width);
    // The padding between title and message is added only when both exist.
    double textHeight = titleSize.height + messageSize.height + (title && message ? s.verticalPadding : 0);
    // With no text, the width is the image's right edge plus padding: 10 + 80 + 10 = 100. The
    // height is then 80 + 20 = 100.
    double width = (textWidth > 0 ? textLeft + textWidth : (imageView ? imageRect.maxX() : 0)) + s.horizontalPadding;
    double height = std::max(textHeight, imageView ? imageRect.height() : 0.0) + 2 * s.verticalPadding;
    width = std::min(width, maxW);
    // Clamping to the maximum can cut off content that measured larger.
    height = std::min(height, maxH);
    box->setFrame(Rect(0, 0, width, height));
    if (imageView) {
        imageView->setFrame(imageRect);
        box->addSubview(imageView);
    }
    double y = s.verticalPadding;
    // Labels span the text column so that their alignment applies across it.
    if (title) {
        title->setFrame(Rect(textLeft, y, textWidth, titleSize.height));
        box->addSubview(title);
        y += titleSize.height + s.verticalPadding;
    }
    if (message) {
        message->setFrame(Rect(textLeft, y, textWidth, messageSize.height));
        box->addSubview(message);
    }
    return box;
}

Point centerFor(const View& host, const Size& size, ToastPosition position, const ToastStyle& s)
{
    Rect b = host.bounds();
    EdgeInsets safe = host.safeAreaInsets();
    switch (position) {
    // Top: below the safe area and one padding, then half the box height to reach the centre.
    case ToastPosition::Top: return {b.midX(), b.minY() + safe.top + s.verticalPadding + size.height / 2};
    case ToastPosition::Center: return {b.midX(), b.midY()};
    case ToastPosition::Bottom: return {b.midX(), b.maxY() - safe.bottom - s.verticalPadding - size.height / 2};
    }
    // Only reached for values outside the listed positions.
    return b.center();
}

void showNow(View& host, HostState& state, const Request& r);

void finish(const std::shared_ptr<View>& host, const std::shared_ptr<ToastView>& toast, bool tapped)
{
    // Repeated calls after the first do nothing.
    if (toast->hiding) return;
    toast->hiding = true;
    // Cancels the pending timer so it cannot call finish again later.
    if (toast->hideBlock) Foundation::MainLoop::instance().cancel(toast->hideBlock);
    std::weak_ptr<View> weakHost = host;
    View::animate(
        toast->request.style.fadeDuration, 0, AnimationOption::CurveEaseIn | AnimationOption::BeginFromCurrentState,
        [toast] { toast->setAlpha(0); },
        [weakHost, toast, tapped](bool) {
            toast->removeFromSuperview();
            auto completion = toast->request.completion;
            auto host = weakHost.lock();
            if (host) {
                if (HostState* state = stateFor(*host)) {
                    auto& active = state->active;
                    active.erase(std::remove(active.begin(), active.end(), toast), active.end());
                    // Advances only when this was the last active toast; with queueing off,
                    // several can be active.
                    if (!state->queue.empty() && active.empty()) {
                        Request next = std::move(state->queue.front());
                        state->queue.pop_front();
                        showNow(*host, *state, next);
                    }
                }
            }
            // Runs after the queue has advanced, so a completion that calls show finds the next
            // toast active and is queued.
            if (completion) completion(tapped);
        });
}

void showNow(View& host, HostState& state, const Request& r)
{
    auto toast = makeToastView(host, r);
    toast->setCenter(centerFor(host, toast->frame().size, r.position, r.style));
    // Starts fully transparent without animation, so the fade-in begins at 0.
    View::performWithoutAnimation([&] { toast->setAlpha(0); });
    host.addSubview(toast);
    state.active.push_back(toast);
    std::weak_ptr<View> weakHost = host.weak_from_this();
    std::weak_ptr<ToastView> weakToast = toast;
    // The tap handler captures only weak pointers, so the recognizer does not keep its own toast
    // or host alive.
    toast->addGestureRecognizer(std::make_shared<TapGestureRecognizer>([weakHost, weakToast](GestureRecognizer& g) {
        // Only completed taps dismiss the toast.
        if (g.state() != GestureState::Ended) return;
        auto h = weakHost.lock();
        auto t = weakToast.lock();
        if (h && t) finish(h, t, true);
    }));
    double duration = r.duration;
    View::animate(r.style.fadeDuration, 0, AnimationOption::CurveEaseOut | AnimationOption::AllowUserInteraction,
                  [toast] { toast->setAlpha(1); });
    // Timed from the start of the fade-in, so with duration 1.5 and the default fade the hide
    // starts at 1.7 seconds.
    toast->hideBlock = Foundation::MainLoop::instance().schedule(r.style.fadeDuration + duration, [weakHost, weakToast] {
        auto h = weakHost.lock();
        auto t = weakToast.lock();
        if (!t) return;
        // Cleared because the block has fired; finish then has nothing to cancel.
        t->hideBlock = 0;
        if (h) {
            finish(h, t, false);
        } else {
            // With the host gone, the toast is removed without fading and without a completion.
            t->removeFromSuperview();
        }
    });
}

} // namespace

void Toast::show(View& view, const std::string& message, double duration, ToastPosition position,
                 std::optional<std::string> title, std::shared_ptr<Image> image, const ToastStyle& style,
                 Completion completion)
{
    // A request with nothing to show is ignored, and its completion is never called.
    if (message.empty() && (!title || title->empty()) && !image) return;
    // Negative durations become 0.
    Request r{message, std::max(0.0, duration), position, std::move(title), std::move(image), style,
              std::move(completion)};
    HostState* state = stateFor(view);
    if (!state) {
        auto& slot = hosts()[&view];
        // Resets the slot, which is either new or was dropped as stale.
        slot = HostState{};
        slot.host = view.weak_from_this();
        state = &slot;
    }
    // A request is queued only while a toast is showing.
    if (queueEnabled() && !state->active.empty()) {
        state->queue.push_back(std::move(r));
        return;
    }
    showNow(view, *state, r);
}

View* Toast::activeToast(const View& view)
{
    HostState* state = stateFor(view);
    if (!state || state->active.empty()) return nullptr;
    // The most recently shown toast.
    return state->active.back().get();
}

std::size_t Toast::queuedCount(const View& view)
{
    HostState* state = stateFor(view);
    return state ? state->queue.size() : 0;
}

void Toast::hideAll(View& view)
{
    HostState* state = stateFor(view);
    if (!state) return;
    for (auto& t : state->active) {
        // Marks each toast as hiding, so a later tap or a pending timer does nothing.
        t->hiding = true;
        if (t->hideBlock) Foundation::MainLoop::instance().cancel(t->hideBlock);
        t->removeFromSuperview();
    }
    // Erasing the entry drops queued requests without running their completions.
    hosts().erase(&view);
}

void Toast::setQueueEnabled(bool enabled) { queueEnabled() = enabled; }
bool Toast::isQueueEnabled() { return queueEnabled(); }

} // namespace UI
