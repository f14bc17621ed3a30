#pragma once
// What onboarding takes from start-up: the routine that shows the native ad preloaded at launch in
// the onboarding screen's native-ad area. Start-up points it at its own once that is built; until
// then the default does what the screen shows when no ad has arrived (the empty card).
#include <functional>

class OnboardViewController;

struct OnboardingDependencies {
    // Loads the native-ad view, attaches it to the screen's nativeAdPlaceholder (keeping it in
    // nativeAdView) and fills it from the preloaded native ad with the onboarding colours. Called
    // once from viewDidLoad when native ads are on. Default: showEmptyOnboardingNativeAd.
    std::function<void(OnboardViewController&)> setupOnboardingNativeAd;
};

// The dependencies onboarding uses now (main thread).
OnboardingDependencies& onboardingDependencies();
// Tests and start-up: puts the default back.
void resetOnboardingDependencies();

// The default set-up, for when no ad has arrived: loads the nib "NativeAdView"; when it is not
// there, or its first object is not a native-ad view, the area stays empty. Otherwise the view
// goes into the placeholder (corner radius 0, frame = the placeholder's bounds) as the empty card:
// the onboarding card colours ("nativeBgColor" and the rest of the native-ad colours, with their
// onboarding defaults), texts cleared, the body, call-to-action, icon, store, price and advertiser
// views hidden, no star image, no ad given to the view.
void showEmptyOnboardingNativeAd(OnboardViewController& screen);
