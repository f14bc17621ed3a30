#pragma once
// The view a screen shows a native ad in. The screen (or its interface file) builds the asset
// views, adds them inside this view and hands them over here; the kit only needs to know which
// is which. Giving the view an ad makes a tap anywhere on it a click of that ad, and records the
// ad's impression once the view is in a window.
#include "Platform/Services/NativeAd.h"
#include "Platform/UI/Button.h"
#include "Platform/UI/ImageView.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/View.h"

#include <memory>

namespace Services {

class NativeAdView : public UI::View {
public:
    NativeAdView();
    explicit NativeAdView(const UI::Rect& frame);

    // The asset views (any may be missing).
    std::shared_ptr<UI::Label> headlineView;
    std::shared_ptr<UI::Label> bodyView;
    std::shared_ptr<UI::Button> callToActionView;
    std::shared_ptr<UI::ImageView> iconView;
    std::shared_ptr<UI::Label> storeView;
    std::shared_ptr<UI::Label> priceView;
    std::shared_ptr<UI::Label> advertiserView;
    std::shared_ptr<UI::ImageView> starRatingView;

    const std::shared_ptr<NativeAd>& nativeAd() const { return nativeAd_; }
    void setNativeAd(std::shared_ptr<NativeAd> ad);

    void didMoveToWindow() override;

private:
    void setUp();
    std::shared_ptr<NativeAd> nativeAd_;
};

} // namespace Services
