#pragma once
// A native ad: the assets a screen lays out itself (headline, body, call to action, icon, store,
// price, advertiser, optional star rating) and the click event. The screen shows it in a
// NativeAdView; a tap on that view records a click (and opens the ad's address, if any) and
// tells the ad's delegate (held weakly) on a later pass.
#include "Platform/Services/HouseAdInventory.h"
#include "Platform/UI/Image.h"

#include <memory>
#include <optional>
#include <string>

namespace Services {

class NativeAd;

class NativeAdDelegate {
public:
    virtual ~NativeAdDelegate() = default;
    virtual void nativeAdDidRecordClick(NativeAd& /*ad*/) {}
    virtual void nativeAdDidRecordImpression(NativeAd& /*ad*/) {}
};

// An image asset of a native ad.
struct NativeAdImage {
    std::shared_ptr<UI::Image> image;
};

class NativeAd : public std::enable_shared_from_this<NativeAd> {
public:
    NativeAd(std::string unitID, const HouseAdCreative& creative);

    const std::string& adUnitID() const { return adUnitID_; }
    const std::string& creativeID() const { return creative_.id; }
    std::optional<std::string> headline() const { return creative_.headline; }
    std::optional<std::string> body() const { return creative_.body; }
    std::optional<std::string> callToAction() const { return creative_.callToAction; }
    std::optional<NativeAdImage> icon() const;
    std::optional<std::string> store() const { return creative_.store; }
    std::optional<std::string> price() const { return creative_.price; }
    std::optional<std::string> advertiser() const { return creative_.advertiser; }
    std::optional<double> starRating() const { return creative_.starRating; }

    std::shared_ptr<NativeAdDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<NativeAdDelegate>& delegate) { delegate_ = delegate; }

    // Called by the view that shows the ad.
    void recordClick();
    void recordImpression();
    int clickCount() const { return clicks_; }
    bool impressionRecorded() const { return impression_; }

private:
    std::string adUnitID_;
    HouseAdCreative creative_;
    std::weak_ptr<NativeAdDelegate> delegate_;
    int clicks_ = 0;
    bool impression_ = false;
};

} // namespace Services
