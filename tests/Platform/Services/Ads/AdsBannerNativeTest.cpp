// Banners (sizes, events to a delegate set after the load, clicks) and native ads (loader events,
// the assets of each creative, clicks through the native ad view).
#include "AdsTestSupport.h"

#include "Platform/Services/AdError.h"
#include "Platform/Services/BannerView.h"
#include "Platform/Services/NativeAdLoader.h"
#include "Platform/Services/NativeAdView.h"
#include "Platform/UI/TestDriver.h"

#include <cmath>
#include <limits>

namespace {

// Records each banner callback as a string, with the error code for a failure, so tests can
// compare the whole sequence.
class BannerRecorder : public Services::BannerViewDelegate {
public:
    void bannerViewDidReceiveAd(Services::BannerView&) override { events.push_back("received"); }
    void bannerViewDidFailToReceiveAd(Services::BannerView&, const Foundation::Error& error) override
    {
        events.push_back("failed " + std::to_string(error.code()));
    }
    void bannerViewDidRecordClick(Services::BannerView&) override { events.push_back("click"); }
    std::vector<std::string> events;
};

// Serves as both the loader delegate and the ad delegate. It keeps loaded ads in arrival order,
// failures as error codes, and a count of clicks.
class NativeRecorder : public Services::NativeAdLoaderDelegate, public Services::NativeAdDelegate {
public:
    void adLoaderDidReceiveNativeAd(Services::NativeAdLoader&, const std::shared_ptr<Services::NativeAd>& ad) override
    {
        ads.push_back(ad);
    }
    void adLoaderDidFailToReceiveAd(Services::NativeAdLoader&, const Foundation::Error& error) override
    {
        failures.push_back(error.code());
    }
    void nativeAdDidRecordClick(Services::NativeAd&) override { ++clicks; }
    std::vector<std::shared_ptr<Services::NativeAd>> ads;
    std::vector<int> failures;
    int clicks = 0;
};

} // namespace

TEST_F(AdsKitTest, AnchoredAdaptiveSizeIsTheWidthBy50OnAPhoneAnd90OnATablet)
{
    // With the profile in place at the start of the test, a width of 390 gives 390 × 50; after
    // switching to the tablet profile, 820 gives 820 × 90.
    EXPECT_EQ(Services::currentOrientationAnchoredAdaptiveBannerAdSize(390), (Services::AdSize{390, 50}));
    UI::DeviceProfile::setCurrent(UI::DeviceProfile::tablet());
    EXPECT_EQ(Services::currentOrientationAnchoredAdaptiveBannerAdSize(820), (Services::AdSize{820, 90}));
    // Zero, negative, NaN and infinite widths each give a size that reports itself invalid.
    for (double bad : {0.0, -5.0, std::nan(""), std::numeric_limits<double>::infinity()}) {
        EXPECT_FALSE(Services::currentOrientationAnchoredAdaptiveBannerAdSize(bad).isValid()) << bad;
    }
}

TEST_F(AdsKitTest, ABannerAnswersItsDelegateLaterAndNeverPlacesItself)
{
    auto banner = std::make_shared<Services::BannerView>(Services::currentOrientationAnchoredAdaptiveBannerAdSize(390));
    auto delegate = std::make_shared<BannerRecorder>();
    banner->setAdUnitID("house-banner-player");
    banner->load(Services::AdRequest::request());
    banner->setDelegate(delegate); // after the load, as the screens do
    // Delivery is deferred: load only starts loading, and the delegate set after it still gets the
    // result once the loop advances a second.
    EXPECT_TRUE(banner->isLoading());
    advance(1);
    EXPECT_EQ(delegate->events, std::vector<std::string>{"received"});
    // Receiving an ad does not add the banner to any view.
    EXPECT_EQ(banner->superview(), nullptr);
    EXPECT_EQ(banner->creativeID(), "tintaria");
    // The height of 50 comes from the phone-sized ad size the banner was built with.
    EXPECT_EQ(banner->frame().height(), 50);

    setSwitch("ads", "nofill"); // a failed reload keeps the ad on show
    banner->load(Services::AdRequest::request());
    advance(1);
    EXPECT_EQ(delegate->events.back(), "failed " + std::to_string(static_cast<int>(Services::AdErrorCode::NoFill)));
    EXPECT_EQ(banner->creativeID(), "tintaria");

    // A default AdSize is invalid. Right after load the delegate still has only its two earlier
    // events (received, then the no-fill failure); the InvalidRequest failure comes after advance.
    auto unsized = std::make_shared<Services::BannerView>(Services::AdSize{});
    unsized->setAdUnitID("house-banner-player");
    unsized->setDelegate(delegate);
    unsized->load(Services::AdRequest::request());
    EXPECT_EQ(delegate->events.size(), 2u);
    advance(1);
    EXPECT_EQ(delegate->events.back(), "failed " + std::to_string(static_cast<int>(Services::AdErrorCode::InvalidRequest)));
}

TEST_F(AdsKitTest, ATapOnAShownBannerIsAClick)
{
    makeWindow();
    auto banner = std::make_shared<Services::BannerView>(Services::currentOrientationAnchoredAdaptiveBannerAdSize(390));
    auto delegate = std::make_shared<BannerRecorder>();
    banner->setAdUnitID("house-banner-player");
    banner->setDelegate(delegate);
    banner->setFrame({0, 700, 390, 50});
    root->view()->addSubview(banner);
    UI::TestDriver driver(window);
    ASSERT_TRUE(driver.tap(*banner)); // nothing shown yet: no click
    banner->load(Services::AdRequest::request());
    driver.advance(1);
    ASSERT_TRUE(driver.tap(*banner));
    // The click and the opened URL come only after the loop advances.
    driver.advance(0.1);
    EXPECT_EQ(delegate->events, (std::vector<std::string>{"received", "click"}));
    // Exactly one URL is opened: the one the shown creative points to.
    EXPECT_EQ(openedUrls, std::vector<std::string>{"https://apps.thrumbelt.example/tintaria"});
}

TEST_F(AdsKitTest, NativeAdsCarryTheirCreativesAssets)
{
    auto recorder = std::make_shared<NativeRecorder>();
    auto loader = std::make_shared<Services::NativeAdLoader>("house-native-home", nullptr,
                                                             std::vector{Services::AdLoaderAdType::Native});
    loader->setDelegate(recorder);
    // Nothing arrives until the loop advances; each load delivers one ad, and the second load
    // brings a different creative.
    loader->load(Services::AdRequest::request());
    EXPECT_TRUE(recorder->ads.empty());
    advance(1);
    loader->load(Services::AdRequest::request());
    advance(1);
    ASSERT_EQ(recorder->ads.size(), 2u);

    // The first creative carries every asset, including an icon whose image has a width above
    // zero.
    const auto& tintaria = *recorder->ads[0];
    EXPECT_EQ(tintaria.adUnitID(), "house-native-home");
    EXPECT_EQ(tintaria.headline(), "Tintaria: Coloring Book");
    EXPECT_EQ(tintaria.body(), "Make your world more colorful with printable coloring pages.");
    EXPECT_EQ(tintaria.callToAction(), "Install");
    EXPECT_EQ(tintaria.store(), "Store");
    EXPECT_EQ(tintaria.price(), "Free");
    EXPECT_EQ(tintaria.advertiser(), "Tintaria Studio");
    EXPECT_EQ(tintaria.starRating(), 4.7);
    ASSERT_TRUE(tintaria.icon());
    ASSERT_TRUE(tintaria.icon()->image);
    EXPECT_GT(tintaria.icon()->image->size().width, 0);

    // The app's own features: no store, price or rating.
    const auto& boost = *recorder->ads[1];
    EXPECT_EQ(boost.headline(), "Make every song 10x louder");
    EXPECT_EQ(boost.callToAction(), "Try Boost");
    // Store, price and star rating test false here, while advertiser is still set.
    EXPECT_FALSE(boost.store());
    EXPECT_FALSE(boost.price());
    EXPECT_FALSE(boost.starRating());
    EXPECT_EQ(boost.advertiser(), "Thrumbelt");
}

TEST_F(AdsKitTest, NativeLoadFailures)
{
    auto recorder = std::make_shared<NativeRecorder>();
    const auto invalid = static_cast<int>(Services::AdErrorCode::InvalidRequest);
    // Three bad setups: an empty ad unit ID, no ad types, and a unit that is not a native one.
    // Each fails with InvalidRequest, reported in load order.
    auto empty = std::make_shared<Services::NativeAdLoader>("", nullptr, std::vector{Services::AdLoaderAdType::Native});
    auto noTypes = std::make_shared<Services::NativeAdLoader>("house-native-home", nullptr,
                                                              std::vector<Services::AdLoaderAdType>{});
    auto wrongFormat = std::make_shared<Services::NativeAdLoader>("house-app-open", nullptr,
                                                                  std::vector{Services::AdLoaderAdType::Native});
    for (const auto& loader : {empty, noTypes, wrongFormat}) {
        loader->setDelegate(recorder);
        loader->load(Services::AdRequest::request());
    }
    advance(1);
    EXPECT_EQ(recorder->failures, (std::vector<int>{invalid, invalid, invalid}));

    // With the network switched offline, a valid loader fails with NetworkError, and no ad has
    // reached the recorder in this test.
    setSwitch("network", "offline");
    auto offline = std::make_shared<Services::NativeAdLoader>("house-native-home", nullptr,
                                                              std::vector{Services::AdLoaderAdType::Native});
    offline->setDelegate(recorder);
    offline->load(Services::AdRequest::request());
    advance(1);
    EXPECT_EQ(recorder->failures.back(), static_cast<int>(Services::AdErrorCode::NetworkError));
    EXPECT_TRUE(recorder->ads.empty());
}

TEST_F(AdsKitTest, ATapOnANativeAdViewIsAClickOfItsAd)
{
    makeWindow();
    auto recorder = std::make_shared<NativeRecorder>();
    // This loader gets root as its second argument, where the other loaders get nullptr.
    auto loader = std::make_shared<Services::NativeAdLoader>("house-native-onboarding", root,
                                                             std::vector{Services::AdLoaderAdType::Native});
    loader->setDelegate(recorder);
    loader->load(Services::AdRequest::request());
    advance(1);
    ASSERT_EQ(recorder->ads.size(), 1u);
    auto ad = recorder->ads[0];
    // Clicks go to the ad's own delegate, so the recorder is set on the ad as well as on the
    // loader.
    ad->setDelegate(recorder);

    auto adView = std::make_shared<Services::NativeAdView>(UI::Rect{16, 200, 358, 240});
    auto headline = std::make_shared<UI::Label>(UI::Rect{16, 16, 300, 24});
    auto action = UI::Button::make();
    action->setFrame({16, 180, 326, 44});
    action->setUserInteractionEnabled(false); // as the native-ad screens set it
    adView->addSubview(headline);
    adView->addSubview(action);
    adView->headlineView = headline;
    adView->callToActionView = action;
    root->view()->addSubview(adView);
    UI::TestDriver driver(window);

    ASSERT_TRUE(driver.tap(*adView)); // no ad yet: nothing
    driver.advance(0.1);
    EXPECT_EQ(recorder->clicks, 0);

    // Attaching the ad to the view records its impression at once.
    adView->setNativeAd(ad);
    EXPECT_TRUE(ad->impressionRecorded());
    // Taps the button's centre, converted to window coordinates. The button takes no touches
    // itself, yet the tap still counts as a click of the ad.
    ASSERT_TRUE(driver.tapAt(action->convertPointTo(action->bounds().center(), nullptr)));
    EXPECT_EQ(recorder->clicks, 0) << "the click event came inside the tap";
    driver.advance(0.1);
    // After the advance there is one delegate call, the ad's clickCount is 1, and one URL has been
    // opened.
    EXPECT_EQ(recorder->clicks, 1);
    EXPECT_EQ(ad->clickCount(), 1);
    EXPECT_EQ(openedUrls, std::vector<std::string>{"https://apps.thrumbelt.example/tintaria"});
}
