#pragma once
// A banner ad: a view of a fixed ad size that loads a house ad for its unit id and shows it.
// It never places itself on screen: the screen adds it where it wants once an ad arrived.
//
//   auto banner = std::make_shared<Services::BannerView>(
//       Services::currentOrientationAnchoredAdaptiveBannerAdSize(width));
//   banner->setAdUnitID(unitID);
//   banner->load(Services::AdRequest::request());
//   banner->setDelegate(screen);   // the answer comes on a later pass, so this is in time
//
// Each load answers once, on the main queue on a later pass: bannerViewDidReceiveAd (the new
// creative is shown) or bannerViewDidFailToReceiveAd (what was shown stays). A new load replaces
// one still under way. A tap on a shown ad records a click (and opens its address, if any).
#include "Platform/Foundation/Error.h"
#include "Platform/Services/AdRequest.h"
#include "Platform/Services/AdSize.h"
#include "Platform/UI/View.h"
#include "Platform/UI/ViewController.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace Services {

class BannerView;
class HouseBannerContentView;

class BannerViewDelegate {
public:
    virtual ~BannerViewDelegate() = default;
    virtual void bannerViewDidReceiveAd(BannerView& /*banner*/) {}
    virtual void bannerViewDidFailToReceiveAd(BannerView& /*banner*/, const Foundation::Error& /*error*/) {}
    virtual void bannerViewDidRecordClick(BannerView& /*banner*/) {}
};

class BannerView : public UI::View {
public:
    explicit BannerView(const AdSize& size);
    ~BannerView() override;

    const AdSize& adSize() const { return adSize_; }
    const std::string& adUnitID() const { return adUnitID_; }
    void setAdUnitID(std::string unitID) { adUnitID_ = std::move(unitID); }
    // Held weakly.
    std::shared_ptr<UI::ViewController> rootViewController() const { return rootViewController_.lock(); }
    void setRootViewController(const std::shared_ptr<UI::ViewController>& controller) { rootViewController_ = controller; }
    std::shared_ptr<BannerViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<BannerViewDelegate>& delegate) { delegate_ = delegate; }

    void load(const AdRequest& request);
    bool isLoading() const { return pendingLoad_ != 0; }
    // The creative on show ("tintaria", ...), none before the first ad.
    std::optional<std::string> creativeID() const;
    int receivedAdCount() const { return received_; }

    UI::Size intrinsicContentSize() const override { return {adSize_.width, adSize_.height}; }
    void layoutSubviews() override;

private:
    void recordClick();

    AdSize adSize_;
    std::string adUnitID_;
    std::weak_ptr<UI::ViewController> rootViewController_;
    std::weak_ptr<BannerViewDelegate> delegate_;
    std::shared_ptr<HouseBannerContentView> content_;
    std::uint64_t pendingLoad_ = 0;
    int received_ = 0;
};

} // namespace Services
