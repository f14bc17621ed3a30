#pragma once
// Full-screen ads: interstitials and app-open ads. Each is loaded with a unit id and a completion
// (ad or error, on the main queue on a later pass), then presented once from a root controller
// as a full-screen controller of its own with a close button.
//
// Events to the full-screen content delegate (held weakly), each on its own pass of the loop:
//   impression        once the ad is on screen (after the present animation);
//   click             on a tap of the creative;
//   will dismiss      when the close button is tapped;
//   did dismiss       after the dismiss animation.
//   failed to present instead of all of them when the ad cannot be presented: the root
//                     controller already presents something (or is not in a window, or none
//                     is given), or the ad was shown already. A failed presentation does not
//                     count as shown: the same ad can be presented later.
// Presenting makes the ad's controller the root's presented controller at once, in the call.
#include "Platform/Foundation/Error.h"
#include "Platform/Services/AdRequest.h"
#include "Platform/Services/HouseAdInventory.h"
#include "Platform/UI/ViewController.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace Services {

class FullScreenAd;
class FullScreenAdViewController;

class FullScreenContentDelegate {
public:
    virtual ~FullScreenContentDelegate() = default;
    virtual void adDidRecordImpression(FullScreenAd& /*ad*/) {}
    virtual void adDidRecordClick(FullScreenAd& /*ad*/) {}
    virtual void adDidFailToPresentFullScreenContent(FullScreenAd& /*ad*/, const Foundation::Error& /*error*/) {}
    virtual void adWillDismissFullScreenContent(FullScreenAd& /*ad*/) {}
    virtual void adDidDismissFullScreenContent(FullScreenAd& /*ad*/) {}
};

class FullScreenAd : public std::enable_shared_from_this<FullScreenAd> {
public:
    virtual ~FullScreenAd();

    const std::string& adUnitID() const { return adUnitID_; }
    AdFormat format() const { return format_; }
    const HouseAdCreative& creative() const { return creative_; }
    std::shared_ptr<FullScreenContentDelegate> fullScreenContentDelegate() const { return delegate_.lock(); }
    void setFullScreenContentDelegate(const std::shared_ptr<FullScreenContentDelegate>& delegate) { delegate_ = delegate; }

    // Presents the ad from `rootViewController` (none: the key window's root controller).
    void present(const std::shared_ptr<UI::ViewController>& rootViewController);
    // Whether a presentation succeeded once (the ad is then used up).
    bool wasShown() const { return shown_; }
    // The ad's controller while it is on screen or on its way.
    std::shared_ptr<FullScreenAdViewController> viewController() const { return controller_.lock(); }

protected:
    FullScreenAd(AdFormat format, std::string unitID, const HouseAdCreative& creative);
    // Loads an ad of `format`; `make` builds the subclass object for a creative.
    static void loadAd(AdFormat format, const std::string& unitID, const std::string& who,
                       std::function<std::shared_ptr<FullScreenAd>(const HouseAdCreative&)> make,
                       std::function<void(std::shared_ptr<FullScreenAd>, std::optional<Foundation::Error>)> done);
    virtual std::string traceName() const = 0;

private:
    friend class FullScreenAdViewController;
    // The events, each posted to a pass of its own.
    enum class Event { Impression, Click, WillDismiss, DidDismiss };
    void post(Event event);
    void postFailure(const Foundation::Error& error);
    void controllerDidAppear();
    void controllerDidTapCreative();
    void controllerDidTapClose();

    AdFormat format_;
    std::string adUnitID_;
    HouseAdCreative creative_;
    std::weak_ptr<FullScreenContentDelegate> delegate_;
    std::weak_ptr<FullScreenAdViewController> controller_;
    bool shown_ = false;
    bool impressionRecorded_ = false;
    bool closing_ = false;
};

class InterstitialAd : public FullScreenAd {
public:
    using Completion = std::function<void(std::shared_ptr<InterstitialAd> ad, std::optional<Foundation::Error> error)>;
    static void load(const std::string& unitID, const AdRequest& request, Completion completion);

    InterstitialAd(std::string unitID, const HouseAdCreative& creative);

protected:
    std::string traceName() const override { return "InterstitialAd"; }
};

class AppOpenAd : public FullScreenAd {
public:
    using Completion = std::function<void(std::shared_ptr<AppOpenAd> ad, std::optional<Foundation::Error> error)>;
    static void load(const std::string& unitID, const AdRequest& request, Completion completion);

    AppOpenAd(std::string unitID, const HouseAdCreative& creative);

protected:
    std::string traceName() const override { return "AppOpenAd"; }
};

// The full-screen controller that shows a full-screen ad: the creative (art, icon, headline,
// body, call to action, advertiser), the "Ad" mark and a close button ("ad.close"). It holds its
// ad while it is on screen.
class FullScreenAdViewController : public UI::ViewController {
public:
    explicit FullScreenAdViewController(std::shared_ptr<FullScreenAd> ad);
    ~FullScreenAdViewController() override;
    const std::shared_ptr<FullScreenAd>& ad() const { return ad_; }
    void loadView() override;

private:
    std::shared_ptr<FullScreenAd> ad_;
};

} // namespace Services
