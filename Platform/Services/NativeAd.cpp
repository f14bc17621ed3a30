/*
 * Wraps one house-ad creative as a native ad. The getters pass the creative's fields through, and
 * icon() loads the named image, giving nullopt when none is found. recordClick counts every tap,
 * opens the creative's address when it has one and tells the delegate on a later main-loop pass.
 * recordImpression does the same, but only once.
 */
#include "Platform/Services/NativeAd.h"

#include "Platform/Foundation/MainLoop.h"
#include "Platform/Foundation/PlatformLog.h"
#include "Platform/UI/DesktopServices.h"

namespace Services {

NativeAd::NativeAd(std::string unitID, const HouseAdCreative& creative)
    : adUnitID_(std::move(unitID)), creative_(creative)
{
}

std::optional<NativeAdImage> NativeAd::icon() const
{
    auto image = UI::Image::named(creative_.iconImage);
    if (!image) return std::nullopt;
    return NativeAdImage{image};
}

void NativeAd::recordClick()
{
    ++clicks_;
    Foundation::platformLog("ads", "NativeAd click creative " + creative_.id);
    if (creative_.destinationUrl) UI::DesktopServices::openUrl(*creative_.destinationUrl);
    std::weak_ptr<NativeAd> weakSelf = weak_from_this();
    // Capturing a weak pointer lets the ad be released before the callback runs, in which case the
    // callback does nothing.
    Foundation::MainLoop::instance().schedule(0, [weakSelf]() {
        auto self = weakSelf.lock();
        if (!self) return;
        if (auto d = self->delegate()) d->nativeAdDidRecordClick(*self);
    });
}

void NativeAd::recordImpression()
{
    if (impression_) return;
    impression_ = true;
    Foundation::platformLog("ads", "NativeAd impression creative " + creative_.id);
    std::weak_ptr<NativeAd> weakSelf = weak_from_this();
    Foundation::MainLoop::instance().schedule(0, [weakSelf]() {
        auto self = weakSelf.lock();
        if (!self) return;
        if (auto d = self->delegate()) d->nativeAdDidRecordImpression(*self);
    });
}

} // namespace Services
