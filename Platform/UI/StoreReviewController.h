#pragma once
// The store's rating request. requestReview shows a small rating card over the app (five stars,
// Submit / Not Now) at most three times in any 365 days, as a phone does; other requests are
// ignored. The times it was shown are recorded in <data root>/Library/Preferences/
// platform-review.json, measured on the platform's calendar clock (Foundation::WallClock).
//
// Accessibility identifiers: "reviewCard", "reviewStar1" ... "reviewStar5", "reviewNotNow",
// "reviewSubmit".
#include <string>

namespace UI {

class StoreReviewController {
public:
    static constexpr int kMaxPromptsPerYear = 3;
    static constexpr double kQuotaWindowSeconds = 365.0 * 24 * 3600;

    // Shows the card on the key window when the quota allows and no card is showing.
    static void requestReview();

    // Whether the card is on screen now; how many times it was shown in the last 365 days.
    static bool isShowing();
    static int promptsInLastYear();
    // The stars chosen on the last card submitted (0 when none).
    static int lastRating();

    static std::string filePath();
    // Tests: removes the card and forgets the record (file included).
    static void resetForTesting();
};

} // namespace UI
