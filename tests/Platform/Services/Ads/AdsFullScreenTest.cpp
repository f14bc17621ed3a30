// Full-screen ads: presentation, the order of their events, refused presentations and retries.
#include "AdsTestSupport.h"

#include "Platform/Services/AdError.h"
#include "Platform/Services/FullScreenAds.h"
#include "Platform/Services/HouseAdInventory.h"
#include "Platform/UI/Presentation.h"
#include "Platform/UI/TestDriver.h"

#include <filesystem>

namespace {

// Records each event with what the screen looked like when it came.
class RecordingDelegate : public Services::FullScreenContentDelegate {
public:
    // One record per delegate callback, in the order the callbacks came, so a test can check both
    // the sequence of events and whether each one arrived before or after the ad's controller left
    // the screen.
    struct Entry {
        std::string event;
        bool adOnScreen; // the ad's controller was still presented
    };
    // Each override forwards a fixed name to add and filters nothing. A callback that fires twice
    // therefore appears twice, which lets the tests prove that an event happened only once.
    void adDidRecordImpression(Services::FullScreenAd& ad) override { add("impression", ad); }
    void adDidRecordClick(Services::FullScreenAd& ad) override { add("click", ad); }
    // The failure entry carries only the error's numeric code. Tests build the expected string
    // from an AdErrorCode, such as kPresenterBusy, rather than matching the description.
    void adDidFailToPresentFullScreenContent(Services::FullScreenAd& ad, const Foundation::Error& error) override
    {
        add("failed: " + std::to_string(error.code()), ad);
    }
    void adWillDismissFullScreenContent(Services::FullScreenAd& ad) override { add("will dismiss", ad); }
    void adDidDismissFullScreenContent(Services::FullScreenAd& ad) override { add("did dismiss", ad); }

    // Returns the names alone, in recording order, for comparing whole sequences. Tests that need
    // the on-screen flag read entries directly.
    std::vector<std::string> events() const
    {
        std::vector<std::string> names;
        for (const auto& e : entries) names.push_back(e.event);
        return names;
    }
    // Public so tests can index it. It is never cleared, so a delegate reused across presentations
    // keeps piling up events.
    std::vector<Entry> entries;

private:
    // adOnScreen is true only when the ad has a controller and that controller still has a
    // presenting controller. A null viewController yields false rather than being dereferenced.
    void add(const std::string& event, Services::FullScreenAd& ad)
    {
        auto vc = ad.viewController();
        entries.push_back({event, vc && vc->presentingViewController() != nullptr});
    }
};

// Starts a load, then advances the shared main loop by one second so the completion can run. The
// completion writes through a reference to the local, so it has to run before this returns. The
// error is dropped, so a failed load, or one not answered within that second, returns null, which
// callers catch with ASSERT_TRUE.
template <class Ad> std::shared_ptr<Ad> loadAd(const std::string& unit)
{
    std::shared_ptr<Ad> loaded;
    Ad::load(unit, Services::AdRequest::request(),
             [&loaded](std::shared_ptr<Ad> ad, std::optional<Foundation::Error>) { loaded = std::move(ad); });
    Foundation::MainLoop::instance().advance(1);
    return loaded;
}

// The error codes as the ints the delegate records, so expected event strings can be built with
// std::to_string.
const int kAlreadyUsed = static_cast<int>(Services::AdErrorCode::AdAlreadyUsed);
const int kPresenterBusy = static_cast<int>(Services::AdErrorCode::PresenterBusy);

} // namespace

// Adds a window with a root controller and a fresh recording delegate on top of the kit reset.
// AdsKitTest::SetUp must run first, because it clears the switches and installs the recorder
// behind openedUrls.
class AdsFullScreenTest : public AdsKitTest {
protected:
    void SetUp() override
    {
        AdsKitTest::SetUp();
        makeWindow();
        delegate = std::make_shared<RecordingDelegate>();
    }
    std::shared_ptr<RecordingDelegate> delegate;
};

TEST_F(AdsFullScreenTest, EventsComeInOrderEachOnALaterPass)
{
    auto ad = loadAd<Services::InterstitialAd>("house-interstitial-home");
    ASSERT_TRUE(ad);
    ad->setFullScreenContentDelegate(delegate);
    UI::TestDriver driver(window);

    // present changes the root's presented controller within the call itself, but no delegate
    // callback fires in that same pass. Every event is delivered on a later loop pass.
    ad->present(root);
    // At once, in the same pass: the ad's controller is what the root presents.
    auto presented = root->presentedViewController();
    ASSERT_TRUE(presented);
    EXPECT_EQ(presented, ad->viewController());
    EXPECT_EQ(presented->modalPresentationStyle(), UI::ModalPresentationStyle::FullScreen);
    EXPECT_TRUE(delegate->events().empty());

    // The impression waits for the slide-up: at 0.1 s there is none, and by 0.6 s in total it has
    // come.
    driver.advance(0.1); // still sliding up: no impression yet
    EXPECT_TRUE(delegate->events().empty());
    driver.advance(0.5);
    EXPECT_EQ(delegate->events(), std::vector<std::string>{"impression"});

    auto* headline = driver.find("ad.fullscreen.headline");
    ASSERT_TRUE(headline);
    // The headline's centre is converted into window coordinates (a nullptr target) because tapAt
    // takes a point, not an identifier.
    ASSERT_TRUE(driver.tapAt(headline->convertPointTo(headline->bounds().center(), nullptr)));
    EXPECT_EQ(delegate->events().size(), 1u) << "the click came inside the tap";
    // The click is queued by the tap and delivered on a later pass; 0.05 s is enough.
    driver.advance(0.05);
    EXPECT_EQ(delegate->events(), (std::vector<std::string>{"impression", "click"}));
    // openedUrls is filled by the recorder from AdsKitTest::SetUp. value_or("") means an absent
    // destination would be compared against an empty string.
    ASSERT_EQ(openedUrls.size(), 1u); // the first creative has an address
    EXPECT_EQ(openedUrls[0], ad->creative().destinationUrl.value_or(""));

    // A tap on close starts the dismissal. "will dismiss" is likewise queued, and "did dismiss"
    // follows once the animation has finished within the next second.
    ASSERT_TRUE(driver.tap("ad.close"));
    EXPECT_EQ(delegate->events().size(), 2u) << "will dismiss came inside the tap";
    driver.advance(1.0);
    EXPECT_EQ(delegate->events(), (std::vector<std::string>{"impression", "click", "will dismiss", "did dismiss"}));
    ASSERT_EQ(delegate->entries.size(), 4u);
    // entries[2] and entries[3] are "will dismiss" and "did dismiss". Their adOnScreen flags, true
    // then false, pin down each one relative to the end of the animation.
    EXPECT_TRUE(delegate->entries[2].adOnScreen) << "will dismiss comes before the dismiss animation ends";
    EXPECT_FALSE(delegate->entries[3].adOnScreen) << "did dismiss comes after it";
    EXPECT_EQ(root->presentedViewController(), nullptr);
    EXPECT_EQ(root->view()->window(), window.get()) << "the root is back on screen";

    // Five more seconds with no new events shows that neither the impression nor the dismissal
    // repeats.
    driver.advance(5); // nothing more, ever: one impression per showing
    EXPECT_EQ(delegate->events().size(), 4u);
}

TEST_F(AdsFullScreenTest, AShownAdIsRefusedAndAFailedPresentationCanBeRetried)
{
    auto first = loadAd<Services::InterstitialAd>("house-interstitial-home");
    auto second = loadAd<Services::InterstitialAd>("house-interstitial-home");
    ASSERT_TRUE(first && second);
    auto secondDelegate = std::make_shared<RecordingDelegate>();
    first->setFullScreenContentDelegate(delegate);
    second->setFullScreenContentDelegate(secondDelegate);
    UI::TestDriver driver(window);

    // Two ads from the same unit, each with its own delegate, so the second's failure cannot be
    // mistaken for an event of the first.
    first->present(root);
    driver.advance(1);
    // The root is busy with the first ad: the second one fails and is not used up.
    second->present(root);
    EXPECT_EQ(root->presentedViewController(), first->viewController());
    EXPECT_TRUE(secondDelegate->events().empty()) << "the failure came inside the call";
    driver.advance(0.05);
    EXPECT_EQ(secondDelegate->events(), std::vector<std::string>{"failed: " + std::to_string(kPresenterBusy)});
    // A refusal does not use the ad up: wasShown stays false, which is what allows the retry
    // further down.
    EXPECT_FALSE(second->wasShown());

    ASSERT_TRUE(driver.tap("ad.close"));
    driver.advance(1);
    ASSERT_EQ(root->presentedViewController(), nullptr);

    // The shown ad cannot come back.
    first->present(root);
    EXPECT_EQ(root->presentedViewController(), nullptr);
    driver.advance(0.05);
    EXPECT_EQ(delegate->events().back(), "failed: " + std::to_string(kAlreadyUsed));

    // The one that failed can be presented now.
    second->present(root);
    EXPECT_EQ(root->presentedViewController(), second->viewController());
    driver.advance(1);
    // The second delegate keeps its earlier failure, followed by the impression from this
    // presentation.
    EXPECT_EQ(secondDelegate->events(),
              (std::vector<std::string>{"failed: " + std::to_string(kPresenterBusy), "impression"}));
    EXPECT_TRUE(second->wasShown());
}

TEST_F(AdsFullScreenTest, APresenterWithoutAWindowOrAnotherSheetOnTopRefuses)
{
    auto ad = loadAd<Services::InterstitialAd>("house-interstitial-home");
    ASSERT_TRUE(ad);
    ad->setFullScreenContentDelegate(delegate);

    // A bare controller that has never been placed in a window: presenting from it fails with
    // NoRootViewController.
    auto offscreen = std::make_shared<UI::ViewController>();
    ad->present(offscreen);
    Foundation::MainLoop::instance().advance(0.05);
    ASSERT_EQ(delegate->events().size(), 1u);
    EXPECT_EQ(delegate->events()[0], "failed: " + std::to_string(static_cast<int>(Services::AdErrorCode::NoRootViewController)));

    // The root presents some other controller without animation (false), so it is busy at once.
    // The ad's refusal then arrives with PresenterBusy and leaves it unshown.
    root->present(std::make_shared<UI::ViewController>(), false);
    ad->present(root);
    Foundation::MainLoop::instance().advance(0.05);
    EXPECT_EQ(delegate->events().back(), "failed: " + std::to_string(kPresenterBusy));
    EXPECT_FALSE(ad->wasShown());
}

TEST_F(AdsFullScreenTest, AnAppOpenAdShowsLikeAnInterstitialAndHoldsItselfWhileOnScreen)
{
    // A weak pointer watches the ad's lifetime without keeping it alive.
    std::weak_ptr<Services::AppOpenAd> weakAd;
    {
        auto ad = loadAd<Services::AppOpenAd>("house-app-open");
        ASSERT_TRUE(ad);
        EXPECT_EQ(ad->format(), Services::AdFormat::AppOpen);
        ad->setFullScreenContentDelegate(delegate);
        ad->present(nullptr); // none: the key window's root -- there is no key window here
        Foundation::MainLoop::instance().advance(0.05);
        // The one event is the failure from presenting with no key window. Its code is not checked
        // here.
        EXPECT_EQ(delegate->events().size(), 1u);
        ad->present(root);
        // Once this block closes, the local shared pointer is gone. Only whatever the presented
        // controller holds can keep the ad alive.
        weakAd = ad;
    }
    UI::TestDriver driver(window);
    driver.advance(1);
    ASSERT_FALSE(weakAd.expired()) << "the ad's controller keeps it while it is on screen";
    EXPECT_EQ(delegate->events().back(), "impression");
    ASSERT_TRUE(driver.tap("ad.close"));
    driver.advance(1);
    // After the dismissal nothing holds the ad any more, so the weak pointer expires.
    EXPECT_TRUE(weakAd.expired());
}

TEST_F(AdsFullScreenTest, ScreenshotOfAnInterstitial)
{
    auto ad = loadAd<Services::InterstitialAd>("house-interstitial-launch");
    ASSERT_TRUE(ad);
    UI::TestDriver driver(window);
    ad->present(root);
    driver.advance(1);
    // The close button and badge must be visible, and the close button at least 44 by 44.
    ASSERT_TRUE(driver.isVisible("ad.close"));
    ASSERT_TRUE(driver.isVisible("ad.badge"));
    auto* close = driver.find("ad.close");
    ASSERT_TRUE(close);
    EXPECT_GE(close->frame().width(), 44);
    EXPECT_GE(close->frame().height(), 44);
    // The directory is created first because saveScreenshot writes into it.
    std::filesystem::create_directories(THRUMBELT_SCREENSHOT_DIR);
    EXPECT_TRUE(driver.saveScreenshot(std::string(THRUMBELT_SCREENSHOT_DIR) + "/ads_interstitial.png"));
    ASSERT_TRUE(driver.tap("ad.close"));
    driver.advance(1);

    // The 3D Audio creative, whose art carries a caption the icon must leave clear.
    const auto* surround = Services::HouseAdInventory::creative("surround");
    ASSERT_TRUE(surround);
    auto surroundAd = std::make_shared<Services::InterstitialAd>("house-interstitial-launch", *surround);
    surroundAd->present(root);
    driver.advance(1);
    EXPECT_TRUE(driver.saveScreenshot(std::string(THRUMBELT_SCREENSHOT_DIR) + "/ads_interstitial_surround.png"));

    // The tablet profile holds until TearDown puts the phone profile back. A separate window and
    // root are built after the switch, so they take on the tablet profile.
    UI::DeviceProfile::setCurrent(UI::DeviceProfile::tablet());
    auto tabletWindow = std::make_shared<UI::Window>();
    auto tabletRoot = std::make_shared<UI::ViewController>();
    UI::setRootViewController(*tabletWindow, tabletRoot);
    auto tabletAd = loadAd<Services::InterstitialAd>("house-interstitial-launch");
    ASSERT_TRUE(tabletAd);
    tabletAd->present(tabletRoot);
    UI::TestDriver tabletDriver(tabletWindow);
    tabletDriver.advance(1);
    EXPECT_TRUE(tabletDriver.saveScreenshot(std::string(THRUMBELT_SCREENSHOT_DIR) + "/ads_interstitial_tablet.png", 1));
}
