#pragma once
// The first-run introduction: three pages side by side in a paging scroll view, a Next button that
// moves one page on (and opens the home screen from the last page), Skip, a page indicator image,
// and -- when native ads are on -- the native ad preloaded at launch in an area under the pages.
//
// Its scene is "OnboardViewController" in the "Main" storyboard (OnboardViewControllerScene.cpp
// builds it and connects the outlets).
#include "AppShell/NativeAd/NativeAdPresentation.h"
#include "Platform/UI/Button.h"
#include "Platform/UI/ImageView.h"
#include "Platform/UI/LayoutConstraint.h"
#include "Platform/UI/Nib.h"
#include "Platform/UI/ScrollView.h"
#include "Platform/UI/View.h"
#include "Platform/UI/ViewController.h"

#include <cstdint>
#include <memory>
#include <string>

class OnboardViewController : public UI::ViewController, public UI::ScrollViewDelegate, public NativeAdScreen {
public:
    OnboardViewController();
    ~OnboardViewController() override;

    // ---- Outlets (the scene connects them) ----
    // The pager; each page is one scroll-view width wide.
    UI::Outlet<UI::ScrollView> scrollView{"scrollView"};
    // (The area that holds the native ad, nativeAdPlaceholder, and the attached native-ad view,
    // nativeAdView, are the native-ad screen's fields; the scene sets the placeholder.)
    // The text panels of pages 1, 2 and 3.
    UI::Outlet<UI::View> text1ContainView{"text1ContainView"};
    UI::Outlet<UI::View> text2ContainView{"text2ContainView"};
    UI::Outlet<UI::View> text3ContainView{"text3ContainView"};
    // Width constraints of the pages' images; their multiplier scales the image.
    UI::Outlet<UI::LayoutConstraint> image1Width{"image1Width"};
    UI::Outlet<UI::LayoutConstraint> image2Width{"image2Width"};
    UI::Outlet<UI::LayoutConstraint> image3Width{"image3Width"};
    // Height of the native-ad area.
    UI::Outlet<UI::LayoutConstraint> nativeHeight{"nativeHeight"};
    // The page indicator.
    UI::Outlet<UI::ImageView> currentPageImgView{"currentPageImgView"};
    UI::Outlet<UI::Button> nextBtn{"nextBtn"};

    // ---- State ----
    std::int64_t totalPage = 3;

    // ---- Actions ----
    void btnSkipClick(UI::Control& sender);
    // The Next button's action (the outlet holds the name nextBtn).
    void nextBtnAction(UI::Control& sender);

    // ---- Scroll-view delegate ----
    void scrollViewDidScroll(UI::ScrollView& scrollView) override;
    void scrollViewDidEndScrollingAnimation(UI::ScrollView& scrollView) override;
    // A scroll that ends any other way (a flick that decelerated, a drag released without
    // deceleration) also gives Next back.
    void scrollViewDidEndDecelerating(UI::ScrollView& scrollView) override;
    void scrollViewDidEndDragging(UI::ScrollView& scrollView, bool willDecelerate) override;

    void loadView() override;
    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;

    // The page in view as a fraction: the horizontal offset over the pager's width (0 on page 1;
    // 0 while the pager has no width).
    double currentPagePosition() const;
    // The multiplier of the image width constraints on the current device: 0.85 on phones whose
    // screen is 1334, 1136, 1920, 2208 or 2340 pixels high, 1.0 everywhere else.
    static double imageWidthMultiplier();

    // The scroll view's pages, for the layout pass (the scene makes them).
    std::vector<std::shared_ptr<UI::View>> pages;

    // Next's work: a soft haptic, then the home screen from the last page, or an animated scroll
    // one page on (never past the last) with Next off until the scroll ends.
    void showNextPage();

protected:
    std::shared_ptr<UI::ViewController> nativeAdHostController() override { return shared_from_this(); }

private:
    void openHome();
    void updatePageIndicator();
    void scrollDidSettle();
};
