// The onboarding pages on the virtual clock, driven through taps and drags: Next from the first and
// the last page, Skip, a tap while the pager scrolls, the image width on compact phones, a pager
// without width, a position just short of the last page, Next coming back after any scroll, the
// native-ad area off and on, and screenshots of each page (phone) and of a tablet.
#include "TestSupport.h"

#include "AppShell/AdvertisingConfig.h"
#include "AppShell/Home/HomeVC.h"
#include "AppShell/MainStoryboard.h"
#include "AppShell/Onboarding/OnboardViewController.h"
#include "AppShell/NativeAd/NativeAdPresentation.h"
#include "Platform/Services/HouseAdInventory.h"
#include "Platform/Services/NativeAdView.h"
#include "Platform/UI/Image.h"
#include "Platform/UI/ImpactFeedbackGenerator.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/Nib.h"
#include "Platform/UI/Screen.h"
#include "Platform/UI/Storyboard.h"
#include "Platform/UI/TestDriver.h"
#include "Platform/UI/Window.h"
#include "Toolkit/Extensions.h"

#include <QImage>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>

namespace {

// Onboarding as the first screen of a navigation stack in a window.
struct Onboarding {
    std::shared_ptr<UI::Window> window;
    std::shared_ptr<UI::NavigationController> nav;
    std::shared_ptr<OnboardViewController> vc;
    std::unique_ptr<UI::TestDriver> driver;

    // Defines the Main storyboard before instantiating from it, then lays the window out once so
    // the pager has its frame before any width or offset is read; the driver is made last, over
    // the laid-out window.
    Onboarding()
    {
        defineMainStoryboard();
        vc = UI::Storyboard::named("Main")->instantiate<OnboardViewController>("OnboardViewController");
        window = std::make_shared<UI::Window>();
        nav = UI::NavigationController::make(vc);
        UI::setRootViewController(*window, nav);
        window->layoutIfNeeded();
        driver = std::make_unique<UI::TestDriver>(window);
    }
    // Detaches the navigation stack from the window when the fixture ends, which matters because
    // several tests build more than one Onboarding in turn.
    ~Onboarding() { UI::setRootViewController(*window, nullptr); }

    // Page width in points; offsets are checked against multiples of it, so the third page sits at
    // offset 2 * width().
    double width() const { return vc->scrollView->frame().width(); }
    double offset() const { return vc->scrollView->contentOffset().x; }
    // Next counts as enabled while it accepts touches; the tests expect it off for as long as a
    // page scroll runs.
    bool nextEnabled() const { return vc->nextBtn->isUserInteractionEnabled(); }
    // Whether the indicator shows the image of that name.
    bool indicatorShows(const std::string& name) const
    {
        // A missing image counts as not showing the name; otherwise the image is compared with
        // what UI::Image::named returns for that name.
        auto image = vc->currentPageImgView->image();
        return image && image == UI::Image::named(name);
    }
    // False on an empty stack as well as when any other controller is on top.
    bool homeShown() const { return nav->topViewController() && nav->topViewController()->isKindOf<HomeVC>(); }
    // Next tapped, its press animation and its scroll run to the end.
    void next()
    {
        // An ASSERT here only returns from next(), so the calling test carries on; 0.7 s of
        // virtual time is what the tests take as enough for the press and the page scroll to
        // finish.
        ASSERT_TRUE(driver->tap("onboardNextButton"));
        driver->advance(0.7);
    }
    void screenshot(const std::string& name)
    {
        // The folder comes from a build-time macro and is created if absent, so the save below has
        // a place to write.
        const std::string folder = THRUMBELT_SCREENSHOT_DIR;
        std::filesystem::create_directories(folder);
        window->layoutIfNeeded();
        // Rendered at the main screen's scale, so the pixel size follows whichever device profile
        // is current.
        auto image = window->renderImage(UI::Screen::main().scale());
        ASSERT_TRUE(image);
        EXPECT_TRUE(image->qimage().save(QString::fromStdString(folder + "/" + name + ".png")));
    }
};

// The house ad the launch screen preloads.
std::shared_ptr<Services::NativeAd> houseAd()
{
    // The dereference requires the house inventory to hold that creative.
    return std::make_shared<Services::NativeAd>("house-native-onboarding", *Services::HouseAdInventory::creative("tintaria"));
}

class OnboardViewControllerTest : public testing::Test {
protected:
    // Device profile, advertising config, preloaded ad, impact count and the ads flag are
    // process-wide, so every test starts from a dark phone with no ad, ads off and a zero count.
    void SetUp() override
    {
        useDevice(UI::DeviceProfile::phone());
        resetAdvertisingConfigForTesting();
        preloadedNativeAd.reset();
        UI::ImpactFeedbackGenerator::resetCountForTesting();
        isAdsShown = false;
    }
    void TearDown() override
    {
        // Runs the virtual clock on by 2 s so animations a test started end before the shared
        // state is reset.
        TestSupport::advanceBy(2.0, 0.05);
        preloadedNativeAd.reset();
        resetAdvertisingConfigForTesting();
        // Restores the plain phone profile, without the dark appearance useDevice adds.
        UI::DeviceProfile::setCurrent(UI::DeviceProfile::phone());
    }
    // Forces dark appearance on whatever profile is passed, so layouts and screenshots are always
    // taken in dark mode.
    static void useDevice(UI::DeviceProfile profile)
    {
        profile.appearance = UI::Appearance::Dark;
        UI::DeviceProfile::setCurrent(profile);
    }
};

} // namespace

TEST_F(OnboardViewControllerTest, startsOnTheFirstPageWithItsSetUp)
{
    Onboarding app;
    EXPECT_TRUE(app.vc->scrollView->isScrollEnabled());
    EXPECT_TRUE(app.vc->scrollView->isPagingEnabled());
    EXPECT_EQ(app.vc->scrollView->scrollDelegate().get(), static_cast<UI::ScrollViewDelegate*>(app.vc.get()));
    EXPECT_EQ(app.vc->totalPage, 3);
    // Three pages side by side: the content is three page widths wide, e.g. 1125 for a 375-point
    // pager.
    EXPECT_DOUBLE_EQ(app.vc->scrollView->contentSize().width, 3 * app.width());
    EXPECT_EQ(app.offset(), 0);
    for (auto* panel : {&app.vc->text1ContainView.get(), &app.vc->text2ContainView.get(), &app.vc->text3ContainView.get()}) {
        EXPECT_TRUE(panel->clipsToBounds());
        EXPECT_EQ(panel->layer().cornerRadius(), 16);
        // Only the two top corners are rounded; the mask is compared as unsigned.
        EXPECT_EQ(panel->layer().maskedCorners(), unsigned(UI::Corner::MinXMinY | UI::Corner::MaxXMinY));
    }
    EXPECT_TRUE(app.indicatorShows("intro_1_sc1"));
    EXPECT_EQ(app.driver->text("onboardNextButton"), "Next");
}

TEST_F(OnboardViewControllerTest, nextOnTheFirstPageScrollsToTheSecond)
{
    Onboarding app;
    ASSERT_TRUE(app.driver->tap("onboardNextButton"));
    app.driver->advance(0.25); // the press animation has run; the scroll has begun
    // One haptic impact per accepted Next tap.
    EXPECT_EQ(UI::ImpactFeedbackGenerator::impactCount(), 1);
    // Mid-scroll, Next is off and the offset lies between the first and second page.
    EXPECT_FALSE(app.nextEnabled());
    EXPECT_GT(app.offset(), 0);
    app.driver->advance(0.5);
    EXPECT_DOUBLE_EQ(app.offset(), app.width());
    EXPECT_TRUE(app.nextEnabled());
    EXPECT_TRUE(app.indicatorShows("intro_1_sc2"));
    EXPECT_FALSE(app.homeShown());
}

TEST_F(OnboardViewControllerTest, nextOnTheLastPageOpensHome)
{
    // Both paths must end the same way except for haptics: swipes make none, so only the final Get
    // Started tap counts (1), while two Nexts plus Get Started count 3.
    for (bool byHand : {false, true}) {
        SCOPED_TRACE(byHand ? "swiped to the last page" : "two Nexts to the last page");
        TestSupport::LogCapture log;
        UI::ImpactFeedbackGenerator::resetCountForTesting();
        Onboarding app;
        if (byHand) {
            auto& pager = app.driver->require("onboardScrollView");
            for (int swipe = 0; swipe < 2; ++swipe) {
                // Each swipe drags right to left from 80% to 10% of the width at a third of the
                // height, moving forward one page; 1.5 s lets the paging settle before the next
                // swipe.
                const UI::Rect b = pager.bounds();
                const double y = b.height() / 3;
                ASSERT_TRUE(app.driver->drag(pager, {b.x() + b.width() * 0.8, y}, {b.x() + b.width() * 0.1, y}, 12));
                app.driver->advance(1.5);
            }
        } else {
            app.next();
            app.next();
        }
        ASSERT_DOUBLE_EQ(app.offset(), 2 * app.width());
        EXPECT_TRUE(app.indicatorShows("intro_1_sc3"));
        EXPECT_EQ(app.driver->text("onboardNextButton"), "Get Started");
        EXPECT_TRUE(app.nextEnabled());
        // Reaching the last page logs nothing; Done comes only from the tap on Get Started.
        EXPECT_FALSE(log.contains("Done"));

        ASSERT_TRUE(app.driver->tap("onboardNextButton"));
        app.driver->advance(0.25);
        EXPECT_TRUE(log.contains("Done"));
        // There is no "intro_sc4" image: the indicator shows none while home comes in.
        EXPECT_EQ(app.vc->currentPageImgView->image(), nullptr);
        app.driver->advance(1.0);
        EXPECT_TRUE(app.homeShown());
        EXPECT_EQ(app.nav->viewControllers().size(), 2u); // onboarding stays below home
        EXPECT_EQ(UI::ImpactFeedbackGenerator::impactCount(), byHand ? 1 : 3);
    }
}

TEST_F(OnboardViewControllerTest, skipOpensHomeFromAnyPage)
{
    for (int page = 0; page < 3; ++page) {
        SCOPED_TRACE("page " + std::to_string(page + 1));
        TestSupport::LogCapture log;
        UI::ImpactFeedbackGenerator::resetCountForTesting();
        Onboarding app;
        for (int i = 0; i < page; ++i) app.next();
        // Reset after the Nexts so only Skip's own haptics are counted, and those must be zero.
        UI::ImpactFeedbackGenerator::resetCountForTesting();
        ASSERT_TRUE(app.driver->tap("onboardSkipButton"));
        app.driver->advance(0.25);
        // Home is already pushed 0.25 s after the tap; the further 1 s lets its transition finish.
        EXPECT_EQ(app.nav->viewControllers().size(), 2u);
        app.driver->advance(1.0);
        EXPECT_TRUE(app.homeShown());
        EXPECT_DOUBLE_EQ(app.offset(), page * app.width()); // the pager did not move
        EXPECT_EQ(UI::ImpactFeedbackGenerator::impactCount(), 0);
        EXPECT_FALSE(log.contains("Done"));
    }
}

TEST_F(OnboardViewControllerTest, aNextTapWhileThePagerScrollsIsIgnored)
{
    Onboarding app;
    ASSERT_TRUE(app.driver->tap("onboardNextButton"));
    // 0.3 s in, past the press stage, the page scroll is still animating.
    app.driver->advance(0.3);
    ASSERT_TRUE(app.vc->scrollView->isScrollAnimating());
    // The tap reaches no button: Next is off until the scroll ends.
    auto& next = app.driver->require("onboardNextButton");
    // Taps by position at the button's centre in window coordinates, so the touch goes through hit
    // testing like a real finger and must not reach the disabled button.
    app.driver->tapAt(next.convertPointTo({next.bounds().width() / 2, next.bounds().height() / 2}, app.window.get()));
    app.driver->advance(1.0);
    EXPECT_DOUBLE_EQ(app.offset(), app.width());
    // Still one impact: the second tap produced none and the first scroll finished undisturbed.
    EXPECT_EQ(UI::ImpactFeedbackGenerator::impactCount(), 1);
    EXPECT_TRUE(app.indicatorShows("intro_1_sc2"));
    EXPECT_TRUE(app.nextEnabled());
    EXPECT_FALSE(app.homeShown());
}

TEST_F(OnboardViewControllerTest, imageWidthFollowsTheScreen)
{
    struct Case {
        const char* name;
        UI::DeviceProfile profile;
        double multiplier;
    };
    auto phone = [](double w, double h, double scale) {
        auto p = UI::DeviceProfile::phone();
        p.screenSize = {w, h};
        p.scale = scale;
        return p;
    };
    // The cases show the rule goes by point height, not pixel count: 568 to 780 points give 0.85,
    // 844 and 896 give 1.0, and a tablet gets 1.0 even at 667 points; the names give pixel height,
    // e.g. 667 × 2 = 1334.
    const Case cases[] = {
        {"1334 px phone", phone(375, 667, 2), 0.85},
        {"1136 px phone", phone(320, 568, 2), 0.85},
        {"1920 px phone", phone(360, 640, 3), 0.85},
        {"2208 px phone", phone(414, 736, 3), 0.85},
        {"2340 px phone", phone(375, 780, 3), 0.85},
        {"2532 px phone", phone(390, 844, 3), 1.0},
        {"1792 px phone", phone(414, 896, 2), 1.0},
        {"tablet", UI::DeviceProfile::tablet(), 1.0},
        {"1334 px tablet", [] { auto p = UI::DeviceProfile::tablet(); p.screenSize = {667, 667}; return p; }(), 1.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        useDevice(c.profile);
        // The static multiplier is checked before any screen is built for that profile.
        EXPECT_EQ(OnboardViewController::imageWidthMultiplier(), c.multiplier);
        Onboarding app;
        // Each of the three image width constraints must carry the multiplier and stay active.
        for (auto* width : {&app.vc->image1Width, &app.vc->image2Width, &app.vc->image3Width}) {
            EXPECT_EQ((*width)->multiplier(), c.multiplier);
            EXPECT_TRUE((*width)->isActive());
        }
        // The images stay square and inside their page.
        auto& image = app.driver->require("onboardImage1");
        // Square within half a point, more than 100 points wide and no wider than one page.
        EXPECT_NEAR(image.bounds().width(), image.bounds().height(), 0.5);
        EXPECT_GT(image.bounds().width(), 100);
        EXPECT_LE(image.bounds().width(), app.width());
    }
}

TEST_F(OnboardViewControllerTest, aPagerWithoutWidthStaysOnTheFirstPage)
{
    defineMainStoryboard();
    // Built without a window so the pager can be given a zero width by hand.
    auto onboarding = UI::Storyboard::named("Main")->instantiate<OnboardViewController>("OnboardViewController");
    onboarding->loadViewIfNeeded();
    // With a zero-width pager the position must come out 0, and after Next the offset must stay 0
    // rather than become NaN.
    onboarding->scrollView->setFrame(UI::Rect(0, 0, 0, 400));
    EXPECT_EQ(onboarding->currentPagePosition(), 0);
    onboarding->showNextPage();
    TestSupport::advanceBy(1.0);
    EXPECT_EQ(onboarding->scrollView->contentOffset().x, 0);
    EXPECT_FALSE(std::isnan(onboarding->scrollView->contentOffset().x));
    EXPECT_TRUE(onboarding->nextBtn->isUserInteractionEnabled());
    // Next still moves the indicator on, here to the image named intro_sc2, and re-enables the
    // button.
    EXPECT_EQ(onboarding->currentPageImgView->image(), UI::Image::named("intro_sc2"));
}

TEST_F(OnboardViewControllerTest, aPositionJustShortOfTheLastPageCountsAsTheLastPage)
{
    TestSupport::LogCapture log;
    Onboarding app;
    // An offset a hair short of page three, e.g. 750 − 0.00000375 = 749.99999625 for a 375-point
    // page, must be taken as the last page so Next finishes instead of scrolling.
    app.vc->scrollView->setContentOffset({2 * app.width() - app.width() * 1e-8, 0});
    app.vc->showNextPage();
    // Done is logged at once by showNextPage, before any virtual time passes.
    EXPECT_TRUE(log.contains("Done"));
    app.driver->advance(1.0);
    EXPECT_TRUE(app.homeShown());
}

TEST_F(OnboardViewControllerTest, nextDuringASwipeStopsAtTheLastPage)
{
    Onboarding app;
    const double w = app.width();
    // From 1.6 or 1.2 pages in, Next must end exactly on the last page and never past it.
    for (double start : {1.6, 1.2}) {
        SCOPED_TRACE(start);
        app.vc->scrollView->setContentOffset({w * start, 0});
        app.vc->showNextPage();
        EXPECT_FALSE(app.nextEnabled());
        app.driver->advance(1.0);
        EXPECT_DOUBLE_EQ(app.offset(), 2 * w);
        EXPECT_TRUE(app.nextEnabled());
        EXPECT_TRUE(app.indicatorShows("intro_1_sc3"));
        // Back to the first page so the next start value is tried on the same screen.
        app.vc->scrollView->setContentOffset({0, 0});
    }
    // Neither Next finished the onboarding, since both started before the last page.
    EXPECT_FALSE(app.homeShown());
}

TEST_F(OnboardViewControllerTest, nextComesBackWhenADragCutsItsScrollShort)
{
    Onboarding app;
    ASSERT_TRUE(app.driver->tap("onboardNextButton"));
    app.driver->advance(0.3);
    ASSERT_FALSE(app.nextEnabled());
    // A finger takes the pager over; its scroll animation never reaches its end.
    auto& pager = app.driver->require("onboardScrollView");
    const UI::Rect b = pager.bounds();
    const double y = b.y() + b.height() / 3;
    // A 30-point drag to the right across the middle of the pager while the Next scroll still
    // runs, so that animation never completes.
    ASSERT_TRUE(app.driver->drag(pager, {b.x() + b.width() / 2, y}, {b.x() + b.width() / 2 + 30, y}, 30, 0.05));
    app.driver->advance(1.5);
    EXPECT_TRUE(app.nextEnabled());
    // The pager must settle on a whole page, e.g. p = 1.0 expects the intro_1_sc2 image.
    const double p = app.offset() / app.width();
    EXPECT_DOUBLE_EQ(p, std::round(p));
    EXPECT_TRUE(app.indicatorShows("intro_1_sc" + std::to_string(int(p) + 1)));
}

TEST_F(OnboardViewControllerTest, withNativeAdsOffTheAdAreaCollapses)
{
    // An ad is preloaded but ads stay off, as SetUp left them.
    preloadedNativeAd = houseAd();
    Onboarding app;
    EXPECT_TRUE(app.vc->nativeAdPlaceholder->isHidden());
    // The height multiplier is near zero rather than zero, and the constraint stays active, which
    // keeps the area under one point tall.
    EXPECT_NEAR(app.vc->nativeHeight->multiplier(), 0.0001, 1e-12);
    EXPECT_TRUE(app.vc->nativeHeight->isActive());
    EXPECT_LT(app.vc->nativeAdPlaceholder->frame().height(), 1);
    EXPECT_EQ(app.vc->nativeAdView, nullptr);
    // The preloaded ad was never put on screen, so it records no impression.
    EXPECT_EQ(preloadedNativeAd->impressionRecorded(), false);
}

TEST_F(OnboardViewControllerTest, withNativeAdsOnThePreloadedAdOrTheEmptyCardShows)
{
    // Ads are on for both blocks below.
    isAdsShown = true;
    {
        // The launch screen's ad has not arrived: the empty card.
        Onboarding app;
        auto& card = app.vc->nativeAdView;
        ASSERT_TRUE(card);
        EXPECT_FALSE(app.vc->nativeAdPlaceholder->isHidden());
        EXPECT_EQ(card->superview(), app.vc->nativeAdPlaceholder.get());
        EXPECT_EQ(card->nativeAd(), nullptr);
        EXPECT_EQ(card->headlineView->text(), "");
        EXPECT_TRUE(card->bodyView->isHidden());
        EXPECT_TRUE(card->callToActionView->isHidden());
        EXPECT_EQ(card->backgroundColor(), std::optional<UI::Color>(colorFromHex("050505")));
    }
    {
        preloadedNativeAd = houseAd();
        Onboarding app;
        auto& card = app.vc->nativeAdView;
        ASSERT_TRUE(card);
        EXPECT_EQ(card->nativeAd(), preloadedNativeAd);
        EXPECT_EQ(card->headlineView->text(), *preloadedNativeAd->headline());
        EXPECT_FALSE(app.vc->nativeAdPlaceholder->isHidden());
        // The card fills the area, which has its height before the card goes in.
        EXPECT_GT(app.vc->nativeAdPlaceholder->frame().height(), 100);
        // The card exactly covers the placeholder's bounds.
        EXPECT_EQ(card->frame(), app.vc->nativeAdPlaceholder->bounds());
        // The pages still page with the ad below them.
        app.next();
        EXPECT_DOUBLE_EQ(app.offset(), app.width());
    }
}

TEST_F(OnboardViewControllerTest, screenshotsOfEachPageAndOfATablet)
{
    {
        Onboarding app;
        // First screenshot is taken with ads off and no preloaded ad.
        app.screenshot("onboarding-page1-no-ads");
    }
    isAdsShown = true;
    preloadedNativeAd = houseAd();
    {
        Onboarding app;
        app.screenshot("onboarding-page1");
        app.next();
        app.screenshot("onboarding-page2");
        app.next();
        app.screenshot("onboarding-page3");
    }
    {
        // A compact phone, 375 × 667 points at scale 2, with a 20-point top safe-area inset.
        auto compact = UI::DeviceProfile::phone();
        compact.screenSize = {375, 667};
        compact.scale = 2;
        compact.safeAreaInsets = {20, 0, 0, 0};
        useDevice(compact);
        Onboarding app;
        app.screenshot("onboarding-page1-1334px");
    }
    {
        useDevice(UI::DeviceProfile::tablet());
        Onboarding app;
        // The tablet is shot on its second page.
        app.next();
        app.screenshot("onboarding-tablet");
    }
}
