/*
 * Loads house-ad creatives for interstitial and app-open ads and shows them as full-screen modal
 * view controllers. The load functions go through HouseAdInventory and a factory that builds the
 * right subclass; present checks the ad and its presenter and then presents a
 * FullScreenAdViewController, whose content view reports taps back to the ad through weak
 * references. Delegate calls are posted to the main loop on a later pass and dropped if the ad has
 * been released by then. shown_ is set and never cleared here, so each ad presents at most once,
 * and closing posts WillDismiss, dismisses, then posts DidDismiss.
 */
#include "Platform/Services/FullScreenAds.h"

#include "Platform/Foundation/MainLoop.h"
#include "Platform/Foundation/PlatformLog.h"
#include "Platform/Services/AdError.h"
#include "Platform/Services/HouseAdViews.h"
#include "Platform/UI/Button.h"
#include "Platform/UI/DesktopServices.h"
#include "Platform/UI/GestureRecognizer.h"
#include "Platform/UI/Image.h"
#include "Platform/UI/ImageView.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/Presentation.h"
#include "Platform/UI/Window.h"

#include <algorithm>
#include <cmath>
#include <sstream>

namespace Services {
namespace {

// One fixed decimal: 4.57 gives "4.6" and 4 gives "4.0".
std::string ratingText(double rating)
{
    std::ostringstream out;
    out.precision(1);
    out << std::fixed << rating;
    return out.str();
}

// What a full-screen ad shows. Laid out by hand so it fits a phone and a tablet alike.
class FullScreenAdContentView : public UI::View {
public:
    // Art height is width times this, so a 360-wide column gets 300 points of art.
    static constexpr double kArtAspect = 300.0 / 360.0; // the art drawings are 360 x 300
    FullScreenAdContentView(const HouseAdCreative& creative, bool appOpen)
        : art_(std::make_shared<UI::ImageView>(UI::Image::named(creative.artImage))),
          iconFrame_(std::make_shared<UI::View>()),
          icon_(std::make_shared<UI::ImageView>(UI::Image::named(creative.iconImage))),
          headline_(std::make_shared<UI::Label>()),
          body_(std::make_shared<UI::Label>()),
          details_(std::make_shared<UI::Label>()),
          action_(std::make_shared<GradientCapsuleView>(creative.callToAction, 18)),
          badge_(makeAdBadge(20)),
          close_(UI::Button::make())
    {
        setBackgroundColor(AdStyle::background());
        setAccessibilityIdentifier("ad.fullscreen");
        art_->setContentMode(UI::ContentMode::ScaleAspectFill);
        art_->setClipsToBounds(true);
        art_->layer().setCornerRadius(16);
        art_->setAccessibilityIdentifier("ad.fullscreen.art");
        iconFrame_->setBackgroundColor(AdStyle::background());
        iconFrame_->layer().setCornerRadius(20);
        icon_->setContentMode(UI::ContentMode::ScaleAspectFit);
        icon_->setClipsToBounds(true);
        icon_->layer().setCornerRadius(16);
        icon_->setAccessibilityIdentifier("ad.fullscreen.icon");
        headline_->setText(creative.headline);
        headline_->setFont(UI::Font::systemFont(22, UI::FontWeight::Semibold));
        headline_->setTextColor(AdStyle::textPrimary());
        headline_->setTextAlignment(UI::TextAlignment::Center);
        headline_->setNumberOfLines(2);
        headline_->setAccessibilityIdentifier("ad.fullscreen.headline");
        body_->setText(creative.body);
        body_->setFont(UI::Font::systemFont(17));
        body_->setTextColor(AdStyle::textSecondary());
        body_->setTextAlignment(UI::TextAlignment::Center);
        body_->setNumberOfLines(3);
        body_->setAccessibilityIdentifier("ad.fullscreen.body");
        // The advertiser comes first, then the rating, the price and, for app-open ads, the hint,
        // each joined by a middle dot; any missing one is left out.
        std::string details = creative.advertiser;
        if (creative.starRating) details += "  \u00B7  \u2605 " + ratingText(*creative.starRating);
        if (creative.price) details += "  \u00B7  " + *creative.price;
        if (appOpen) details += "  \u00B7  Tap \u2715 to continue to the app";
        details_->setText(details);
        details_->setFont(UI::Font::systemFont(13));
        details_->setTextColor(AdStyle::textTertiary());
        details_->setTextAlignment(UI::TextAlignment::Center);
        details_->setAccessibilityIdentifier("ad.fullscreen.details");
        action_->setAccessibilityIdentifier("ad.fullscreen.action");
        close_->setImage(UI::Image::named("ad_close"));
        close_->setAccessibilityIdentifier("ad.close");
        for (const auto& v : std::vector<std::shared_ptr<UI::View>>{art_, iconFrame_, icon_, headline_, body_, details_,
                                                                    action_, badge_, close_})
            addSubview(v);
    }

    UI::Button& closeButton() { return *close_; }

    // Built from the bottom up: action, details, body, headline and icon are stacked upward from
    // the bottom edge, and the art takes what is left between 56 below the top and the icon's
    // centre. On a 390 by 844 view with insets 47 and 34: side 16, width 358, x 16, top 55, bottom
    // 810, action at y 748 and details at 714.
    void layoutSubviews() override
    {
        const UI::Rect b = bounds();
        const UI::EdgeInsets safe = safeAreaInsets();
        const double side = b.width() >= 600 ? 20 : 16;
        const double width = std::min(560.0, b.width() - 2 * side);
        const double x = (b.width() - width) / 2;
        const double top = safe.top + 8;
        // Keeps at least 16 points at the bottom when there is no inset.
        const double bottom = b.height() - std::max(safe.bottom, 16.0);

        badge_->setFrame({x, top + 12, 32, 20});
        // A 44-point touch target whose right edge sits 4 points past the column.
        close_->setFrame({x + width - 44 + 4, top, 44, 44});

        const double actionHeight = 54;
        const double actionY = bottom - 8 - actionHeight;
        action_->setFrame({x, actionY, width, actionHeight});
        details_->setFrame({x, actionY - 16 - 18, width, 18});

        // Rounded up so a fractional height never clips the last line.
        const double bodyHeight = std::ceil(body_->sizeThatFits({width - 16, 1e6}).height);
        const double headlineHeight = std::ceil(headline_->sizeThatFits({width - 16, 1e6}).height);
        const double bodyY = details_->frame().y() - 20 - bodyHeight;
        body_->setFrame({x + 8, bodyY, width - 16, bodyHeight});
        const double headlineY = bodyY - 8 - headlineHeight;
        headline_->setFrame({x + 8, headlineY, width - 16, headlineHeight});

        const double iconSize = 80;
        const double iconY = headlineY - 20 - iconSize;
        const double artTop = top + 56;
        const double artBottom = iconY + iconSize / 2;
        // The art keeps its own proportions; spare room is shared above and below the block of
        // art, icon and texts, while the call to action stays within the thumb's reach.
        const double artHeight = std::max(0.0, std::min(artBottom - artTop, width * kArtAspect));
        const double lift = std::max(0.0, (artBottom - artTop - artHeight) / 2);
        art_->setFrame({x, artBottom - artHeight - lift, width, artHeight});
        // Too little room (a phone in landscape, say) hides the art rather than showing a sliver.
        art_->setHidden(artHeight < 60);
        iconFrame_->setFrame({(b.width() - iconSize) / 2 - 4, iconY - 4 - lift, iconSize + 8, iconSize + 8});
        icon_->setFrame({(b.width() - iconSize) / 2, iconY - lift, iconSize, iconSize});
        // The labels were placed before the lift was known, so they are shifted afterwards; the
        // action, badge and close button keep their places.
        for (auto* label : {headline_.get(), body_.get(), details_.get()}) {
            UI::Rect f = label->frame();
            label->setFrame({f.x(), f.y() - lift, f.width(), f.height()});
        }
    }

private:
    std::shared_ptr<UI::ImageView> art_;
    std::shared_ptr<UI::View> iconFrame_;
    std::shared_ptr<UI::ImageView> icon_;
    std::shared_ptr<UI::Label> headline_;
    std::shared_ptr<UI::Label> body_;
    std::shared_ptr<UI::Label> details_;
    std::shared_ptr<GradientCapsuleView> action_;
    std::shared_ptr<UI::Label> badge_;
    std::shared_ptr<UI::Button> close_;
};

} // namespace

// ---- FullScreenAd ----

FullScreenAd::FullScreenAd(AdFormat format, std::string unitID, const HouseAdCreative& creative)
    : format_(format), adUnitID_(std::move(unitID)), creative_(creative)
{
}

FullScreenAd::~FullScreenAd() = default;

// `make` runs only on success; on failure `done` gets a null ad and the error. If `done` is empty
// nothing happens, not even the factory call.
void FullScreenAd::loadAd(AdFormat format, const std::string& unitID, const std::string& who,
                          std::function<std::shared_ptr<FullScreenAd>(const HouseAdCreative&)> make,
                          std::function<void(std::shared_ptr<FullScreenAd>, std::optional<Foundation::Error>)> done)
{
    HouseAdInventory::load(format, unitID, who, [make = std::move(make), done = std::move(done)](
                                                    const HouseAdInventory::Outcome& outcome) {
        if (!done) return;
        if (outcome.error) {
            done(nullptr, outcome.error);
        } else {
            done(make(*outcome.creative), std::nullopt);
        }
    });
}

// Falls back to the key window's root controller when none is given. Checks go in this order:
// already shown, no root, root busy presenting, root view not in a window; each failure reaches
// the delegate on a later pass, not the caller.
void FullScreenAd::present(const std::shared_ptr<UI::ViewController>& rootViewController)
{
    Foundation::platformLog("ads", traceName() + " present");
    auto root = rootViewController;
    if (!root) {
        if (auto* window = UI::Window::keyWindow()) root = UI::rootViewController(*window);
    }
    if (shown_) {
        postFailure(makeAdError(AdErrorCode::AdAlreadyUsed, "The ad has already been shown. Load a new ad to show another one."));
        return;
    }
    if (!root) {
        postFailure(makeAdError(AdErrorCode::NoRootViewController, "There is no view controller to present the ad from."));
        return;
    }
    // Only one modal can be presented at a time, so an occupied presenter is reported rather than
    // queued.
    if (auto busy = root->presentedViewController()) {
        postFailure(makeAdError(AdErrorCode::PresenterBusy,
                                "Cannot present the ad: " + root->className() + " is already presenting " +
                                    busy->className() + "."));
        return;
    }
    // The view checked is that of the root's containment root, not of the root itself.
    auto rootView = root->containmentRoot()->viewIfLoaded();
    if (!rootView || !rootView->window()) {
        postFailure(makeAdError(AdErrorCode::NoRootViewController,
                                "Cannot present the ad: the view controller's view is not in a window."));
        return;
    }
    auto controller = std::make_shared<FullScreenAdViewController>(shared_from_this());
    controller->setModalPresentationStyle(UI::ModalPresentationStyle::FullScreen);
    // Marked shown only after every check passed, so a failed present can be tried again.
    // controller_ is read back with lock(), while the controller holds the ad through ad_.
    controller_ = controller;
    shown_ = true;
    std::weak_ptr<FullScreenAd> weakSelf = weak_from_this();
    // The presentation's completion is what records the impression.
    root->present(controller, true, [weakSelf]() {
        if (auto self = weakSelf.lock()) self->controllerDidAppear();
    });
}

void FullScreenAd::post(Event event)
{
    // The name is taken by the event's integer value, so this array must follow the order of
    // Event's enumerators.
    static const char* names[] = {"impression", "click", "will dismiss", "did dismiss"};
    Foundation::platformLog("ads", traceName() + " " + names[static_cast<int>(event)]);
    std::weak_ptr<FullScreenAd> weakSelf = weak_from_this();
    // The delegate is looked up at delivery, so one set just after the call still receives the
    // event.
    Foundation::MainLoop::instance().schedule(0, [weakSelf, event]() {
        auto self = weakSelf.lock();
        if (!self) return;
        auto delegate = self->fullScreenContentDelegate();
        if (!delegate) return;
        switch (event) {
        case Event::Impression: delegate->adDidRecordImpression(*self); break;
        case Event::Click: delegate->adDidRecordClick(*self); break;
        case Event::WillDismiss: delegate->adWillDismissFullScreenContent(*self); break;
        case Event::DidDismiss: delegate->adDidDismissFullScreenContent(*self); break;
        }
    });
}

void FullScreenAd::postFailure(const Foundation::Error& error)
{
    Foundation::platformLog("ads", traceName() + " failed to present: " + error.localizedDescription());
    std::weak_ptr<FullScreenAd> weakSelf = weak_from_this();
    Foundation::MainLoop::instance().schedule(0, [weakSelf, error]() {
        auto self = weakSelf.lock();
        if (!self) return;
        if (auto delegate = self->fullScreenContentDelegate()) delegate->adDidFailToPresentFullScreenContent(*self, error);
    });
}

// Only the first appearance counts as an impression.
void FullScreenAd::controllerDidAppear()
{
    if (impressionRecorded_) return;
    impressionRecorded_ = true;
    post(Event::Impression);
}

// Taps are ignored once closing has begun; a click is posted even when the creative has no
// destination URL.
void FullScreenAd::controllerDidTapCreative()
{
    if (closing_) return;
    if (creative_.destinationUrl) UI::DesktopServices::openUrl(*creative_.destinationUrl);
    post(Event::Click);
}

void FullScreenAd::controllerDidTapClose()
{
    auto controller = controller_.lock();
    // A second tap, or one after the controller is gone, does nothing; in the latter case closing_
    // stays unset.
    if (closing_ || !controller) return;
    closing_ = true;
    post(Event::WillDismiss);
    std::weak_ptr<FullScreenAd> weakSelf = weak_from_this();
    controller->dismiss(true, [weakSelf]() {
        if (auto self = weakSelf.lock()) self->post(Event::DidDismiss);
    });
}

// ---- InterstitialAd / AppOpenAd ----

InterstitialAd::InterstitialAd(std::string unitID, const HouseAdCreative& creative)
    : FullScreenAd(AdFormat::Interstitial, std::move(unitID), creative)
{
}

void InterstitialAd::load(const std::string& unitID, const AdRequest& /*request*/, Completion completion)
{
    loadAd(AdFormat::Interstitial, unitID, "InterstitialAd",
           [unitID](const HouseAdCreative& creative) { return std::make_shared<InterstitialAd>(unitID, creative); },
           [completion = std::move(completion)](std::shared_ptr<FullScreenAd> ad, std::optional<Foundation::Error> error) {
               // The factory above makes an InterstitialAd, so the cast holds; on error the ad is
               // null and stays null.
               if (completion) completion(std::static_pointer_cast<InterstitialAd>(ad), std::move(error));
           });
}

AppOpenAd::AppOpenAd(std::string unitID, const HouseAdCreative& creative)
    : FullScreenAd(AdFormat::AppOpen, std::move(unitID), creative)
{
}

void AppOpenAd::load(const std::string& unitID, const AdRequest& /*request*/, Completion completion)
{
    loadAd(AdFormat::AppOpen, unitID, "AppOpenAd",
           [unitID](const HouseAdCreative& creative) { return std::make_shared<AppOpenAd>(unitID, creative); },
           [completion = std::move(completion)](std::shared_ptr<FullScreenAd> ad, std::optional<Foundation::Error> error) {
               // The cast holds because the factory above makes an AppOpenAd.
               if (completion) completion(std::static_pointer_cast<AppOpenAd>(ad), std::move(error));
           });
}

// ---- FullScreenAdViewController ----

FullScreenAdViewController::FullScreenAdViewController(std::shared_ptr<FullScreenAd> ad) : ad_(std::move(ad))
{
    // The title follows the ad's format: app-open ads get one title, every other format gets the
    // interstitial one.
    setTitle(ad_->format() == AdFormat::AppOpen ? "App open ad" : "Interstitial ad");
}

FullScreenAdViewController::~FullScreenAdViewController() = default;

// The view is built lazily from the ad's creative. The controller holds its ad strongly, while the
// close button and tap recogniser hold it weakly so that neither keeps the ad alive.
void FullScreenAdViewController::loadView()
{
    auto content = std::make_shared<FullScreenAdContentView>(ad_->creative(), ad_->format() == AdFormat::AppOpen);
    std::weak_ptr<FullScreenAd> weakAd = ad_;
    content->closeButton().addAction([weakAd](UI::Control&, const UI::Event*) {
        if (auto ad = weakAd.lock()) ad->controllerDidTapClose();
    }, UI::ControlEvent::TouchUpInside);
    // Acts only once the tap has ended, so the creative opens at most once per tap.
    auto tap = std::make_shared<UI::TapGestureRecognizer>([weakAd](UI::GestureRecognizer& g) {
        if (g.state() != UI::GestureState::Ended) return;
        if (auto ad = weakAd.lock()) ad->controllerDidTapCreative();
    });
    content->addGestureRecognizer(tap);
    setView(content);
}

} // namespace Services
