/*
 * Builds a notification card from an icon and labels, slides it down from above the key window's
 * top edge, and tracks each banner it adds in a shared list of weak pointers, oldest first. Before
 * a new card goes in, stale entries are dropped, the oldest are evicted until there is room, and
 * the rest are animated down one slot each. A tap or a main-loop timer later slides the card back
 * up and removes it from its superview, which is what makes its list entry stale.
 */
#include "Platform/UI/NotificationBanner.h"

#include "Platform/Foundation/MainLoop.h"
#include "Platform/UI/GestureRecognizer.h"
#include "Platform/UI/Image.h"
#include "Platform/UI/ImageView.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/Layer.h"
#include "Platform/UI/SystemPageStyle.h"
#include "Platform/UI/Window.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace UI {
namespace {

// The banners on screen, oldest first.
std::vector<std::weak_ptr<View>> gShown;
// Vertical space between two stacked banners, in points.
constexpr double kGap = 8;

// Moves the card to y = -(height + 8), just above the window's top edge, and removes it from its
// superview once the animation completes; the finished flag is ignored, so removal happens either
// way.
void slideAway(const std::shared_ptr<View>& card)
{
    const Rect frame = card->frame();
    View::animate(0.3, [card, frame] { card->setFrame({frame.x(), -frame.height() - 8, frame.width(), frame.height()}); },
                  [card](bool) { card->removeFromSuperview(); });
}

} // namespace

void NotificationBanner::show(const std::string& appName, const std::string& title, const std::string& body)
{
    Window* window = Window::keyWindow();
    if (!window) return;
    namespace S = SystemPageStyle;
    // Width keeps an 8-point margin on each side, capped at 420. For example, a 390-wide window
    // gives min(374, 420) = 374 and x = (390 - 374) / 2 = 8.
    const double width = std::min(window->bounds().width() - 2 * 8, 420.0);
    const double height = 104;
    const double x = (window->bounds().width() - width) / 2;
    const double top = window->safeAreaInsets().top + 8;

    // Starts at the same off-screen position slideAway uses, so the animation below slides it in
    // from above.
    auto card = std::make_shared<View>(Rect{x, -height - 8, width, height});
    card->setAccessibilityIdentifier("notificationBanner");
    card->setBackgroundColor(S::raised());
    card->layer().setCornerRadius(S::kCardRadius);
    card->layer().setBorderWidth(1);
    card->layer().setBorderColor(S::hairline());

    auto icon = std::make_shared<ImageView>(SystemPageStyle::appIcon());
    icon->setFrame({12, 12, 20, 20});
    card->addSubview(icon);
    auto app = std::make_shared<Label>();
    app->setText(appName);
    app->setFont(S::caption());
    app->setTextColor(S::secondaryText());
    app->setFrame({40, 12, width - 40 - 60, 20});
    card->addSubview(app);
    auto when = std::make_shared<Label>();
    when->setText("now");
    when->setFont(S::caption());
    when->setTextColor(S::secondaryText());
    when->setTextAlignment(TextAlignment::Right);
    when->setFrame({width - 72, 12, 60, 20});
    card->addSubview(when);
    auto heading = std::make_shared<Label>();
    heading->setText(title);
    heading->setFont(Font::systemFont(15, FontWeight::Semibold));
    heading->setTextColor(S::primaryText());
    heading->setFrame({12, 36, width - 24, 20});
    heading->setAccessibilityIdentifier("notificationBannerTitle");
    card->addSubview(heading);
    auto text = std::make_shared<Label>();
    text->setText(body);
    text->setFont(S::subtitle());
    text->setTextColor(S::primaryText());
    text->setNumberOfLines(2);
    text->setFrame({12, 56, width - 24, 40});
    text->setAccessibilityIdentifier("notificationBannerBody");
    card->addSubview(text);

    // The card owns its recognizer, so the tap handler and the timer hold the card weakly; a
    // strong capture would form a cycle and keep a dismissed card alive.
    std::weak_ptr<View> weak = card;
    card->addGestureRecognizer(std::make_shared<TapGestureRecognizer>([weak](GestureRecognizer&) {
        if (auto c = weak.lock()) slideAway(c);
    }));
    // Older banners still on screen move down below the new one; beyond the limit they go.
    std::erase_if(gShown, [](const std::weak_ptr<View>& w) {
        // An entry counts as stale when its card was freed or was taken out of the window by a
        // tap, the timer or an eviction.
        auto c = w.lock();
        return !c || !c->superview();
    });
    // Uses >= so that the new card still fits once it is added. With three shown, the oldest is
    // removed and two remain.
    while (gShown.size() >= kMaxOnScreen) {
        if (auto oldest = gShown.front().lock()) oldest->removeFromSuperview();
        gShown.erase(gShown.begin());
    }
    for (std::size_t i = 0; i < gShown.size(); ++i) {
        auto older = gShown[i].lock();
        // Older banners sit one slot lower per newer banner. With a top of 55 and a height of 104,
        // a slot is 112: of two older cards, the oldest (i = 0) goes to 55 + 2 * 112 = 279 and the
        // next to 167, while the new one takes 55.
        const double y = top + static_cast<double>(gShown.size() - i) * (height + kGap);
        const Rect frame = older->frame();
        View::animate(0.3, [older, frame, y] { older->setFrame({frame.x(), y, frame.width(), frame.height()}); });
    }
    window->addSubview(card);
    gShown.push_back(card);
    // The card is added to the window and the list before its slide-in, so a banner shown while
    // this one is still moving already sees it.
    View::animate(0.3, [card, x, top, width, height] { card->setFrame({x, top, width, height}); });
    // Slides away only if the card still has a superview; a tap or an eviction may already have
    // removed it.
    Foundation::MainLoop::instance().schedule(kShownSeconds, [weak] {
        if (auto c = weak.lock(); c && c->superview()) slideAway(c);
    });
}

} // namespace UI
