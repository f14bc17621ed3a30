/*
 * Loads one native ad at a time for a unit and reports the result to the delegate, which is held
 * weakly. Each load first cancels any pending request. When the ad types lack Native, it schedules
 * a failure on the main loop; otherwise it asks HouseAdInventory for a native creative. The
 * returned handle is kept in pendingLoad_ so that the destructor or a later load can cancel it.
 * Callbacks hold only a weak pointer, so a loader that is already gone gets no callback.
 */
#include "Platform/Services/NativeAdLoader.h"

#include "Platform/Foundation/MainLoop.h"
#include "Platform/Foundation/PlatformLog.h"
#include "Platform/Services/AdError.h"

#include <algorithm>

namespace Services {

NativeAdLoader::NativeAdLoader(std::string unitID, const std::shared_ptr<UI::ViewController>& rootViewController,
                               std::vector<AdLoaderAdType> adTypes, std::vector<AdLoaderOptions> /*options*/)
    : adUnitID_(std::move(unitID)), rootViewController_(rootViewController), adTypes_(std::move(adTypes))
{
}

NativeAdLoader::~NativeAdLoader()
{
    HouseAdInventory::cancel(pendingLoad_);
}

void NativeAdLoader::load(const AdRequest& /*request*/)
{
    // Only the latest load may answer, so an earlier one still under way is dropped here.
    HouseAdInventory::cancel(pendingLoad_);
    // weak_from_this is empty unless the loader is owned by a shared_ptr; in that case every
    // callback below returns without telling the delegate.
    std::weak_ptr<NativeAdLoader> weakSelf = weak_from_this();
    const bool wantsNative = std::find(adTypes_.begin(), adTypes_.end(), AdLoaderAdType::Native) != adTypes_.end();
    if (!wantsNative) {
        Foundation::platformLog("ads", "NativeAdLoader load unit \"" + adUnitID_ + "\" without the native ad type");
        // The failure comes after kDefaultAdLatency on the main loop, not inside load, so the
        // delegate is never called from within its own load call.
        pendingLoad_ = Foundation::MainLoop::instance().schedule(kDefaultAdLatency, [weakSelf]() {
            auto self = weakSelf.lock();
            if (!self) return;
            // The handle is cleared before the delegate runs, so isLoading() is false there and
            // the delegate may start another load.
            self->pendingLoad_ = 0;
            auto error = makeAdError(AdErrorCode::InvalidRequest, "Invalid request: the loader asks for no native ads.");
            if (auto d = self->delegate()) d->adLoaderDidFailToReceiveAd(*self, error);
        });
        return;
    }
    pendingLoad_ = HouseAdInventory::load(AdFormat::Native, adUnitID_, "NativeAdLoader",
                                          [weakSelf](const HouseAdInventory::Outcome& outcome) {
        auto self = weakSelf.lock();
        if (!self) return;
        // The handle is cleared before the delegate runs, as in the failure path, so a delegate
        // can call load again from its callback.
        self->pendingLoad_ = 0;
        auto delegate = self->delegate();
        if (outcome.error) {
            if (delegate) delegate->adLoaderDidFailToReceiveAd(*self, *outcome.error);
            return;
        }
        auto ad = std::make_shared<NativeAd>(self->adUnitID_, *outcome.creative);
        if (delegate) delegate->adLoaderDidReceiveNativeAd(*self, ad);
    });
}

} // namespace Services
