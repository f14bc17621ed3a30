#include "Platform/Foundation/MainLoop.h"
#include "Platform/Foundation/WallClock.h"
#include "Platform/UI/ImpactFeedbackGenerator.h"
#include "Platform/UI/StoreReviewController.h"
#include "Platform/UI/TestDriver.h"
#include "Platform/UI/Window.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <filesystem>

using namespace UI;

namespace {

class StoreReviewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Foundation::WallClock::setOriginForTesting(QDateTime(QDate(2026, 1, 10), QTime(12, 0)));
        StoreReviewController::resetForTesting();
        window->makeKeyAndVisible();
    }
    void TearDown() override
    {
        StoreReviewController::resetForTesting();
        Foundation::WallClock::resetForTesting();
    }
    // Asks for a review and closes whatever card came up; answers whether one did.
    bool askAndClose()
    {
        StoreReviewController::requestReview();
        driver.advance(0.3);
        const bool shown = driver.isVisible("reviewCard");
        if (shown) {
            EXPECT_TRUE(driver.tap("reviewNotNow"));
            driver.advance(0.3);
        }
        return shown;
    }
    std::shared_ptr<Window> window = std::make_shared<Window>(Rect(0, 0, 390, 844));
    TestDriver driver{window};
};

} // namespace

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
    StoreReviewController::requestReview(); // ignored while a card shows
    driver.advance(0.3);
    EXPECT_EQ(StoreReviewController::promptsInLastYear(), 1);
    ASSERT_TRUE(driver.isVisible("reviewCard"));
    driver.tap("reviewSubmit"); // disabled until a star is chosen
    EXPECT_TRUE(StoreReviewController::isShowing());
    ASSERT_TRUE(driver.tap("reviewStar4"));
    driver.advance(0.1);
    EXPECT_TRUE(driver.saveScreenshot(std::string(THRUMBELT_SCREENSHOT_DIR) + "/review_card.png"));
    ASSERT_TRUE(driver.tap("reviewSubmit"));
    driver.advance(0.3);
    EXPECT_FALSE(StoreReviewController::isShowing());
    EXPECT_EQ(StoreReviewController::lastRating(), 4);
}

TEST(ImpactFeedback, SoftImpactsAreCountedAndDoNothingElse)
{
    ImpactFeedbackGenerator::resetCountForTesting();
    ImpactFeedbackGenerator generator(ImpactFeedbackStyle::Soft);
    generator.prepare();
    generator.impactOccurred();
    generator.impactOccurred();
    EXPECT_EQ(generator.style(), ImpactFeedbackStyle::Soft);
    EXPECT_EQ(ImpactFeedbackGenerator::impactCount(), 2);
}
