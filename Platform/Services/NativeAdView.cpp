#include "Platform/Services/NativeAdView.h"

#include "Platform/UI/GestureRecognizer.h"

namespace Services {

NativeAdView::NativeAdView()
{
    setUp();
}

NativeAdView::NativeAdView(const UI::Rect& frame) : UI::View(frame)
{
    setUp();
}

void NativeAdView::setUp()
{
    setAccessibilityIdentifier("ad.native");
    // The recogniser lives in this view, so a plain pointer back to it stays valid.
    auto tap = std::make_shared<UI::TapGestureRecognizer>([this](UI::GestureRecognizer& g) {
        if (g.state() == UI::GestureState::Ended && nativeAd_) nativeAd_->recordClick();
    });
    addGestureRecognizer(tap);
}

void NativeAdView::setNativeAd(std::shared_ptr<NativeAd> ad)
{
    nativeAd_ = std::move(ad);
    if (nativeAd_ && window()) nativeAd_->recordImpression();
}

void NativeAdView::didMoveToWindow()
{
    if (nativeAd_ && window()) nativeAd_->recordImpression();
}

} // namespace Services
