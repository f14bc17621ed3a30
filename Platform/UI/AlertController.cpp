/*
 * Builds, lays out and presents alerts and action sheets. rebuild recreates labels, card groups
 * and buttons into Pieces from the title, message, actions and preferred action, and it reruns on
 * each change once the view is loaded. preferredCardSize measures those same pieces to size the
 * card, and layoutCard, run before each layout pass, places them at the card's actual width.
 * AlertPresentationController uses that size to centre an alert or pin a phone action sheet above
 * the bottom safe area, under a dimming view. performAction and cancelFromOutside share closing_,
 * which is reset for each new presentation, so one close dismisses once and an action's handler
 * runs after dismissal.
 */
#include "Platform/UI/AlertController.h"

#include "Platform/Foundation/Log.h"
#include "Platform/UI/Button.h"
#include "Platform/UI/GestureRecognizer.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/Layer.h"
#include "Platform/UI/Presentation.h"
#include "Platform/UI/Screen.h"
#include "Platform/UI/Window.h"

#include <algorithm>

namespace UI {

namespace {

constexpr double kTextInset = 16;
constexpr double kHeaderPadding = 20;
// Button row heights: alerts use 44, action sheet rows use 57.
constexpr double kAlertButtonHeight = 44;
constexpr double kSheetButtonHeight = 57;
// The gap between a phone sheet and the bottom safe area, between the main and cancel cards, and
// on each side of a phone sheet.
constexpr double kSheetMargin = 8;
constexpr double kPopoverWidth = 304;
constexpr double kCornerRadius = 14;
constexpr double kHairline = 0.5;

bool isPad() { return Screen::main().profile().idiom == DeviceIdiom::Pad; }

Color cardColor() { return Color::dynamic(Color::white(0.97), Color::white(0.17)); }
Color hairlineColor() { return Color::dynamic(Color::white(0.78), Color::white(0.3)); }
Color destructiveColor() { return Color::rgb(1, 0.231, 0.188); }

} // namespace

// Holds everything rebuild creates, so the next rebuild can remove it from its superviews.
// Hairlines are recreated by each layoutCard.
struct AlertController::Pieces {
    std::shared_ptr<Label> title;
    std::shared_ptr<Label> message;
    // Action sheets: the main card and the cancel card; alerts draw on the view itself.
    std::shared_ptr<View> mainGroup;
    std::shared_ptr<View> cancelGroup;
    std::vector<std::pair<std::shared_ptr<AlertAction>, std::shared_ptr<Button>>> buttons;
    std::vector<std::shared_ptr<View>> hairlines;
};

// How an alert comes and goes: a card that fades in while growing slightly to its size (alerts),
// slides up from the bottom (action sheets on a phone) or fades in beside its source (tablets).
class AlertPresentationController : public PresentationController {
public:
    AlertPresentationController(const std::shared_ptr<AlertController>& alert,
                                const std::shared_ptr<ViewController>& presenting)
        : PresentationController(alert, presenting), alert_(alert)
    {
        // Mirrors showsAsPopover, matching the style set in the AlertController constructor.
        setStyle(alert->showsAsPopover() ? ModalPresentationStyle::Popover : ModalPresentationStyle::OverFullScreen);
    }

    // The presenter's view stays in place under the dimmed card.
    bool shouldRemovePresentersView() const override { return false; }
    double transitionDuration(bool presenting) const override
    {
        return presenting ? AlertController::kPresentDuration : AlertController::kDismissDuration;
    }

    // A phone action sheet sits above the safe area: in a 390×844 container with bottom inset 34
    // and a 374×200 card, it gets x 195−187 = 8 and y 844−34−8−200 = 602. An alert is centred
    // instead.
    Rect frameOfPresentedViewInContainerView() const override
    {
        auto alert = alert_.lock();
        View* container = containerView();
        if (!alert || !container) return {};
        if (presentationStyle() == ModalPresentationStyle::Popover) {
            return PresentationController::frameOfPresentedViewInContainerView();
        }
        Rect b = container->bounds();
        Size s = alert->preferredCardSize();
        if (alert->preferredStyle() == AlertControllerStyle::ActionSheet) {
            double bottom = container->safeAreaInsets().bottom;
            return {b.midX() - s.width / 2, b.maxY() - bottom - kSheetMargin - s.height, s.width, s.height};
        }
        return {b.midX() - s.width / 2, b.midY() - s.height / 2, s.width, s.height};
    }

protected:
    void presentationTransitionWillBegin() override
    {
        auto alert = alert_.lock();
        if (!alert) return;
        if (presentationStyle() == ModalPresentationStyle::Popover) {
            alert->setPreferredContentSize(alert->preferredCardSize());
            // A popover's dimming view is transparent (alpha 0) but catches taps beside the
            // popover. Only an ended tap closes it, as a cancel.
            View* dim = addDimmingView(0);
            std::weak_ptr<AlertController> weak = alert;
            dim->addGestureRecognizer(std::make_shared<TapGestureRecognizer>([weak](GestureRecognizer& g) {
                if (g.state() != GestureState::Ended) return;
                if (auto a = weak.lock()) a->cancelFromOutside();
            }));
            return;
        }
        addDimmingView(kDimmingAlpha);
    }

    void animatePresentation(bool animated, std::function<void()> done) override
    {
        auto v = presentedView();
        Rect final = frameOfPresentedViewInContainerView();
        View* dim = dimmingView();
        double dimAlpha = dim ? dim->alpha() : 0;
        auto alert = alert_.lock();
        bool slides = alert && alert->preferredStyle() == AlertControllerStyle::ActionSheet &&
                      presentationStyle() != ModalPresentationStyle::Popover;
        // The final frame is set first; without animation, presentation ends there.
        v->setFrame(final);
        if (!animated) {
            done();
            return;
        }
        // Sets the starting state without animating. A sheet is moved down until its top meets the
        // container's bottom; an alert fades from alpha 0 and also starts at 1.1 scale when not a
        // popover. The dimming view animates back from 0 to the alpha it was given.
        View::performWithoutAnimation([&] {
            if (slides) {
                v->setFrame(final.offsetBy(0, containerView()->bounds().maxY() - final.y()));
            } else {
                v->setAlpha(0);
                if (presentationStyle() != ModalPresentationStyle::Popover) v->setTransform(AffineTransform::scale(1.1, 1.1));
            }
            if (dim) dim->setAlpha(0);
        });
        View::animate(
            transitionDuration(true), 0, AnimationOption::CurveEaseOut,
            [=] {
                v->setFrame(final);
                v->setAlpha(1);
                v->setTransform(AffineTransform::identity());
                if (dim) dim->setAlpha(dimAlpha);
            },
            [done](bool) { done(); });
    }

    void animateDismissal(bool animated, std::function<void()> done) override
    {
        if (!animated) {
            done();
            return;
        }
        auto v = presentedView();
        View* dim = dimmingView();
        auto alert = alert_.lock();
        bool slides = alert && alert->preferredStyle() == AlertControllerStyle::ActionSheet &&
                      presentationStyle() != ModalPresentationStyle::Popover;
        // Moves the card down until its top reaches the container's bottom; only sliding sheets
        // use it, and others fade out.
        Rect away = v->frame().offsetBy(0, containerView()->bounds().maxY() - v->frame().y());
        View::animate(
            transitionDuration(false), 0, AnimationOption::CurveEaseIn,
            [=] {
                if (slides) {
                    v->setFrame(away);
                } else {
                    v->setAlpha(0);
                }
                if (dim) dim->setAlpha(0);
            },
            [done](bool) { done(); });
    }

private:
    std::weak_ptr<AlertController> alert_;
};

// ---- AlertController ----

AlertController::AlertController(std::optional<std::string> title, std::optional<std::string> message,
                                 AlertControllerStyle preferredStyle)
    : title_(std::move(title)), message_(std::move(message)), style_(preferredStyle), pieces_(std::make_unique<Pieces>())
{
    // The view controller's title follows the alert title, empty when there is none.
    setTitle(title_.value_or(""));
    setModalPresentationStyle(showsAsPopover() ? ModalPresentationStyle::Popover
                                               : ModalPresentationStyle::OverFullScreen);
}

AlertController::~AlertController() = default;

std::shared_ptr<AlertController> AlertController::make(std::optional<std::string> title,
                                                       std::optional<std::string> message,
                                                       AlertControllerStyle preferredStyle)
{
    return std::make_shared<AlertController>(std::move(title), std::move(message), preferredStyle);
}

// Only action sheets on a tablet become popovers; alerts are always centred cards.
bool AlertController::showsAsPopover() const { return style_ == AlertControllerStyle::ActionSheet && isPad(); }

// A popover shows no cancel button; a tap beside it cancels instead.
bool AlertController::showsCancelButton() const { return !showsAsPopover(); }

// Returns the first cancel-style action; addAction admits only one.
std::shared_ptr<AlertAction> AlertController::cancelAction() const
{
    for (auto& a : actions_) {
        if (a->style() == AlertActionStyle::Cancel) return a;
    }
    return nullptr;
}

void AlertController::setAlertTitle(std::optional<std::string> title)
{
    title_ = std::move(title);
    setTitle(title_.value_or(""));
    if (isViewLoaded()) rebuild();
}

void AlertController::setMessage(std::optional<std::string> message)
{
    message_ = std::move(message);
    if (isViewLoaded()) rebuild();
}

void AlertController::addAction(const std::shared_ptr<AlertAction>& action)
{
    if (!action) return;
    // A second cancel-style action is logged and dropped, leaving the first in place.
    if (action->style() == AlertActionStyle::Cancel && cancelAction()) {
        Foundation::log("An alert can have only one action in the cancel style; \"" + action->title() +
                        "\" is not added");
        return;
    }
    actions_.push_back(action);
    if (isViewLoaded()) rebuild();
}

void AlertController::setPreferredAction(const std::shared_ptr<AlertAction>& action)
{
    // A null action clears the preference; an action not already added is refused with a log line.
    if (action && std::find(actions_.begin(), actions_.end(), action) == actions_.end()) {
        Foundation::log("The preferred action of an alert must be one of its actions");
        return;
    }
    preferred_ = action;
    if (isViewLoaded()) rebuild();
}

// Matches by identity. It returns null before the view is built, and for a cancel action that gets
// no button on a popover.
Button* AlertController::buttonFor(const AlertAction& action) const
{
    for (auto& [a, b] : pieces_->buttons) {
        if (a.get() == &action) return b.get();
    }
    return nullptr;
}

void AlertController::performAction(const std::shared_ptr<AlertAction>& action)
{
    // Disabled actions and taps after the first close are ignored. closing_ is set before dismiss
    // so taps during the animation do nothing, and keep holds the controller until the handler has
    // run.
    if (!action || !action->isEnabled() || closing_) return;
    closing_ = true;
    auto keep = std::static_pointer_cast<AlertController>(shared_from_this());
    dismiss(true, [keep, action] {
        if (action->handler()) action->handler()(*action);
    });
}

void AlertController::cancelFromOutside()
{
    // With a cancel action, an outside tap behaves as tapping it, so its handler runs; otherwise
    // the alert just dismisses.
    if (auto cancel = cancelAction()) {
        performAction(cancel);
        return;
    }
    if (closing_) return;
    closing_ = true;
    dismiss(true);
}

std::shared_ptr<PresentationController> AlertController::makePresentationController(
    const std::shared_ptr<ViewController>& presenting)
{
    // A new presentation starts with closing_ cleared, so a re-presented alert accepts taps again.
    closing_ = false;
    return std::make_shared<AlertPresentationController>(std::static_pointer_cast<AlertController>(shared_from_this()),
                                                         presenting);
}

// ---- Building ----

void AlertController::loadView()
{
    ViewController::loadView();
    auto v = view();
    // The height of 100 is only a starting frame; presentation sets the real frame from
    // preferredCardSize.
    v->setFrame(Rect(0, 0, kAlertWidth, 100));
    v->setAccessibilityIdentifier("alert");
    rebuild();
}

void AlertController::rebuild()
{
    auto card = viewIfLoaded();
    if (!card) return;
    Pieces& p = *pieces_;
    for (View* v : std::initializer_list<View*>{p.title.get(), p.message.get(), p.mainGroup.get(), p.cancelGroup.get()}) {
        if (v) v->removeFromSuperview();
    }
    for (auto& [a, b] : p.buttons) b->removeFromSuperview();
    for (auto& h : p.hairlines) h->removeFromSuperview();
    // Replacing Pieces drops the references to the views just removed.
    p = Pieces{};

    // In an action sheet the card itself is transparent. The main group (index 0) and an optional
    // cancel group (index 1) draw the rounded backgrounds, and text and buttons go into them.
    bool sheet = style_ == AlertControllerStyle::ActionSheet;
    std::shared_ptr<View> host = card;
    if (sheet) {
        card->setBackgroundColor(Color::clearColor());
        card->layer().setCornerRadius(0);
        card->setClipsToBounds(false);
        p.mainGroup = std::make_shared<View>();
        p.mainGroup->setBackgroundColor(cardColor());
        p.mainGroup->layer().setCornerRadius(kCornerRadius);
        p.mainGroup->setClipsToBounds(true);
        card->insertSubview(p.mainGroup, 0);
        host = p.mainGroup;
        if (showsCancelButton() && cancelAction()) {
            p.cancelGroup = std::make_shared<View>();
            p.cancelGroup->setBackgroundColor(cardColor());
            p.cancelGroup->layer().setCornerRadius(kCornerRadius);
            p.cancelGroup->setClipsToBounds(true);
            card->insertSubview(p.cancelGroup, 1);
        }
    } else {
        card->setBackgroundColor(cardColor());
        card->layer().setCornerRadius(kCornerRadius);
        card->setClipsToBounds(true);
    }

    std::size_t at = 0;
    // Pieces placed directly on the card are inserted in creation order at the front of its
    // subviews. Pieces for a group are appended to that group.
    auto place = [&](const std::shared_ptr<View>& parent, const std::shared_ptr<View>& v) {
        if (parent == card) {
            card->insertSubview(v, at++);
        } else {
            parent->addSubview(v);
        }
    };
    if (sheet) at = card->subviews().size() > 1 && p.cancelGroup ? 2 : 1;
    Color secondary = Color::secondaryLabel();
    if (title_ && !title_->empty()) {
        p.title = std::make_shared<Label>();
        p.title->setText(*title_);
        p.title->setNumberOfLines(0);
        p.title->setTextAlignment(TextAlignment::Center);
        p.title->setFont(sheet ? Font::systemFont(13, FontWeight::Semibold) : Font::systemFont(17, FontWeight::Semibold));
        p.title->setTextColor(sheet ? secondary : Color::label());
        p.title->setAccessibilityIdentifier("alert.title");
        place(host, p.title);
    }
    if (message_ && !message_->empty()) {
        p.message = std::make_shared<Label>();
        p.message->setText(*message_);
        p.message->setNumberOfLines(0);
        p.message->setTextAlignment(TextAlignment::Center);
        p.message->setFont(Font::systemFont(13));
        p.message->setTextColor(sheet ? secondary : Color::label());
        p.message->setAccessibilityIdentifier("alert.message");
        place(host, p.message);
    }
    auto preferred = preferred_.lock();
    for (auto& action : actions_) {
        bool isCancel = action->style() == AlertActionStyle::Cancel;
        // On a popover the cancel action gets no button; outside taps stand in for it.
        if (sheet && isCancel && !showsCancelButton()) continue;
        auto button = std::make_shared<Button>(ButtonType::System);
        button->setTitle(action->title());
        Color color = action->style() == AlertActionStyle::Destructive ? destructiveColor() : Color::systemBlue();
        button->setTitleColor(color);
        button->setTitleColor(Color::grayColor(), ControlState::Disabled);
        button->setEnabled(action->isEnabled());
        // The preferred action is drawn bold when set; otherwise the cancel action is.
        bool bold = preferred ? action == preferred : isCancel;
        double size = sheet ? 20 : 17;
        button->titleLabel()->setFont(Font::systemFont(size, bold ? FontWeight::Semibold : FontWeight::Regular));
        button->setAccessibilityIdentifier("alert.action." + action->title());
        // Weak captures keep the button's closure from holding the controller or the action alive.
        std::weak_ptr<ViewController> weak = weak_from_this();
        std::weak_ptr<AlertAction> weakAction = action;
        button->addAction(
            [weak, weakAction](Control&, const Event*) {
                auto self = std::static_pointer_cast<AlertController>(weak.lock());
                auto a = weakAction.lock();
                if (self && a) self->performAction(a);
            },
            ControlEvent::TouchUpInside);
        // A sheet's cancel button goes into its separate cancel card.
        place(sheet && isCancel ? p.cancelGroup : host, button);
        p.buttons.emplace_back(action, button);
    }
    card->setNeedsLayout();
}

namespace {

double measureLabel(const Label* label, double width)
{
    // A missing label measures 0, so absent title or message add no height.
    if (!label) return 0;
    return label->sizeThatFits({width, 0}).height;
}

// Titles of two buttons in a row may shrink this far before the buttons go in a column.
constexpr double kMinimumTitleScale = 0.85;
constexpr double kTitleMargin = 8;

// The width a button title needs at the alert's font size.
double titleWidth(const Button& button, double fontSize)
{
    Label probe;
    probe.setFont(button.titleLabel()->font().withSize(fontSize));
    probe.setText(button.currentTitle().value_or(""));
    return probe.sizeThatFits({0, 0}).width;
}

// A title is measured at 17 points and may shrink to 85% of that. At a card width of 270, half
// less margins is 135−16 = 119, so titles up to 140 points wide fit (140 × 0.85 = 119).
bool fitsInRow(const Button& button, double width)
{
    return titleWidth(button, 17) * kMinimumTitleScale <= width / 2 - 2 * kTitleMargin;
}

} // namespace

// Reads the pieces rebuild made, so before the view loads an alert measures only the 44-point
// minimum. For example, a 22-high title, a 32-high message and two buttons in a row give
// 20+22+4+32+20+44 = 142.
Size AlertController::preferredCardSize() const
{
    bool sheet = style_ == AlertControllerStyle::ActionSheet;
    double width = kAlertWidth;
    if (sheet) {
        if (showsAsPopover()) {
            width = kPopoverWidth;
        } else {
            auto v = viewIfLoaded();
            Window* w = v ? v->window() : nullptr;
            double screen = w ? w->bounds().width() : Screen::main().bounds().width();
            // A phone sheet spans its window, or the main screen when not yet in a window, less 8
            // points on each side.
            width = std::max(0.0, screen - 2 * kSheetMargin);
        }
    }
    const Pieces& p = *pieces_;
    double textWidth = std::max(0.0, width - 2 * kTextInset);
    double header = 0;
    if (p.title || p.message) {
        header = sheet ? 14 : kHeaderPadding;
        header += measureLabel(p.title.get(), textWidth);
        if (p.title && p.message) header += 4;
        header += measureLabel(p.message.get(), textWidth);
        header += sheet ? 14 : kHeaderPadding;
    }
    std::size_t mainButtons = 0, cancelButtons = 0;
    for (auto& [a, b] : p.buttons) {
        if (sheet && a->style() == AlertActionStyle::Cancel) {
            ++cancelButtons;
        } else {
            ++mainButtons;
        }
    }
    double buttonHeight = sheet ? kSheetButtonHeight : kAlertButtonHeight;
    bool row = false;
    // Only two-button alerts can use a row, and only when both titles fit; layoutCard applies the
    // same test, so size and layout agree.
    if (!sheet && p.buttons.size() == 2) {
        row = true;
        for (auto& [a, b] : p.buttons) {
            if (!fitsInRow(*b, width)) row = false;
        }
    }
    double height = header;
    if (!sheet) {
        height += row ? buttonHeight : buttonHeight * double(p.buttons.size());
        if (p.buttons.empty()) height = std::max(height, 44.0);
        return {width, height};
    }
    height += buttonHeight * double(mainButtons);
    // A sheet adds its main buttons, then 8 points and one row for the cancel card when there is
    // one.
    if (cancelButtons) height += kSheetMargin + buttonHeight;
    return {width, height};
}

void AlertController::viewWillLayoutSubviews() { layoutCard(); }

void AlertController::layoutCard()
{
    auto card = viewIfLoaded();
    if (!card) return;
    const Pieces& p = *pieces_;
    bool sheet = style_ == AlertControllerStyle::ActionSheet;
    double width = card->bounds().width();
    double textWidth = std::max(0.0, width - 2 * kTextInset);
    // Hairlines are rebuilt from scratch on every pass, so repeated layouts do not stack lines.
    for (auto& h : pieces_->hairlines) h->removeFromSuperview();
    pieces_->hairlines.clear();
    auto hairline = [&](View& parent, const Rect& frame) {
        auto line = std::make_shared<View>(frame);
        line->setBackgroundColor(hairlineColor());
        line->setUserInteractionEnabled(false);
        parent.insertSubview(line, 0);
        pieces_->hairlines.push_back(line);
    };

    double y = 0;
    if (p.title || p.message) {
        y = sheet ? 14 : kHeaderPadding;
        if (p.title) {
            double h = measureLabel(p.title.get(), textWidth);
            p.title->setFrame(Rect(kTextInset, y, textWidth, h));
            y += h;
        }
        if (p.title && p.message) y += 4;
        if (p.message) {
            double h = measureLabel(p.message.get(), textWidth);
            p.message->setFrame(Rect(kTextInset, y, textWidth, h));
            y += h;
        }
        y += sheet ? 14 : kHeaderPadding;
    }
    double buttonHeight = sheet ? kSheetButtonHeight : kAlertButtonHeight;
    View& host = sheet ? *p.mainGroup : *card;
    std::vector<std::shared_ptr<Button>> main;
    std::shared_ptr<Button> cancel;
    std::shared_ptr<AlertAction> cancelAct;
    for (auto& [a, b] : p.buttons) {
        if (a->style() == AlertActionStyle::Cancel) {
            cancel = b;
            cancelAct = a;
        } else {
            main.push_back(b);
        }
    }
    if (!sheet) {
        bool row = p.buttons.size() == 2;
        for (auto& [a, b] : p.buttons) {
            if (!fitsInRow(*b, width)) row = false;
        }
        for (auto& [a, b] : p.buttons) {
            // In a row a long title shrinks a little to fit its half.
            double full = titleWidth(*b, 17);
            double room = row ? width / 2 - 2 * kTitleMargin : width - 2 * kTitleMargin;
            // A title wider than its room shrinks to 17·room/full but never below 14.45 points.
            // For example, room 119 and full 130 give about 15.56 points.
            double size = full > room && full > 0 ? std::max(17 * kMinimumTitleScale, 17 * room / full) : 17;
            if (b->titleLabel()->font().pointSize() != size) b->titleLabel()->setFont(b->titleLabel()->font().withSize(size));
        }
        // A row holds exactly the two buttons, with cancel on the left when present, under a top
        // hairline and split by a vertical one.
        if (row) {
            // The cancel action goes on the left.
            std::vector<std::shared_ptr<Button>> order;
            if (cancel) order.push_back(cancel);
            for (auto& b : main) order.push_back(b);
            hairline(host, Rect(0, y, width, kHairline));
            order[0]->setFrame(Rect(0, y, width / 2, buttonHeight));
            order[1]->setFrame(Rect(width / 2, y, width / 2, buttonHeight));
            hairline(host, Rect(width / 2, y, kHairline, buttonHeight));
        } else {
            // A column lists the main actions first and cancel last, each under its own hairline.
            std::vector<std::shared_ptr<Button>> order = main;
            if (cancel) order.push_back(cancel);
            for (auto& b : order) {
                hairline(host, Rect(0, y, width, kHairline));
                b->setFrame(Rect(0, y, width, buttonHeight));
                y += buttonHeight;
            }
        }
        return;
    }
    for (auto& b : main) {
        // In a sheet, a hairline goes above each button except a first one with no header above
        // it.
        if (y > 0) hairline(host, Rect(0, y, width, kHairline));
        b->setFrame(Rect(0, y, width, buttonHeight));
        y += buttonHeight;
    }
    // The main card ends at its last button; the cancel card sits 8 points below it, and its
    // button fills it.
    p.mainGroup->setFrame(Rect(0, 0, width, y));
    if (p.cancelGroup && cancel) {
        p.cancelGroup->setFrame(Rect(0, y + kSheetMargin, width, buttonHeight));
        cancel->setFrame(Rect(0, 0, width, buttonHeight));
    }
}

} // namespace UI
