#pragma once
// How the onboarding and home screens show their one native ad: the nib "NativeAdView" put into
// the screen's placeholder and filled from one ad with the colours of the remote configuration
// ("SonvexaNativeData", nativeAdColors). A screen that shows a native ad derives from
// NativeAdScreen as well as from its controller class and calls setupOnboardingNativeAd (the
// onboarding screen) or setupNativeAd (the home screen) from viewDidLoad when ads are shown.
#include "Platform/Services/NativeAd.h"
#include "Platform/Services/NativeAdLoader.h"
#include "Platform/Services/NativeAdView.h"
#include "Platform/UI/Color.h"
#include "Platform/UI/Image.h"
#include "Platform/UI/View.h"

#include <memory>
#include <optional>
#include <string>

namespace UI {
class ViewController;
}

// The native ad the launch screen preloaded (none until it arrives).
extern std::shared_ptr<Services::NativeAd> preloadedNativeAd;

// The three places an ad is filled in; each has its own default colours.
enum class NativeAdVariant { onboarding, homePreloaded, homeFresh };

// The colour under `key` of nativeAdColors (when present, not empty and holding the key), else
// the colour of `fallback` (hexadecimal text).
UI::Color nativeAdColor(const std::string& key, const std::string& fallback);

// The star image name for a rating: 5 and more "stars_5", from 4.5 "stars_4_5", from 4 "stars_4",
// else "stars_3_5"; no rating: none on onboarding, "stars_3_5" on home.
std::optional<std::string> starRatingImageName(std::optional<double> rating, NativeAdVariant variant);
std::shared_ptr<UI::Image> starRatingImage(std::optional<double> rating, NativeAdVariant variant);

// Loads the nib; none when it holds no native-ad view first.
std::shared_ptr<Services::NativeAdView> loadNativeAdViewFromNib();

// Colours every direct subview of `view` that is a label reading exactly "Ad".
void colorAdTag(UI::View& view, const UI::Color& background, const UI::Color& text);

// The loading skeleton: the headline, body, call-to-action, icon, store and advertiser views
// shimmer (the price and the stars do not).
void showNativeAdSkeleton(Services::NativeAdView& view);

class NativeAdScreen : public Services::NativeAdLoaderDelegate, public Services::NativeAdDelegate {
public:
    // Set by the screen's layout before the set-up.
    std::shared_ptr<UI::View> nativeAdPlaceholder;
    std::shared_ptr<Services::NativeAdView> nativeAdView;
    std::shared_ptr<Services::NativeAdLoader> adLoader;

    // Home: attaches the card, then the preloaded ad (later launches) or the skeleton and a fresh
    // load (the first launch); marks "isAlreadyLaunched".
    void setupNativeAd();
    // Onboarding: attaches the card and fills it with the preloaded ad (or the empty card).
    void setupOnboardingNativeAd();
    void attachNativeAdView(const std::shared_ptr<Services::NativeAdView>& view);
    void loadHomeNativeAd(const std::string& unitID);
    void populateNativeAdView(Services::NativeAdView& view, const std::shared_ptr<Services::NativeAd>& ad,
                              NativeAdVariant variant);
    void applyCallToActionCornerRadius();

    void adLoaderDidReceiveNativeAd(Services::NativeAdLoader& loader,
                                    const std::shared_ptr<Services::NativeAd>& ad) override;
    void adLoaderDidFailToReceiveAd(Services::NativeAdLoader& loader, const Foundation::Error& error) override;
    void nativeAdDidRecordClick(Services::NativeAd& ad) override;

protected:
    // The screen's controller (the loader's root controller and the owner of delegates).
    virtual std::shared_ptr<UI::ViewController> nativeAdHostController() = 0;

private:
    bool placeInPlaceholder(const std::shared_ptr<Services::NativeAdView>& view, bool hidePlaceholder);
};
