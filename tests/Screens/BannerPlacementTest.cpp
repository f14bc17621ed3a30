// The bottom banner: the 65-point reserve, placement once, the reserve from the banner's height,
// failures that change nothing, and a screenshot of a screen with its banner.
#include "Screens/BannerPlacement.h"

#include "Platform/Foundation/MainLoop.h"
#include "Platform/Services/HouseAdInventory.h"
#include "Platform/Services/ServicesSettings.h"
#include "Platform/UI/DesktopServices.h"
#include "Platform/UI/GradientLayer.h"
#include "Platform/UI/ImageView.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/Screen.h"
#include "Platform/UI/TestDriver.h"
#include "Platform/UI/Window.h"

#include "LogCapture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <algorithm>
#include <filesystem>

namespace {

// A banner screen as the music screens build one: content down to a bottom constraint whose
// constant is the room kept for the banner.
class BannerScreen : public UI::ViewController, public BannerAdHost {
public:
    // The unit is kept until viewDidLoad passes it to loadBannerAd.
    explicit BannerScreen(std::string unit) : unit_(std::move(unit)) {}

    // This constraint is public so tests can read its constant; bannerBottomConstraint also hands
    // it to BannerAdHost, which changes it.
    std::shared_ptr<UI::LayoutConstraint> bottomConst;
    std::shared_ptr<UI::View> content;

    void viewDidLoad() override
    {
        auto root = view();
        root->setBackgroundColor(UI::Color::fromHex("0C0C0F"));
        content = std::make_shared<UI::View>();
        content->setTranslatesAutoresizingMaskIntoConstraints(false);
        content->setAccessibilityIdentifier("content");
        root->addSubview(content);
        // The safe area's bottom equals the content's bottom plus the constant, so the content
        // ends that many points above the safe area; a constant of 65 leaves 65 points free.
        bottomConst = root->safeAreaLayoutGuide().bottomAnchor().constraintEqualTo(content->bottomAnchor());
        UI::LayoutConstraint::activate({
            content->topAnchor().constraintEqualTo(root->safeAreaLayoutGuide().topAnchor()),
            content->leadingAnchor().constraintEqualTo(root->leadingAnchor()),
            content->trailingAnchor().constraintEqualTo(root->trailingAnchor()),
            bottomConst,
        });
        buildContent();
        // The reserve is set before the ad is requested, so 65 holds until an ad arrives or fails.
        bottomConst->setConstant(kBannerReserve);
        loadBannerAd(unit_);
    }

protected:
    std::shared_ptr<UI::LayoutConstraint> bannerBottomConstraint() const override { return bottomConst; }

private:
    // A few rows of a song list, so the screenshot shows the banner under real content.
    void buildContent()
    {
        auto title = std::make_shared<UI::Label>();
        title->setText("My Creation");
        title->setFont(UI::Font::systemFont(22, UI::FontWeight::Semibold));
        title->setTextColor(UI::Color::whiteColor());
        title->setFrame({16, 12, 300, 30});
        content->addSubview(title);
        const char* songs[][2] = {{"boosted_Midnight Drive 400%", "03:42"}, {"boosted_Sea Glass 250%", "04:05"},
                                  {"boosted_Northern Lights 1000%", "02:58"}, {"boosted_Paper Kites 180%", "03:27"},
                                  {"boosted_Golden Hour 600%", "04:31"}, {"boosted_Low Tide 320%", "03:12"},
                                  {"boosted_Static Bloom 900%", "05:03"}, {"boosted_Far Shore 150%", "03:55"},
                                  {"boosted_Quiet Engines 700%", "04:18"}, {"boosted_Blue Hours 220%", "03:36"}};
        // Screens 600 points wide or more get 20-point sides. Rows are at most 600 wide and
        // centred: at 390 points the side is 16, the row width 358 and x 16; at 1024 the row width
        // would be 600 and x 212.
        const double screenWidth = UI::Screen::main().bounds().width();
        const double side = screenWidth >= 600 ? 20 : 16;
        const double rowWidth = std::min(600.0, screenWidth - 2 * side);
        const double x = (screenWidth - rowWidth) / 2;
        // The title is moved to the computed x so it lines up with the rows.
        title->setFrame({x, 12, 300, 30});
        double y = 58;
        for (const auto& song : songs) {
            // Rows are 60 high with 8 points between them (y += 68) from y 58, so the tenth row
            // ends at 58 + 9×68 + 60 = 730.
            auto row = std::make_shared<UI::View>(UI::Rect{x, y, rowWidth, 60});
            row->setBackgroundColor(UI::Color::fromHex("16161B"));
            row->layer().setCornerRadius(12);
            auto art = std::make_shared<UI::View>(UI::Rect{10, 10, 40, 40});
            auto gradient = UI::GradientLayer::make();
            gradient->setColors({UI::Color::fromHex("27DAFB").value(), UI::Color::fromHex("54FF94").value()});
            gradient->setStartPoint({0, 0});
            gradient->setEndPoint({1, 1});
            gradient->setFrame({0, 0, 40, 40});
            art->layer().addSublayer(gradient);
            art->layer().setCornerRadius(8);
            art->setClipsToBounds(true);
            auto name = std::make_shared<UI::Label>(UI::Rect{62, 10, rowWidth - 78, 22});
            name->setText(song[0]);
            name->setFont(UI::Font::systemFont(17));
            name->setTextColor(UI::Color::whiteColor());
            auto length = std::make_shared<UI::Label>(UI::Rect{62, 32, rowWidth - 78, 18});
            length->setText(std::string(song[1]) + "  \u00B7  m4a");
            length->setFont(UI::Font::systemFont(13));
            length->setTextColor(UI::Color::fromHex("A1A1AA").value());
            row->addSubview(art);
            row->addSubview(name);
            row->addSubview(length);
            content->addSubview(row);
            y += 68;
        }
        // Clipping hides rows past the content's bottom edge, which moves up as the reserve grows.
        content->setClipsToBounds(true);
    }

    std::string unit_;
};

std::string screenshotDirectory()
{
    // The build tree's root: the nearest folder up from the working directory with a CMake cache.
    std::filesystem::path dir = std::filesystem::current_path();
    // The loop walks up through parent folders. At the filesystem root the parent is the folder
    // itself, which ends the loop.
    for (auto d = dir; !d.empty(); d = d.parent_path()) {
        if (std::filesystem::exists(d / "CMakeCache.txt")) return (d / "screenshots").string();
        if (d == d.parent_path()) break;
    }
    // With no CMake cache found, the folder goes under the working directory.
    return (dir / "screenshots").string();
}

class BannerPlacementTest : public testing::Test {
protected:
    // Environment variables and overrides are cleared so each test starts with default ad and
    // network behaviour and a fresh house-ad rotation on the phone profile. The recorder is a
    // lambda that returns true for every string.
    void SetUp() override
    {
        ::unsetenv("THRUMBELT_ADS");
        ::unsetenv("THRUMBELT_NETWORK");
        Services::ServicesSettings::clearOverrides();
        Services::HouseAdInventory::resetRotationForTesting();
        UI::DesktopServices::setRecorder([](const std::string&) { return true; });
        UI::DeviceProfile::setCurrent(UI::DeviceProfile::phone());
    }
    void TearDown() override
    {
        Services::ServicesSettings::clearOverrides();
        UI::DesktopServices::setRecorder({});
        UI::DeviceProfile::setCurrent(UI::DeviceProfile::phone());
    }

    std::shared_ptr<BannerScreen> show(const std::string& unit)
    {
        // A new window replaces the old one on each call, so one test can show a second screen, as
        // the screenshot test does for the tablet.
        window = std::make_shared<UI::Window>();
        auto screen = std::make_shared<BannerScreen>(unit);
        UI::setRootViewController(*window, screen);
        window->layoutIfNeeded();
        return screen;
    }

    std::shared_ptr<UI::Window> window;
};

} // namespace

TEST_F(BannerPlacementTest, TheReserveIs65UntilAnAdArrivesThenTheBannersHeightPlus5)
{
    TestSupport::LogCapture console;
    auto screen = show("house-banner-creations");
    ASSERT_TRUE(screen->bannerView);
    // Before any ad arrives, the reserve is 65 and the banner is not in the view tree.
    EXPECT_EQ(screen->bottomConst->constant(), 65);
    EXPECT_EQ(screen->bannerView->superview(), nullptr) << "not on screen before an ad arrived";
    EXPECT_EQ(screen->bannerView->adUnitID(), "house-banner-creations");
    EXPECT_EQ(screen->bannerView->adSize(), (Services::AdSize{390, 50}));

    Foundation::MainLoop::instance().advance(1);
    EXPECT_EQ(console.lines(), std::vector<std::string>{"bannerViewDidReceiveAd"});
    EXPECT_EQ(screen->bannerView->superview(), screen->view().get());
    // Once the ad arrives the reserve becomes the banner's 50 points plus 5, which is 55.
    EXPECT_EQ(screen->bottomConst->constant(), 55);
    window->layoutIfNeeded();
    const UI::Rect frame = screen->bannerView->frame();
    EXPECT_EQ(frame.height(), 50);
    EXPECT_EQ(frame.width(), 390);
    // The banner's bottom sits on the safe area's bottom: 844 minus the window's bottom inset.
    EXPECT_DOUBLE_EQ(frame.y() + frame.height(), 844 - window->safeAreaInsets().bottom);
    EXPECT_EQ(screen->content->frame().y() + screen->content->frame().height(),
              844 - window->safeAreaInsets().bottom - 55);
}

TEST_F(BannerPlacementTest, ASecondAdAddsNothingAndOnlyUpdatesTheReserve)
{
    TestSupport::LogCapture console;
    auto screen = show("house-banner-creations");
    Foundation::MainLoop::instance().advance(1);
    window->layoutIfNeeded();
    const auto constraints = screen->bannerView->constraints().size();
    const auto subviews = screen->view()->subviews().size();
    // Placing the banner gives it exactly two constraints of its own. The second load must neither
    // add constraints nor add subviews.
    EXPECT_EQ(constraints, 2u);

    screen->bannerView->load(Services::AdRequest::request()); // the kit delivers another ad
    Foundation::MainLoop::instance().advance(1);
    window->layoutIfNeeded();
    EXPECT_EQ(console.count("bannerViewDidReceiveAd"), 2u);
    EXPECT_EQ(screen->bannerView->receivedAdCount(), 2);
    EXPECT_EQ(screen->bannerView->constraints().size(), constraints);
    EXPECT_EQ(screen->view()->subviews().size(), subviews);
    EXPECT_EQ(screen->bottomConst->constant(), 55);
}

TEST_F(BannerPlacementTest, AFailedLoadKeeps65AndPrintsOneLine)
{
    struct Case {
        const char* name;
        std::string unit;
        std::optional<std::string> ads;
        std::optional<std::string> network;
        std::string line;
    };
    const Case cases[] = {
        {"empty unit id", "", std::nullopt, std::nullopt,
         "bannerView:didFailToReceiveAdWithError: Invalid ad unit ID: the ad unit ID is empty."},
        {"no fill", "house-banner-creations", "nofill", std::nullopt,
         "bannerView:didFailToReceiveAdWithError: Request Error: No ad to show."},
        {"offline", "house-banner-creations", std::nullopt, "offline",
         "bannerView:didFailToReceiveAdWithError: The Internet connection appears to be offline."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Overrides persist between iterations, so each case clears them first.
        Services::ServicesSettings::clearOverrides();
        if (c.ads) Services::ServicesSettings::setOverride("ads", *c.ads);
        if (c.network) Services::ServicesSettings::setOverride("network", *c.network);
        TestSupport::LogCapture console;
        auto screen = show(c.unit);
        Foundation::MainLoop::instance().advance(1);
        EXPECT_EQ(console.lines(), std::vector<std::string>{c.line});
        EXPECT_EQ(screen->bottomConst->constant(), 65);
        EXPECT_EQ(screen->bannerView->superview(), nullptr);
    }
}

TEST_F(BannerPlacementTest, ATabletBannerIs90HighAndReserves95)
{
    UI::DeviceProfile::setCurrent(UI::DeviceProfile::tablet());
    TestSupport::LogCapture console;
    auto screen = show("house-banner-boost");
    // On a tablet the banner is 90 high, so the reserve becomes 90 + 5 = 95.
    EXPECT_EQ(screen->bannerView->adSize().height, 90);
    Foundation::MainLoop::instance().advance(1);
    EXPECT_EQ(screen->bottomConst->constant(), 95);
}

TEST_F(BannerPlacementTest, ScreenshotOfAScreenWithItsBanner)
{
    TestSupport::LogCapture console;
    auto screen = show("house-banner-creations");
    UI::TestDriver driver(window);
    driver.advance(1);
    // Both the banner and its badge must be visible before the screenshot is saved.
    ASSERT_TRUE(driver.isVisible("ad.banner"));
    ASSERT_TRUE(driver.isVisible("ad.badge"));
    // Screenshots go to the build tree's screenshots folder, created here if missing.
    const std::string dir = screenshotDirectory();
    std::filesystem::create_directories(dir);
    EXPECT_TRUE(driver.saveScreenshot(dir + "/ads_banner.png"));

    UI::DeviceProfile::setCurrent(UI::DeviceProfile::tablet());
    auto tablet = show("house-banner-creations");
    UI::TestDriver tabletDriver(window);
    tabletDriver.advance(1);
    // The tablet screenshot passes a scale of 1 explicitly.
    EXPECT_TRUE(tabletDriver.saveScreenshot(dir + "/ads_banner_tablet.png", 1));
}
