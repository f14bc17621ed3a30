/*
 * Tests the store rating card that StoreReviewController puts up: how many times it may appear in
 * a rolling year, how stars enable submitting and set the recorded rating, how a rated app version
 * is kept in the settings file so that version is not asked again, and what the card says and
 * shows. The fixture pins the wall clock and resets the controller before and after each test, so
 * prompt history never carries over between tests. TestDriver advances the main loop so the card's
 * animations run before each check. A last, separate test checks that soft impact feedback only
 * counts impacts.
 */
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/MainLoop.h"
#include "Platform/Foundation/WallClock.h"
#include "Platform/UI/ImpactFeedbackGenerator.h"
#include "Platform/UI/ImageView.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/StoreReviewController.h"
#include "Platform/UI/SystemPageStyle.h"
#include "Platform/UI/TestDriver.h"
#include "Platform/UI/Window.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <filesystem>
#include <fstream>
#include <sstream>

using namespace UI;

namespace {

class StoreReviewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Pinning the clock makes the rolling 365-day window in these tests start from a known
        // moment.
        Foundation::WallClock::setOriginForTesting(QDateTime(QDate(2026, 1, 10), QTime(12, 0)));
        StoreReviewController::resetForTesting();
        window->makeKeyAndVisible();
    }
    void TearDown() override
    {
        StoreReviewController::resetForTesting();
        Foundation::WallClock::resetForTesting();
        // Undoes the version override that AVersionRatedOnceIsNotAskedAboutAgain sets, so later
        // tests see the bundle's own version.
        Foundation::Bundle::main().clearInfoValueOverrides();
    }
    // Rates the card now on screen with `stars`.
    void rate(int stars)
    {
        // The star's identifier carries its number, so `stars` = 4 taps "reviewStar4".
        ASSERT_TRUE(driver.tap("reviewStar" + std::to_string(stars)));
        ASSERT_TRUE(driver.tap("reviewSubmit"));
        driver.advance(0.3);
    }
    // Asks for a review and closes whatever card came up; answers whether one did.
    bool askAndClose()
    {
        StoreReviewController::requestReview();
        driver.advance(0.3);
        // Read only after the 0.3 s advance, because the card comes up through the main loop and
        // not inside requestReview (see StarsEnableSubmitAndTheRatingIsRecorded).
        const bool shown = driver.isVisible("reviewCard");
        if (shown) {
            // EXPECT rather than ASSERT, because gtest's ASSERT macros only work in functions
            // returning void and this one returns bool.
            EXPECT_TRUE(driver.tap("reviewNotNow"));
            driver.advance(0.3);
        }
        return shown;
    }
    // The window is declared before the driver, so it already exists when the driver is built from
    // it.
    std::shared_ptr<Window> window = std::make_shared<Window>(Rect(0, 0, 390, 844));
    TestDriver driver{window};
};

} // namespace

// Timeline: one card at day 0 and two at day 30 fill the three places; the fourth ask is turned
// down and not counted, since the count is still 3 afterwards.
TEST_F(StoreReviewTest, CardShowsAtMostThreeTimesIn365Days)
{
    EXPECT_TRUE(askAndClose());
    Foundation::MainLoop::instance().advance(30 * 24 * 3600.0);
    EXPECT_TRUE(askAndClose());
    EXPECT_TRUE(askAndClose());
    EXPECT_EQ(StoreReviewController::promptsInLastYear(), 3);
    EXPECT_FALSE(askAndClose()); // the fourth is ignored
    // A year after the first, one place frees up.
    Foundation::MainLoop::instance().advance(336 * 24 * 3600.0);
    EXPECT_EQ(StoreReviewController::promptsInLastYear(), 2);
    EXPECT_TRUE(askAndClose());
    EXPECT_FALSE(askAndClose());
}

TEST_F(StoreReviewTest, StarsEnableSubmitAndTheRatingIsRecorded)
{
    StoreReviewController::requestReview();
    // Both requests come before any advance, yet only one card is counted.
    StoreReviewController::requestReview(); // ignored while a card shows
    driver.advance(0.3);
    EXPECT_EQ(StoreReviewController::promptsInLastYear(), 1);
    ASSERT_TRUE(driver.isVisible("reviewCard"));
    // The tap's result is not checked: the button is there but disabled, and the card stays up.
    driver.tap("reviewSubmit"); // disabled until a star is chosen
    EXPECT_TRUE(StoreReviewController::isShowing());
    ASSERT_TRUE(driver.tap("reviewStar4"));
    driver.advance(0.1);
    // The 0.1 s advance lets the chosen star draw before the screenshot; the directory comes from
    // a build-time macro.
    EXPECT_TRUE(driver.saveScreenshot(std::string(THRUMBELT_SCREENSHOT_DIR) + "/review_card.png"));
    ASSERT_TRUE(driver.tap("reviewSubmit"));
    driver.advance(0.3);
    EXPECT_FALSE(StoreReviewController::isShowing());
    EXPECT_EQ(StoreReviewController::lastRating(), 4);
}

TEST_F(StoreReviewTest, AVersionRatedOnceIsNotAskedAboutAgain)
{
    Foundation::Bundle::main().setInfoValueOverride("CFBundleShortVersionString", "1.0");
    StoreReviewController::requestReview();
    driver.advance(0.3);
    rate(4);
    // What the settings file keeps is what counts (the card's memory goes with the process).
    std::ifstream in(StoreReviewController::filePath());
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("\"ratedVersion\": \"1.0\""), std::string::npos) << text.str();

    // Each case sets the version, moves the clock on by `daysLater` and says whether a card should
    // come up.
    struct Case {
        const char* version;
        double daysLater;
        bool shows;
    };
    // Advances add up, so the cases run at days 0, 30, 60 and 90. At most two cards are shown in
    // this test (the first and 1.1), and turned-down asks are not counted, so the yearly cap of 3
    // never explains a refusal here; only the rated version does. The final 1.0 case shows that a
    // Not Now on 1.1 does not clear the rating kept for 1.0.
    for (const Case& c : {Case{"1.0", 0.0, false}, Case{"1.0", 30.0, false}, Case{"1.1", 30.0, true}, Case{"1.0", 30.0, false}}) {
        SCOPED_TRACE(std::string(c.version) + " after " + std::to_string(c.daysLater) + " days");
        Foundation::Bundle::main().setInfoValueOverride("CFBundleShortVersionString", c.version);
        Foundation::MainLoop::instance().advance(c.daysLater * 24 * 3600.0);
        EXPECT_EQ(askAndClose(), c.shows);
    }
}

TEST_F(StoreReviewTest, TheCardNamesTheStoreNeutrallyAndShowsTheAppsIcon)
{
    StoreReviewController::requestReview();
    driver.advance(0.3);
    auto* card = driver.find("reviewCard");
    ASSERT_NE(card, nullptr);
    std::vector<std::string> texts;
    // The card's views are walked depth-first with an explicit stack, so the wording is found in
    // whatever nested label holds it.
    std::vector<const View*> stack{card};
    while (!stack.empty()) {
        const View* v = stack.back();
        stack.pop_back();
        if (auto* label = dynamic_cast<const Label*>(v)) texts.push_back(label->text());
        for (const auto& sub : v->subviews()) stack.push_back(sub.get());
    }
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Tap a star to rate it on the Store."), texts.end());
    ASSERT_NE(SystemPageStyle::appIcon(), nullptr);
    // Compares the image pointer held by "reviewIcon" with the app icon, not the pixels.
    EXPECT_EQ(driver.require<ImageView>("reviewIcon").image(), SystemPageStyle::appIcon());
}

TEST(ImpactFeedback, SoftImpactsAreCountedAndDoNothingElse)
{
    // The impact count is static, so it is zeroed first so that impacts from other code do not
    // count.
    ImpactFeedbackGenerator::resetCountForTesting();
    ImpactFeedbackGenerator generator(ImpactFeedbackStyle::Soft);
    generator.prepare();
    generator.impactOccurred();
    generator.impactOccurred();
    EXPECT_EQ(generator.style(), ImpactFeedbackStyle::Soft);
    EXPECT_EQ(ImpactFeedbackGenerator::impactCount(), 2);
}
