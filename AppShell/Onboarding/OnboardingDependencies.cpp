/*
 * Provides the one shared OnboardingDependencies record and its default native-ad routine.
 * onboardingDependencies() builds the record on first use with showEmptyOnboardingNativeAd as its
 * routine. resetOnboardingDependencies() assigns into that same object, so callers holding a
 * reference see the reset. The default routine loads the native-ad nib, attaches the view to the
 * screen's placeholder and styles it as an empty card. adColor supplies each colour from the
 * remote native-ad colour map, or from a built-in fallback.
 */
#include "AppShell/Onboarding/OnboardingDependencies.h"

#include "AppShell/AdvertisingConfig.h"
#include "AppShell/Onboarding/OnboardViewController.h"
#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/UI/Layer.h"
#include "Platform/UI/Nib.h"
#include "Toolkit/Extensions.h"

#include <string>

namespace {

// A native-ad colour from the remote colours, or `fallback` when they do not hold the key.
UI::Color adColor(const std::string& key, const char* fallback)
{
    // A null map and an empty map both fall through to the fallback; find is only reached on a
    // set, non-empty map.
    if (nativeAdColors && !nativeAdColors->empty()) {
        if (auto it = nativeAdColors->find(key); it != nativeAdColors->end()) return colorFromHex(it->second);
    }
    return colorFromHex(fallback);
}

} // namespace

OnboardingDependencies& onboardingDependencies()
{
    // This function-local static is built once, on the first call, and every later call returns
    // the same object.
    static OnboardingDependencies dependencies{showEmptyOnboardingNativeAd};
    return dependencies;
}

// The routine is replaced by assigning into the static rather than swapping the object, so earlier
// references stay valid.
void resetOnboardingDependencies() { onboardingDependencies() = OnboardingDependencies{showEmptyOnboardingNativeAd}; }

void showEmptyOnboardingNativeAd(OnboardViewController& screen)
{
    auto nib = UI::Nib::named("NativeAdView");
    if (!nib) return;
    auto objects = nib->instantiate();
    // Only the nib's first top-level object is used. An empty list, or an object that is not a
    // native-ad view, leaves the screen and its nativeAdView untouched.
    auto adView = objects.empty() ? nullptr : std::dynamic_pointer_cast<Services::NativeAdView>(objects.front());
    if (!adView) return;

    screen.nativeAdView = adView;
    adView->layer().setCornerRadius(0);
    // The placeholder is hidden while the view is attached and sized, and shown again before
    // styling.
    screen.nativeAdPlaceholder->setHidden(true);
    screen.nativeAdPlaceholder->addSubview(adView);
    // The frame copies the placeholder's bounds now, and the autoresizing mask keeps it filling
    // the placeholder when that resizes.
    adView->setFrame(screen.nativeAdPlaceholder->bounds());
    adView->setAutoresizingMask(UI::Autoresizing::FlexibleWidth | UI::Autoresizing::FlexibleHeight);

    // The empty card.
    screen.nativeAdPlaceholder->setHidden(false);
    adView->setBackgroundColor(adColor("nativeBgColor", "050505"));
    if (auto& headline = adView->headlineView) {
        headline->setTextColor(adColor("headerTextColor", "FFFFFF"));
        headline->setText("");
    }
    if (auto& body = adView->bodyView) {
        body->setText("");
        body->setTextColor(adColor("bodyTextColor", "FFFFFF"));
        body->setHidden(true);
    }
    if (auto& action = adView->callToActionView) {
        action->setTitle(std::string(), UI::ControlState::Normal);
        action->setBackgroundColor(adColor("btnBgColor", "0085FF"));
        action->setTitleColor(adColor("btnTextColor", "FFFFFF"), UI::ControlState::Normal);
        action->setHidden(true);
        action->setUserInteractionEnabled(false);
    }
    // Only direct subviews are searched. Every label among them whose text is exactly "Ad" gets
    // the tag colours; nested labels are not reached.
    for (const auto& sub : adView->subviews()) {
        auto* tag = dynamic_cast<UI::Label*>(sub.get());
        if (!tag || tag->text() != "Ad") continue;
        tag->setBackgroundColor(adColor("adTagBg", "E76D1A"));
        tag->setTextColor(adColor("adTagText", "FFFFFF"));
    }
    std::weak_ptr<Services::NativeAdView> weakView = adView;
    // The radius is set 0.1 s later on the main queue rather than now. Half the button's height
    // gives rounded ends; for example, a 44-point-high button gets radius 22. The weak pointer
    // lets the block do nothing if the view has been freed by then.
    Foundation::DispatchQueue::main().asyncAfter(0.1, [weakView] {
        auto view = weakView.lock();
        if (view && view->callToActionView) setCornerRadius(*view->callToActionView, view->callToActionView->frame().height() / 2);
    });
    if (adView->iconView) {
        adView->iconView->setImage(nullptr);
        adView->iconView->setHidden(true);
    }
    for (auto* label : {adView->storeView.get(), adView->priceView.get(), adView->advertiserView.get()}) {
        if (!label) continue;
        label->setText("");
        label->setHidden(true);
    }
    if (adView->starRatingView) adView->starRatingView->setImage(nullptr);
    // No ad object is bound, so the view shows only the cleared card.
    adView->setNativeAd(nullptr);
}
