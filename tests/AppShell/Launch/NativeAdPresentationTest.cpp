/*
 * Tests how native ads are dressed and placed. It covers the star image chosen for each rating and
 * variant, the default colours and how a colour dictionary overrides them, and which labels get
 * the ad-tag colours. It also covers which fields hide when absent, the shimmer on the first home
 * screen, the preloaded ad on later ones, and how the card's body lines follow its height. A host
 * screen mixes NativeAdScreen into a view controller and sits in a dark, visible window. Because
 * the presentation code reads preloadedNativeAd, nativeAdColors and the ad unit IDs as shared
 * globals, the fixture resets them before and after every test. Tests call the screen's setup or
 * populate methods and then read the attached card.
 */
#include "AppShell/NativeAd/NativeAdPresentation.h"

#include "AppShell/AdvertisingConfig.h"
#include "AppShell/LaunchScreen/LaunchScreenViewController.h"
#include "AppShell/NativeAd/NativeAdCardView.h"
#include "Platform/Foundation/MainLoop.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Services/HouseAdInventory.h"
#include "Platform/Services/NetworkReachability.h"
#include "Platform/Services/ServicesSettings.h"
#include "Platform/UI/Color.h"
#include "Platform/UI/DesktopServices.h"
#include "Platform/UI/Layer.h"
#include "Platform/UI/TestDriver.h"
#include "Platform/UI/Window.h"
#include "TestSupport.h"
#include "Toolkit/Theme.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using Foundation::UserDefaults;

// A screen with a native-ad placeholder, standing for onboarding and home.
class AdHostScreen : public UI::ViewController, public NativeAdScreen {
public:
    // The placeholder sits at x 16, y 300 and measures 358 by 232; the card the screen attaches
    // takes the placeholder's bounds as its frame, as the empty-card test checks.
    void viewDidLoad() override
    {
        ViewController::viewDidLoad();
        view()->setBackgroundColor(Theme::background());
        // Created in viewDidLoad, so the placeholder exists only once the view has loaded, which
        // the fixture's layout of the window brings about.
        nativeAdPlaceholder = std::make_shared<UI::View>(UI::Rect(16, 300, 358, 232));
        view()->addSubview(nativeAdPlaceholder);
    }

protected:
    // NativeAdScreen reaches the hosting controller through this hook. shared_from_this needs the
    // screen to be owned by a shared_ptr, which the fixture's make_shared provides.
    std::shared_ptr<UI::ViewController> nativeAdHostController() override { return shared_from_this(); }
};

// Copies the inventory's "tintaria" creative and replaces only its star rating. The dereference
// requires the inventory to hold that creative.
Services::HouseAdCreative creative(std::optional<double> rating)
{
    Services::HouseAdCreative c = *Services::HouseAdInventory::creative("tintaria");
    c.starRating = rating;
    return c;
}

// "none" stands for an unset colour, so optional colours and expected hex strings compare as plain
// strings.
std::string hex(const std::optional<UI::Color>& color)
{
    return color ? color->hexString() : "none";
}

// Only the direct sublayers of the view's own layer are searched for the layer named
// "Toolkit.shimmer"; a shimmer on a child view's layer does not count.
bool shimmers(const std::shared_ptr<UI::View>& view)
{
    for (const auto& layer : view->layer().sublayers())
        if (layer->name() == "Toolkit.shimmer") return true;
    return false;
}

class NativeAdPresentationTest : public ::testing::Test {
protected:
    // Each test starts online with no overrides, a fresh house-ad rotation, the default
    // advertising set-up and no preloaded ad. The screen is the root of a key window that has been
    // laid out, so its view and placeholder exist before the test runs.
    void SetUp() override
    {
        Services::ServicesSettings::clearOverrides();
        Services::setNetworkSwitch("online");
        Services::HouseAdInventory::resetRotationForTesting();
        UI::DesktopServices::setRecorder([](const std::string&) { return true; });
        resetAdvertisingConfigForTesting();
        preloadedNativeAd.reset();
        UI::Color::setCurrentAppearance(UI::Appearance::Dark);
        window = std::make_shared<UI::Window>();
        screen = std::make_shared<AdHostScreen>();
        UI::setRootViewController(*window, screen);
        window->makeKeyAndVisible();
        window->layoutIfNeeded();
    }
    void TearDown() override
    {
        // Queued main-loop work runs while the window and screen still exist. The network switch
        // is then released with nullopt instead of being forced to a value, and the recorder is
        // removed.
        Foundation::MainLoop::instance().runUntilIdle();
        window.reset();
        screen.reset();
        preloadedNativeAd.reset();
        resetAdvertisingConfigForTesting();
        Services::setNetworkSwitch(std::nullopt);
        Services::ServicesSettings::clearOverrides();
        UI::DesktopServices::setRecorder({});
        UI::Color::setCurrentAppearance(UI::Appearance::Light);
    }
    // Advances 0.2 s and lays out again so that delayed styling, such as the button's corner
    // rounding, appears in the picture. A failing ASSERT ends only this helper, so callers wrap it
    // in ASSERT_NO_FATAL_FAILURE to stop the test.
    void screenshot(const std::string& name)
    {
        TestSupport::advanceBy(0.2);
        window->layoutIfNeeded();
        std::filesystem::create_directories(THRUMBELT_SCREENSHOT_DIR);
        auto image = window->renderImage(3);
        ASSERT_TRUE(image);
        EXPECT_TRUE(image->writePNG(std::string(THRUMBELT_SCREENSHOT_DIR) + "/" + name + ".png"));
    }
    // Dereferences the screen's attached card, so it must be called only after a setup method has
    // attached one.
    Services::NativeAdView& card() { return *screen->nativeAdView; }

    std::shared_ptr<UI::Window> window;
    std::shared_ptr<AdHostScreen> screen;
};

} // namespace

// The rows show the thresholds. A rating of 5 or more gives stars_5, 4.5 up to 5 gives stars_4_5,
// and 4 up to 4.5 gives stars_4. Anything lower, including 0 and negative ratings, gives
// stars_3_5; for example, 4.49 falls below 4.5 and gets stars_4. All three variants agree on
// these; only a missing rating differs, giving no image on onboarding and stars_3_5 on both home
// variants.
TEST_F(NativeAdPresentationTest, TheStarTableAcrossTheVariants)
{
    using V = NativeAdVariant;
    const std::pair<std::optional<double>, const char*> rows[] = {
        {5.0, "stars_5"}, {7.0, "stars_5"}, {4.7, "stars_4_5"}, {4.5, "stars_4_5"}, {4.49, "stars_4"},
        {4.0, "stars_4"}, {3.9, "stars_3_5"}, {0.0, "stars_3_5"}, {-1.0, "stars_3_5"},
    };
    for (auto variant : {V::onboarding, V::homePreloaded, V::homeFresh}) {
        for (const auto& [rating, name] : rows) {
            // Every row has a rating, so dereferencing it to print the failing value is sound
            // here.
            EXPECT_EQ(starRatingImageName(rating, variant), std::optional<std::string>(name)) << *rating;
            EXPECT_TRUE(starRatingImage(rating, variant)) << name;
        }
    }
    EXPECT_EQ(starRatingImageName(std::nullopt, V::onboarding), std::nullopt);
    EXPECT_FALSE(starRatingImage(std::nullopt, V::onboarding));
    EXPECT_EQ(starRatingImageName(std::nullopt, V::homePreloaded), std::optional<std::string>("stars_3_5"));
    EXPECT_EQ(starRatingImageName(std::nullopt, V::homeFresh), std::optional<std::string>("stars_3_5"));
}

// Each row gives the expected background, headline, body, button, button-text, tag and tag-text
// colours for one variant and dictionary. With no dictionary or an empty one, the defaults apply:
// onboarding and home-preloaded share the dark card and differ only in the tag, while home-fresh
// is light. The partial dictionary sets the button to #112233 on every variant; "445566" without a
// hash still reads as #445566.
TEST_F(NativeAdPresentationTest, DefaultColoursAgainstPartialOrEmptyColourDictionaries)
{
    struct Row {
        NativeAdVariant variant;
        std::optional<std::map<std::string, std::string>> colors;
        const char *background, *headline, *body, *button, *buttonText, *tag, *tagText;
    };
    const std::map<std::string, std::string> partial{{"btnBgColor", "#112233"}, {"adTagBg", "445566"}};
    const std::map<std::string, std::string> empty;
    const Row rows[] = {
        {NativeAdVariant::onboarding, std::nullopt, "#050505", "#FFFFFF", "#FFFFFF", "#0085FF", "#FFFFFF", "#E76D1A", "#FFFFFF"},
        {NativeAdVariant::homePreloaded, std::nullopt, "#050505", "#FFFFFF", "#FFFFFF", "#0085FF", "#FFFFFF", "#0085FF", "#FFFFFF"},
        {NativeAdVariant::homeFresh, std::nullopt, "#E6E8E6", "#000000", "#828681", "#668D12", "#FFFFFF", "#0085FF", "#FFFFFF"},
        {NativeAdVariant::homeFresh, empty, "#E6E8E6", "#000000", "#828681", "#668D12", "#FFFFFF", "#0085FF", "#FFFFFF"},
        // "adTagBg" colours the tag on onboarding only; home takes the button's colour for it.
        {NativeAdVariant::onboarding, partial, "#050505", "#FFFFFF", "#FFFFFF", "#112233", "#FFFFFF", "#445566", "#FFFFFF"},
        {NativeAdVariant::homePreloaded, partial, "#050505", "#FFFFFF", "#FFFFFF", "#112233", "#FFFFFF", "#112233", "#FFFFFF"},
        {NativeAdVariant::homeFresh, partial, "#E6E8E6", "#000000", "#828681", "#112233", "#FFFFFF", "#112233", "#FFFFFF"},
    };
    // One card is reused for every row, so the rows also show that populating overwrites the
    // colours the previous row left.
    auto view = loadNativeAdViewFromNib();
    ASSERT_TRUE(view);
    auto tag = std::dynamic_pointer_cast<NativeAdCardView>(view)->adTagLabel;
    auto ad = std::make_shared<Services::NativeAd>("house-native-home", creative(4.7));
    for (const auto& row : rows) {
        // The populate call reads this global; nullopt and an empty map both fall back to the
        // variant's defaults.
        nativeAdColors = row.colors;
        screen->populateNativeAdView(*view, ad, row.variant);
        // The variant is printed as its enum's integer, with " with colours" added when a
        // dictionary was set.
        const std::string which = std::to_string(static_cast<int>(row.variant)) + (row.colors ? " with colours" : "");
        EXPECT_EQ(hex(view->backgroundColor()), row.background) << which;
        EXPECT_EQ(view->headlineView->textColor().hexString(), row.headline) << which;
        EXPECT_EQ(view->bodyView->textColor().hexString(), row.body) << which;
        EXPECT_EQ(hex(view->callToActionView->backgroundColor()), row.button) << which;
        EXPECT_EQ(hex(view->callToActionView->titleColor()), row.buttonText) << which;
        EXPECT_EQ(hex(tag->backgroundColor()), row.tag) << which;
        EXPECT_EQ(tag->textColor().hexString(), row.tagText) << which;
    }
}

// colorAdTag colours the card's tag label and any direct subview whose text is exactly "Ad". The
// headline set to "Ad" turns red, while "Ad " with a trailing space keeps its own colour. An "Ad"
// label one level deeper is left with no background at all.
TEST_F(NativeAdPresentationTest, OnlyLabelsReadingExactlyAdAreRecoloured)
{
    auto view = loadNativeAdViewFromNib();
    auto other = std::make_shared<UI::Label>();
    other->setText("Ad ");
    other->setBackgroundColor(UI::Color::rgb(0.1, 0.2, 0.3));
    view->addSubview(other);
    auto nested = std::make_shared<UI::View>();
    auto deep = std::make_shared<UI::Label>();
    deep->setText("Ad");
    nested->addSubview(deep);
    view->addSubview(nested);
    view->headlineView->setText("Ad");
    colorAdTag(*view, UI::Color::rgb(1, 0, 0), UI::Color::rgb(0, 1, 0));
    EXPECT_EQ(hex(std::dynamic_pointer_cast<NativeAdCardView>(view)->adTagLabel->backgroundColor()), "#FF0000");
    EXPECT_EQ(hex(view->headlineView->backgroundColor()), "#FF0000"); // a direct subview reading "Ad"
    EXPECT_EQ(hex(other->backgroundColor()), UI::Color::rgb(0.1, 0.2, 0.3).hexString());
    EXPECT_FALSE(deep->backgroundColor());
}

// An onboarding creative with no rating, body, store, price or headline: the body, store and price
// views hide, while the headline, button, icon, advertiser and star views stay visible, the stars
// with no image. The button takes no touches, and the card fills the placeholder's bounds.
TEST_F(NativeAdPresentationTest, AbsentFieldsAreHiddenAndTheEmptyCardShowsNothing)
{
    auto c = creative(std::nullopt);
    c.body.clear();
    c.store.reset();
    c.price.reset();
    c.headline.clear();
    auto ad = std::make_shared<Services::NativeAd>("house-native-onboarding", c);
    preloadedNativeAd = ad;
    screen->setupOnboardingNativeAd();
    ASSERT_TRUE(screen->nativeAdView);
    auto& v = card();
    EXPECT_FALSE(screen->nativeAdPlaceholder->isHidden());
    EXPECT_EQ(v.frame(), screen->nativeAdPlaceholder->bounds());
    EXPECT_TRUE(v.bodyView->isHidden());
    EXPECT_TRUE(v.storeView->isHidden());
    EXPECT_TRUE(v.priceView->isHidden());
    EXPECT_FALSE(v.headlineView->isHidden()); // even without a headline
    EXPECT_FALSE(v.callToActionView->isHidden());
    EXPECT_FALSE(v.iconView->isHidden());
    EXPECT_FALSE(v.advertiserView->isHidden());
    EXPECT_FALSE(v.starRatingView->image()); // onboarding: no rating, no stars
    EXPECT_FALSE(v.starRatingView->isHidden());
    EXPECT_FALSE(v.callToActionView->isUserInteractionEnabled());
    EXPECT_EQ(v.nativeAd(), ad);
    // The button's corners round a moment later.
    TestSupport::advanceBy(0.15);
    // Half the button's height gives fully rounded ends; 0.15 s is past the delayed rounding.
    EXPECT_DOUBLE_EQ(v.callToActionView->layer().cornerRadius(), v.callToActionView->frame().height() / 2);

    // No preloaded ad: the empty card.
    preloadedNativeAd.reset();
    // A null ad on the home-preloaded variant blanks the headline, hides every other field and
    // drops the card's ad reference.
    screen->populateNativeAdView(v, nullptr, NativeAdVariant::homePreloaded);
    EXPECT_EQ(v.headlineView->text(), "");
    for (const auto& hidden : std::initializer_list<std::shared_ptr<UI::View>>{
             v.bodyView, v.callToActionView, v.iconView, v.storeView, v.priceView, v.advertiserView})
        EXPECT_TRUE(hidden->isHidden());
    EXPECT_TRUE(v.starRatingView->image()); // home: "stars_3_5"
    EXPECT_FALSE(v.nativeAd());
}

// With a home ad unit set and no preloaded ad, setup starts a loader for that unit, and the
// already-launched key reads true. Every field except price and stars shimmers while the ad loads.
// After 1 s the ad has arrived, the shimmer is gone, and the card shows the home-fresh defaults,
// with background #E6E8E6 as in the colour table, and the creative's headline and stars.
TEST_F(NativeAdPresentationTest, TheFirstHomeScreenShimmersUntilItsOwnAdArrives)
{
    nativeHomeAdUnitID = "house-native-home";
    screen->setupNativeAd();
    ASSERT_TRUE(screen->nativeAdView);
    auto& v = card();
    EXPECT_TRUE(UserDefaults::standard().boolForKey(kIsAlreadyLaunchedKey));
    ASSERT_TRUE(screen->adLoader);
    EXPECT_EQ(screen->adLoader->adUnitID(), "house-native-home");
    for (const auto& on : std::initializer_list<std::shared_ptr<UI::View>>{
             v.headlineView, v.bodyView, v.callToActionView, v.iconView, v.storeView, v.advertiserView})
        EXPECT_TRUE(shimmers(on));
    EXPECT_FALSE(shimmers(v.priceView));
    EXPECT_FALSE(shimmers(v.starRatingView));
    ASSERT_NO_FATAL_FAILURE(screenshot("native_ad_skeleton"));

    TestSupport::advanceBy(1.0);
    ASSERT_TRUE(v.nativeAd());
    for (const auto& off : std::initializer_list<std::shared_ptr<UI::View>>{
             v.headlineView, v.bodyView, v.callToActionView, v.iconView, v.storeView, v.advertiserView})
        EXPECT_FALSE(shimmers(off));
    EXPECT_EQ(hex(v.backgroundColor()), "#E6E8E6");
    EXPECT_EQ(v.headlineView->text(), "Tintaria: Coloring Book");
    EXPECT_TRUE(v.starRatingView->image());
    ASSERT_NO_FATAL_FAILURE(screenshot("native_ad_home_fresh"));

    // A tap on the fresh ad is a click the home screen hears.
    TestSupport::LogCapture log;
    UI::TestDriver driver(window);
    ASSERT_TRUE(driver.tap(v));
    TestSupport::advanceBy(0.1);
    EXPECT_EQ(log.count("Native ad did record click"), 1u);
}

// Once the already-launched key is set, setup places the preloaded ad at once: no loader is made,
// nothing shimmers, the card holds that same ad, and a tap logs no click.
TEST_F(NativeAdPresentationTest, LaterHomeScreensShowThePreloadedAdAndHearNoClicks)
{
    UserDefaults::standard().set(kIsAlreadyLaunchedKey, true);
    // A dictionary with background, button, button-text and body colours, so the screenshot shows
    // configured colours instead of the defaults.
    nativeAdColors = std::map<std::string, std::string>{{"nativeBgColor", "#16161B"}, {"btnBgColor", "#27DAFB"},
                                                        {"btnTextColor", "#0C0C0F"}, {"bodyTextColor", "#A1A1AA"}};
    preloadedNativeAd = std::make_shared<Services::NativeAd>("house-native-onboarding", creative(4.7));
    screen->setupNativeAd();
    EXPECT_FALSE(screen->adLoader);
    EXPECT_EQ(card().nativeAd(), preloadedNativeAd);
    EXPECT_FALSE(shimmers(card().headlineView));
    ASSERT_NO_FATAL_FAILURE(screenshot("native_ad_home_preloaded"));
    TestSupport::LogCapture log;
    UI::TestDriver driver(window);
    ASSERT_TRUE(driver.tap(card()));
    TestSupport::advanceBy(0.1);
    EXPECT_EQ(log.count("Native ad did record click"), 0u);
}

// Attaching the card hides the placeholder, and filling it with the preloaded ad on the onboarding
// variant shows it again, so an empty onboarding card stays out of sight until it is filled.
TEST_F(NativeAdPresentationTest, OnboardingHidesThePlaceholderUntilFilled)
{
    preloadedNativeAd = std::make_shared<Services::NativeAd>("house-native-onboarding", creative(4.2));
    auto view = loadNativeAdViewFromNib();
    screen->attachNativeAdView(view);
    EXPECT_TRUE(screen->nativeAdPlaceholder->isHidden());
    screen->populateNativeAdView(*view, preloadedNativeAd, NativeAdVariant::onboarding);
    EXPECT_FALSE(screen->nativeAdPlaceholder->isHidden());
    ASSERT_NO_FATAL_FAILURE(screenshot("native_ad_onboarding"));
}

// Cards 150 and 175 high keep the body to one line, while 200 and 320 give it two. In every case
// tested, the body ends at or above the button's top.
TEST(NativeAdCardLayout, TheBodyTakesTheLinesItsSpaceHolds)
{
    // The home card is low: its body keeps to one line above the button; a tall card shows two.
    const struct {
        double height;
        int lines;
    } cases[] = {{150, 1}, {175, 1}, {200, 2}, {320, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.height);
        // A new card for each height, so one height's layout cannot carry over into the next case.
        auto card = std::make_shared<NativeAdCardView>();
        card->setFrame({0, 0, 360, c.height});
        card->layoutIfNeeded();
        EXPECT_EQ(card->bodyView->numberOfLines(), c.lines);
        EXPECT_LE(card->bodyView->frame().maxY(), card->callToActionView->frame().minY());
    }
}
