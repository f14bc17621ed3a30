/*
 * Loads house ads into a banner view and shows them. load first cancels any earlier request. It
 * then either schedules an invalid-size failure or asks HouseAdInventory for a banner creative.
 * The answer arrives in a callback holding a weak pointer; it clears pendingLoad_ and tells the
 * delegate. A received creative replaces the shown content view, while a failure leaves it in
 * place. A tap on shown content opens the creative's address and reports a click on a later pass.
 */
#include "Platform/Services/BannerView.h"

#include "Platform/Foundation/MainLoop.h"
#include "Platform/Foundation/PlatformLog.h"
#include "Platform/Services/AdError.h"
#include "Platform/Services/HouseAdInventory.h"
#include "Platform/Services/HouseAdViews.h"
#include "Platform/UI/DesktopServices.h"
#include "Platform/UI/GestureRecognizer.h"

namespace Services {

BannerView::BannerView(const AdSize& size) : UI::View(UI::Rect{0, 0, size.width, size.height}), adSize_(size)
{
    setAccessibilityIdentifier("ad.banner");
    setClipsToBounds(true);
    auto tap = std::make_shared<UI::TapGestureRecognizer>([this](UI::GestureRecognizer& g) {
        // recordClick runs only once the gesture reaches the Ended state.
        if (g.state() == UI::GestureState::Ended) recordClick();
    });
    addGestureRecognizer(tap);
}

BannerView::~BannerView()
{
    // Cancels any load still under way; the callbacks also check a weak pointer before touching
    // the banner.
    HouseAdInventory::cancel(pendingLoad_);
}

void BannerView::load(const AdRequest& /*request*/)
{
    HouseAdInventory::cancel(pendingLoad_);
    // shared_from_this requires the banner to be owned by a shared_ptr. The weak pointer lets a
    // banner released before the answer ignore it.
    std::weak_ptr<BannerView> weakSelf = std::static_pointer_cast<BannerView>(shared_from_this());
    if (!adSize_.isValid()) {
        // Same path as every other failure: the answer comes later, never inside the call.
        Foundation::platformLog("ads", "BannerView load unit \"" + adUnitID_ + "\" with no ad size");
        pendingLoad_ = Foundation::MainLoop::instance().schedule(kDefaultAdLatency, [weakSelf]() {
            auto self = weakSelf.lock();
            if (!self) return;
            // pendingLoad_ is cleared before the delegate runs, so isLoading() is false there and
            // a load started from the callback cancels nothing stale.
            self->pendingLoad_ = 0;
            auto error = makeAdError(AdErrorCode::InvalidRequest, "Invalid ad size: a banner needs a width and a height.");
            Foundation::platformLog("ads", "BannerView load failed: " + error.localizedDescription());
            if (auto d = self->delegate()) d->bannerViewDidFailToReceiveAd(*self, error);
        });
        return;
    }
    pendingLoad_ = HouseAdInventory::load(AdFormat::Banner, adUnitID_, "BannerView",
                                          [weakSelf](const HouseAdInventory::Outcome& outcome) {
        auto self = weakSelf.lock();
        if (!self) return;
        self->pendingLoad_ = 0;
        if (outcome.error) {
            if (auto d = self->delegate()) d->bannerViewDidFailToReceiveAd(*self, *outcome.error);
            return;
        }
        // The old creative is removed before the new one is added. The new one fills the bounds
        // and follows size changes through autoresizing.
        if (self->content_) self->content_->removeFromSuperview();
        self->content_ = std::make_shared<HouseBannerContentView>(*outcome.creative);
        self->content_->setFrame(self->bounds());
        self->content_->setAutoresizingMask(UI::Autoresizing::FlexibleWidth | UI::Autoresizing::FlexibleHeight);
        self->addSubview(self->content_);
        ++self->received_;
        if (auto d = self->delegate()) d->bannerViewDidReceiveAd(*self);
    });
}

std::optional<std::string> BannerView::creativeID() const
{
    if (!content_) return std::nullopt;
    return content_->creative().id;
}

void BannerView::layoutSubviews()
{
    if (content_) content_->setFrame(bounds());
}

void BannerView::recordClick()
{
    // Taps before any ad has arrived do nothing.
    if (!content_) return;
    const HouseAdCreative creative = content_->creative();
    Foundation::platformLog("ads", "BannerView click creative " + creative.id);
    if (creative.destinationUrl) UI::DesktopServices::openUrl(*creative.destinationUrl);
    std::weak_ptr<BannerView> weakSelf = std::static_pointer_cast<BannerView>(shared_from_this());
    // The delegate hears of the click on a later main-loop pass, not inside the tap handling.
    Foundation::MainLoop::instance().schedule(0, [weakSelf]() {
        auto self = weakSelf.lock();
        if (!self) return;
        if (auto d = self->delegate()) d->bannerViewDidRecordClick(*self);
    });
}

} // namespace Services
