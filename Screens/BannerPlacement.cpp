/*
 * Carries out the shared banner behaviour. loadBannerAd builds a banner as wide as the screen and
 * loads it. The delegate callbacks either place the banner under the screen's content and resize
 * the reserve, or log a failure. hostController recovers the view controller that this mixin sits
 * beside.
 */
#include "Screens/BannerPlacement.h"

#include "Platform/Foundation/Log.h"
#include "Platform/Services/AdRequest.h"
#include "Platform/Services/AdSize.h"

#include <stdexcept>

UI::ViewController& BannerAdHost::hostController()
{
    // A cross-cast from the mixin to its sibling base; it only succeeds when the concrete screen
    // also derives from UI::ViewController, and otherwise this throws.
    auto* controller = dynamic_cast<UI::ViewController*>(this);
    if (!controller) throw std::logic_error("BannerAdHost must be inherited by a view controller");
    return *controller;
}

void BannerAdHost::loadBannerAd(const std::string& unitID)
{
    UI::ViewController& screen = hostController();
    const double width = screen.view()->frame().width();
    // The width comes from the root view's frame at call time, so the ad size is fixed when
    // loading starts.
    bannerView = std::make_shared<Services::BannerView>(Services::currentOrientationAnchoredAdaptiveBannerAdSize(width));
    bannerView->setAdUnitID(unitID);
    bannerView->load(Services::AdRequest::request());
    // The delegate is the screen itself, reached through shared_from_this, so the screen must
    // already be owned by a shared_ptr when this runs.
    bannerView->setDelegate(std::dynamic_pointer_cast<Services::BannerViewDelegate>(screen.shared_from_this()));
}

void BannerAdHost::placeReceivedBanner(Services::BannerView& banner)
{
    Foundation::log("bannerViewDidReceiveAd");
    addBannerViewAtBottom(std::static_pointer_cast<Services::BannerView>(banner.shared_from_this()));
    // Example: a 50-point-high banner sets the reserve to 55; a screen returning no constraint
    // still gets the banner placed.
    if (auto bottom = bannerBottomConstraint()) bottom->setConstant(banner.frame().height() + kBannerReserveMargin);
}

void BannerAdHost::addBannerViewAtBottom(const std::shared_ptr<Services::BannerView>& banner)
{
    // The superview check means repeated ad events add the banner and its two constraints only
    // once.
    if (!banner || banner->superview()) return;
    auto root = hostController().view();
    banner->setTranslatesAutoresizingMaskIntoConstraints(false);
    root->addSubview(banner);
    UI::LayoutConstraint::activate({
        banner->bottomAnchor().constraintEqualTo(root->safeAreaLayoutGuide().bottomAnchor()),
        banner->centerXAnchor().constraintEqualTo(root->centerXAnchor()),
    });
}

void BannerAdHost::logBannerLoadFailure(const Foundation::Error& error)
{
    Foundation::log("bannerView:didFailToReceiveAdWithError: " + error.localizedDescription());
}
