/*
 * Puts one native-ad card into a screen's placeholder and fills it from one ad, in one of three
 * variants. The card comes from loadNativeAdViewFromNib, and placeInPlaceholder fits it to the
 * placeholder's bounds. populateNativeAdView then fills it, either straight away with the global
 * preloadedNativeAd or, on the home screen's first launch, later from adLoaderDidReceiveNativeAd
 * once the skeleton has shimmered and a fresh load has answered. Every colour goes through
 * nativeAdColor, which takes the remote nativeAdColors map first and falls back to the variant's
 * Palette. The "already launched" flag in the standard user defaults picks which home path runs.
 */
#include "AppShell/NativeAd/NativeAdPresentation.h"

#include "AppShell/AdvertisingConfig.h"
#include "AppShell/LaunchScreen/LaunchScreenViewController.h"
#include "AppShell/NativeAd/NativeAdCardView.h"
#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/UI/Layer.h"
#include "Platform/UI/Nib.h"
#include "Platform/UI/ViewController.h"
#include "Toolkit/Extensions.h"
#include "Toolkit/Shimmer.h"

#include <mutex>

// Read by the onboarding and home-preloaded fills; while it is null they fill the card with empty,
// hidden assets.
std::shared_ptr<Services::NativeAd> preloadedNativeAd;

namespace {

// Default hex colours for one variant, each used only when the remote map lacks the matching key.
// The onboarding tag reads its own keys, while both home variants read the button keys, so on home
// the tag follows the button's remote colours.
struct Palette {
    const char* background;
    const char* headline;
    const char* body;
    const char* buttonBackground;
    const char* buttonText;
    // The ad tag's keys and defaults.
    const char* tagBackgroundKey;
    const char* tagBackground;
    const char* tagTextKey;
    const char* tagText;
};

// The palettes are function statics, so the returned reference stays valid for the whole run.
// homeFresh, and any value the switch does not name, get the light "fresh" palette.
const Palette& paletteOf(NativeAdVariant variant)
{
    static const Palette onboarding{"050505", "FFFFFF", "FFFFFF", "0085FF", "FFFFFF",
                                    "adTagBg", "E76D1A", "adTagText", "FFFFFF"};
    static const Palette preloaded{"050505", "FFFFFF", "FFFFFF", "0085FF", "FFFFFF",
                                   "btnBgColor", "0085FF", "btnTextColor", "FFFFFF"};
    static const Palette fresh{"E6E8E6", "000000", "828681", "668D12", "FFFFFF",
                               "btnBgColor", "0085FF", "btnTextColor", "FFFFFF"};
    switch (variant) {
    case NativeAdVariant::onboarding: return onboarding;
    case NativeAdVariant::homePreloaded: return preloaded;
    case NativeAdVariant::homeFresh: break;
    }
    return fresh;
}

void colorTagOf(UI::View& view, NativeAdVariant variant)
{
    // Tag colours come from the palette's own tag keys, not from fixed key names.
    const auto& p = paletteOf(variant);
    colorAdTag(view, nativeAdColor(p.tagBackgroundKey, p.tagBackground), nativeAdColor(p.tagTextKey, p.tagText));
}

// An asset counts as absent when the ad has none or it is empty.
std::optional<std::string> present(const std::optional<std::string>& text)
{
    // Treats an empty string like a missing one, so the caller hides the field instead of showing
    // a blank row.
    if (!text || text->empty()) return std::nullopt;
    return text;
}

} // namespace

UI::Color nativeAdColor(const std::string& key, const std::string& fallback)
{
    // With no map, an empty map or a missing key, the hex fallback is used. For example,
    // "btnBgColor" absent on home gives colorFromHex("0085FF").
    if (nativeAdColors && !nativeAdColors->empty()) {
        if (auto it = nativeAdColors->find(key); it != nativeAdColors->end()) return colorFromHex(it->second);
    }
    return colorFromHex(fallback);
}

std::optional<std::string> starRatingImageName(std::optional<double> rating, NativeAdVariant variant)
{
    // Without a rating, onboarding gets no star image at all, while home still shows the lowest
    // image.
    if (!rating) {
        if (variant == NativeAdVariant::onboarding) return std::nullopt;
        return "stars_3_5";
    }
    const double r = *rating;
    // Thresholds are checked from the top down, so 4.7 gives "stars_4_5" and 3.0 (or any lower
    // value) gives "stars_3_5".
    if (r >= 5) return "stars_5";
    if (r >= 4.5) return "stars_4_5";
    if (r >= 4) return "stars_4";
    return "stars_3_5";
}

std::shared_ptr<UI::Image> starRatingImage(std::optional<double> rating, NativeAdVariant variant)
{
    auto name = starRatingImageName(rating, variant);
    return name ? UI::Image::named(*name) : nullptr;
}

std::shared_ptr<Services::NativeAdView> loadNativeAdViewFromNib()
{
    // The nib is defined at most once per process, and only if nothing is registered under the
    // name yet. A nib defined elsewhere is left alone.
    static std::once_flag defined;
    std::call_once(defined, [] {
        if (!UI::Nib::named("NativeAdView")) defineNativeAdNib();
    });
    auto nib = UI::Nib::named("NativeAdView");
    // Returns null if the nib is missing, produces no objects, or its first object is not a
    // NativeAdView.
    if (!nib) return nullptr;
    auto objects = nib->instantiate();
    if (objects.empty()) return nullptr;
    return std::dynamic_pointer_cast<Services::NativeAdView>(objects.front());
}

void colorAdTag(UI::View& view, const UI::Color& background, const UI::Color& text)
{
    // Only direct subviews whose text is exactly "Ad" are coloured; a tag nested deeper or with
    // other text is left untouched.
    for (const auto& sub : view.subviews()) {
        auto label = std::dynamic_pointer_cast<UI::Label>(sub);
        if (!label || label->text() != "Ad") continue;
        label->setBackgroundColor(background);
        label->setTextColor(text);
    }
}

void showNativeAdSkeleton(Services::NativeAdView& view)
{
    // Laying out first gives each asset its real frame before the shimmer starts on it.
    view.layoutIfNeeded();
    const std::shared_ptr<UI::View> assets[] = {view.headlineView, view.bodyView,    view.callToActionView,
                                                view.iconView,     view.storeView,   view.advertiserView};
    for (const auto& asset : assets) {
        // Assets the nib did not wire are skipped. The price and star views are not in this list.
        if (asset) startShimmering(*asset, shimmerBaseColor(), shimmerHighlightColor(), GradientDirection::leftRight(), 1.5);
    }
    view.layoutIfNeeded();
}

// ---- Set-up ----

bool NativeAdScreen::placeInPlaceholder(const std::shared_ptr<Services::NativeAdView>& view, bool hidePlaceholder)
{
    // On failure nativeAdView is left as it was and nothing is added to the hierarchy.
    if (!view || !nativeAdPlaceholder) return false;
    nativeAdView = view;
    view->layer().setCornerRadius(0);
    // A hidden placeholder stays hidden until populateNativeAdView unhides it, so the onboarding
    // card only appears once filled.
    if (hidePlaceholder) nativeAdPlaceholder->setHidden(true);
    nativeAdPlaceholder->addSubview(view);
    // The frame is set, not constrained; the card lays out its subviews from these bounds.
    view->setFrame(nativeAdPlaceholder->bounds());
    return true;
}

void NativeAdScreen::attachNativeAdView(const std::shared_ptr<Services::NativeAdView>& view)
{
    // The success flag is dropped; callers check nativeAdView afterwards instead.
    placeInPlaceholder(view, true);
}

void NativeAdScreen::setupOnboardingNativeAd()
{
    auto view = loadNativeAdViewFromNib();
    if (!view) return;
    attachNativeAdView(view);
    // Reached with a null nativeAdView only when placement failed and no card had been attached
    // before.
    if (!nativeAdView) return;
    populateNativeAdView(*nativeAdView, preloadedNativeAd, NativeAdVariant::onboarding);
}

void NativeAdScreen::setupNativeAd()
{
    auto view = loadNativeAdViewFromNib();
    if (!view || !placeInPlaceholder(view, false)) return;
    auto& defaults = Foundation::UserDefaults::standard();
    // Later launches fill at once from the preloaded ad; the first launch shows the skeleton and
    // requests its own ad.
    if (defaults.boolForKey(kIsAlreadyLaunchedKey)) {
        populateNativeAdView(*nativeAdView, preloadedNativeAd, NativeAdVariant::homePreloaded);
    } else {
        showNativeAdSkeleton(*nativeAdView);
        loadHomeNativeAd(nativeHomeAdUnitID);
    }
    // The flag is set after either path, so only the first launch with a placed card takes the
    // skeleton path. If placement fails, the method returns early and the flag is not written.
    defaults.set(kIsAlreadyLaunchedKey, true);
}

void NativeAdScreen::loadHomeNativeAd(const std::string& unitID)
{
    auto host = nativeAdHostController();
    // The loader is kept in adLoader, so the screen holds it while the request runs; a new call
    // replaces the previous one.
    adLoader = std::make_shared<Services::NativeAdLoader>(unitID, host,
                                                          std::vector<Services::AdLoaderAdType>{Services::AdLoaderAdType::Native});
    // The host controller is the delegate, so its adLoaderDidReceiveNativeAd override receives the
    // result. If the host is not a NativeAdLoaderDelegate, the cast yields null.
    adLoader->setDelegate(std::dynamic_pointer_cast<Services::NativeAdLoaderDelegate>(host));
    adLoader->load(Services::AdRequest{});
}

// ---- Fill ----

void NativeAdScreen::populateNativeAdView(Services::NativeAdView& view, const std::shared_ptr<Services::NativeAd>& ad,
                                          NativeAdVariant variant)
{
    const auto& p = paletteOf(variant);
    // Undoes the hide done by attachNativeAdView on onboarding.
    if (nativeAdPlaceholder) nativeAdPlaceholder->setHidden(false);

    // Only the fresh home ad follows the skeleton, so only it stops the shimmer. It also makes the
    // host the ad's delegate so clicks reach nativeAdDidRecordClick.
    if (variant == NativeAdVariant::homeFresh) {
        const std::shared_ptr<UI::View> assets[] = {view.bodyView,  view.callToActionView, view.iconView,
                                                    view.storeView, view.advertiserView,   view.headlineView};
        for (const auto& asset : assets) {
            if (asset) stopShimmering(*asset);
        }
        if (ad) ad->setDelegate(std::dynamic_pointer_cast<Services::NativeAdDelegate>(nativeAdHostController()));
    }
    // homePreloaded is coloured only here, onboarding only at the later call, and homeFresh at
    // both.
    if (variant != NativeAdVariant::onboarding) colorTagOf(view, variant);

    view.setBackgroundColor(nativeAdColor("nativeBgColor", p.background));

    if (auto& headline = view.headlineView) {
        headline->setTextColor(nativeAdColor("headerTextColor", p.headline));
        // Unlike the other texts, the headline is never hidden; an absent one shows as empty.
        headline->setText(ad ? ad->headline().value_or("") : "");
    }
    if (auto& body = view.bodyView) {
        const auto text = ad ? present(ad->body()) : std::nullopt;
        body->setText(text.value_or(""));
        body->setTextColor(nativeAdColor("bodyTextColor", p.body));
        body->setHidden(!text);
    }
    if (auto& button = view.callToActionView) {
        const auto text = ad ? present(ad->callToAction()) : std::nullopt;
        button->setTitle(text.value_or(""), UI::ControlState::Normal);
        button->setBackgroundColor(nativeAdColor("btnBgColor", p.buttonBackground));
        button->setTitleColor(nativeAdColor("btnTextColor", p.buttonText), UI::ControlState::Normal);
        button->setHidden(!text);
    }
    if (variant != NativeAdVariant::homePreloaded) colorTagOf(view, variant);

    auto host = nativeAdHostController();
    std::weak_ptr<UI::ViewController> weakHost = host;
    NativeAdScreen* self = this;
    // Deferred so that applyCallToActionCornerRadius reads the button height after the layout pass
    // requested below. The raw pointer is used only while the controller, and thus this screen, is
    // alive.
    Foundation::DispatchQueue::main().asyncAfter(0.1, [weakHost, self] {
        // The screen is this object; it is alive while its controller is.
        if (weakHost.lock()) self->applyCallToActionCornerRadius();
    });

    if (auto& icon = view.iconView) {
        auto image = ad ? ad->icon() : std::nullopt;
        icon->setImage(image ? image->image : nullptr);
        // Hidden both when the ad has no icon and when the icon carries no image.
        icon->setHidden(!image || !image->image);
    }
    // Shared rule for the small labels: absent text (after present) empties and hides the label.
    const auto setText = [](const std::shared_ptr<UI::Label>& label, std::optional<std::string> text) {
        if (!label) return;
        label->setText(text.value_or(""));
        label->setHidden(!text);
    };
    setText(view.storeView, ad ? present(ad->store()) : std::nullopt);
    setText(view.priceView, ad ? present(ad->price()) : std::nullopt);
    setText(view.advertiserView, ad ? present(ad->advertiser()) : std::nullopt);
    // The card's small texts follow the body's colour, so they stay legible on the dark and on the
    // light card alike.
    const UI::Color smallText = nativeAdColor("bodyTextColor", p.body);
    for (const auto& label : {view.storeView, view.priceView, view.advertiserView}) {
        if (label) label->setTextColor(smallText);
    }
    // Rows were hidden or shown above, so the card is asked to lay out again.
    view.setNeedsLayout();

    // A null ad or a missing rating gives the variant's no-rating image, which is null on
    // onboarding.
    if (auto& stars = view.starRatingView) stars->setImage(starRatingImage(ad ? ad->starRating() : std::nullopt, variant));
    if (auto& button = view.callToActionView) button->setUserInteractionEnabled(false);
    // Handed over last, after every asset view has been filled; the ad may be null.
    view.setNativeAd(ad);
}

void NativeAdScreen::applyCallToActionCornerRadius()
{
    if (!nativeAdView || !nativeAdView->callToActionView) return;
    auto& button = *nativeAdView->callToActionView;
    // A half-height radius makes a pill; for example, a 44-point-high button gets a radius of 22.
    setCornerRadius(button, button.frame().height() / 2);
}

// ---- Events ----

void NativeAdScreen::adLoaderDidReceiveNativeAd(Services::NativeAdLoader&, const std::shared_ptr<Services::NativeAd>& ad)
{
    // A result that arrives while no card is attached is dropped.
    if (nativeAdView) populateNativeAdView(*nativeAdView, ad, NativeAdVariant::homeFresh);
}

// Nothing is done on failure; a card that showed the skeleton keeps shimmering.
void NativeAdScreen::adLoaderDidFailToReceiveAd(Services::NativeAdLoader&, const Foundation::Error&) {}

void NativeAdScreen::nativeAdDidRecordClick(Services::NativeAd&)
{
    Foundation::log("Native ad did record click");
}
