#pragma once
// The bottom advertising banner that the music screens share. A screen inherits BannerAdHost
// beside UI::ViewController, names its bottom constraint (the space kept free under its content)
// and, at its moment, sets that constraint to kBannerReserve and calls loadBannerAd with its unit
// id. The banner stays off screen until an ad arrives; the first ad adds it at the bottom of the
// safe area, centred, with its two constraints, and every ad sets the reserve to the banner's
// height + 5. Later ads only update the reserve: the banner and its constraints are added once.
// A failed load prints one line and changes nothing. Main thread only.
#include "Platform/Foundation/Error.h"
#include "Platform/Services/BannerView.h"
#include "Platform/UI/LayoutConstraint.h"
#include "Platform/UI/ViewController.h"

#include <memory>
#include <string>

// The room kept under a screen's content before any ad arrives.
inline constexpr double kBannerReserve = 65;
// Added to the banner's height once an ad arrived.
inline constexpr double kBannerReserveMargin = 5;

class BannerAdHost : public Services::BannerViewDelegate {
public:
    // The screen's banner: made by loadBannerAd, kept for the screen's life.
    std::shared_ptr<Services::BannerView> bannerView;

    // Makes an anchored adaptive banner as wide as the screen's root view, stores it in
    // bannerView (replacing any earlier one), gives it `unitID`, loads it with a fresh request and
    // makes the screen its delegate.
    void loadBannerAd(const std::string& unitID);
    // The ad-received event: a console line, the banner placed, the reserve from its height.
    void placeReceivedBanner(Services::BannerView& banner);
    // Adds the banner to the screen's root view, bottom on the safe area's bottom and centred,
    // when it has no superview yet; a banner already placed stays where it is.
    void addBannerViewAtBottom(const std::shared_ptr<Services::BannerView>& banner);
    // The load-failed event: one console line naming it, with the error's description.
    void logBannerLoadFailure(const Foundation::Error& error);

    void bannerViewDidReceiveAd(Services::BannerView& banner) override { placeReceivedBanner(banner); }
    void bannerViewDidFailToReceiveAd(Services::BannerView& /*banner*/, const Foundation::Error& error) override
    {
        logBannerLoadFailure(error);
    }

protected:
    // The screen's bottom constraint; null when the screen has none (nothing is then updated).
    virtual std::shared_ptr<UI::LayoutConstraint> bannerBottomConstraint() const = 0;

private:
    UI::ViewController& hostController();
};
