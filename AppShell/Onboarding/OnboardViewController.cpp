/*
 * Runs the onboarding pager. loadView, in the scene file, builds the views and sets the outlets.
 * viewDidLoad configures them and attaches the native ad. viewDidLayoutSubviews places the pages
 * by frame, side by side. Next and Skip act after the button-press animation through a weak
 * reference. The scroll-view callbacks keep the page indicator and Next's title current, and give
 * Next back its touches when a scroll settles.
 */
#include "AppShell/Onboarding/OnboardViewController.h"

#include "AppShell/AdvertisingConfig.h"
#include "Platform/Foundation/Log.h"
#include "Platform/UI/Image.h"
#include "Platform/UI/ImpactFeedbackGenerator.h"
#include "Platform/UI/Layer.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/Screen.h"
#include "Platform/UI/Storyboard.h"
#include "Toolkit/Extensions.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace {

// Below this distance from the last page's position the pager counts as being on it.
constexpr double kLastPageTolerance = 1e-6;
// Next's title on every page but the last.
constexpr const char* kNextTitle = "Next";
constexpr const char* kLastPageTitle = "Get Started";

} // namespace

OnboardViewController::OnboardViewController() = default;
OnboardViewController::~OnboardViewController() = default;

void OnboardViewController::viewDidLoad()
{
    ViewController::viewDidLoad();

    scrollView->setScrollEnabled(true);
    scrollView->setPagingEnabled(true);
    // Registering needs the controller to be owned by a shared_ptr, because shared_from_this is
    // used.
    scrollView->setDelegate(std::static_pointer_cast<OnboardViewController>(shared_from_this()));

    for (auto* panel : {&text1ContainView.get(), &text2ContainView.get(), &text3ContainView.get()}) {
        panel->setClipsToBounds(true);
        panel->layer().setCornerRadius(16);
        // Only the top two corners are rounded, 16 points, so each panel meets the sheet below
        // with a square edge.
        panel->layer().setMaskedCorners(UI::Corner::MinXMinY | UI::Corner::MaxXMinY);
    }

    const double m = imageWidthMultiplier();
    // The outlet is reassigned to the constraint that replacingMultiplier returns.
    image1Width = replacingMultiplier(image1Width.ptr(), m);
    image2Width = replacingMultiplier(image2Width.ptr(), m);
    image3Width = replacingMultiplier(image3Width.ptr(), m);

    // The native-ad area has its size before a native-ad view is fitted into it.
    view()->layoutIfNeeded();
    // With ads off the area collapses: its height becomes 0.0001 of its width, about 0.04 points
    // for a 400-point-wide area.
    if (!isAdsShown) {
        nativeAdPlaceholder->setHidden(true);
        nativeHeight = replacingMultiplier(nativeHeight.ptr(), 0.0001);
    } else {
        setupOnboardingNativeAd();
    }

    view()->layoutIfNeeded();
}

void OnboardViewController::viewDidLayoutSubviews()
{
    // Each page is one pager width wide, side by side.
    const UI::Rect area = scrollView->bounds();
    const double width = area.width();
    const double height = area.height();
    // Pages use frames, not constraints. For example, a 390-point pager gives x = 0, 390 and 780,
    // with a content width of 1170.
    for (std::size_t i = 0; i < pages.size(); ++i) pages[i]->setFrame(UI::Rect(width * double(i), 0, width, height));
    const UI::Size content{width * double(pages.size()), height};
    if (scrollView->contentSize() != content) {
        // A new width keeps the page in view.
        const double page = std::round(currentPagePosition());
        scrollView->setContentSize(content);
        if (width > 0 && !scrollView->isScrollAnimating() && !scrollView->isDragging() && !scrollView->isDecelerating())
            scrollView->setContentOffset({std::clamp(page, 0.0, double(std::max<std::int64_t>(totalPage - 1, 0))) * width, 0});
    }
}

double OnboardViewController::imageWidthMultiplier()
{
    const auto& screen = UI::Screen::main();
    if (screen.profile().idiom != UI::DeviceIdiom::Phone) return 1.0;
    const double pixels = screen.nativeBounds().height();
    // The native height must match exactly.
    for (double compact : {1334.0, 1136.0, 1920.0, 2208.0, 2340.0}) {
        if (pixels == compact) return 0.85;
    }
    return 1.0;
}

double OnboardViewController::currentPagePosition() const
{
    const double width = scrollView->frame().width();
    // The negated test also returns 0 for a NaN width.
    if (!(width > 0)) return 0;
    return scrollView->contentOffset().x / width;
}

// ---- Actions ----

void OnboardViewController::btnSkipClick(UI::Control& sender)
{
    std::weak_ptr<ViewController> weak = shared_from_this();
    // The weak reference lets the controller go during the animation; the work is then skipped.
    animateButtonPress(sender, [weak] {
        if (auto self = std::static_pointer_cast<OnboardViewController>(weak.lock())) self->openHome();
    });
}

void OnboardViewController::nextBtnAction(UI::Control& sender)
{
    std::weak_ptr<ViewController> weak = shared_from_this();
    animateButtonPress(sender, [weak] {
        if (auto self = std::static_pointer_cast<OnboardViewController>(weak.lock())) self->showNextPage();
    });
}

void OnboardViewController::showNextPage()
{
    UI::ImpactFeedbackGenerator(UI::ImpactFeedbackStyle::Soft).impactOccurred();

    const double p = currentPagePosition();
    // The index is the truncated position plus two, so at p = 0 the image is "intro_sc2". The next
    // scroll callback sets an "intro_1_sc" image instead.
    currentPageImgView->setImage(UI::Image::named("intro_sc" + std::to_string(static_cast<long long>(p + 1) + 1)));

    // With 3 pages, any position from 2 − 1e-6 on counts as the last page.
    if (p >= double(totalPage - 1) - kLastPageTolerance) {
        Foundation::log("Done");
        openHome();
        return;
    }
    // Never past the last page, even when Next comes in the middle of a swipe.
    const double width = scrollView->frame().width();
    // For example, at width 390 mid-swipe at p = 1.4, min(936, 780) gives 780, so the scroll stops
    // at page 3.
    const double target = std::min(width * (p + 1), width * double(totalPage - 1));
    // The target is truncated to whole points.
    const UI::Point offset{double(static_cast<long long>(target)), 0};
    // A pager with no width has nowhere to go: no scroll starts, so Next stays on.
    if (offset == scrollView->contentOffset()) return;
    scrollView->setContentOffset(offset, true);
    // Next stays off until scrollDidSettle runs.
    nextBtn->setUserInteractionEnabled(false);
}

void OnboardViewController::openHome()
{
    auto main = UI::Storyboard::named("Main");
    auto home = main ? main->instantiateViewController("HomeVC") : nullptr;
    auto* nav = navigationController();
    // Opens nothing, silently, when the storyboard, the scene or the navigation controller is
    // missing.
    if (!home || !nav) return;
    nav->pushViewController(home, true);
}

// ---- Page indicator ----

void OnboardViewController::updatePageIndicator()
{
    const double p = currentPagePosition();
    // The page is the truncated position plus one, so p = 1.6 gives page 2 and the image
    // "intro_1_sc2".
    const long long page = static_cast<long long>(p) + 1;
    currentPageImgView->setImage(UI::Image::named("intro_1_sc" + std::to_string(page)));
    // On the last page Next leads into the app.
    nextBtn->setTitle(std::string(page >= totalPage ? kLastPageTitle : kNextTitle));
}

void OnboardViewController::scrollDidSettle()
{
    nextBtn->setUserInteractionEnabled(true);
    updatePageIndicator();
}

void OnboardViewController::scrollViewDidScroll(UI::ScrollView&) { updatePageIndicator(); }

void OnboardViewController::scrollViewDidEndScrollingAnimation(UI::ScrollView&) { scrollDidSettle(); }

void OnboardViewController::scrollViewDidEndDecelerating(UI::ScrollView&) { scrollDidSettle(); }

void OnboardViewController::scrollViewDidEndDragging(UI::ScrollView&, bool willDecelerate)
{
    // A drag that will decelerate settles later, in scrollViewDidEndDecelerating.
    if (!willDecelerate) scrollDidSettle();
}
