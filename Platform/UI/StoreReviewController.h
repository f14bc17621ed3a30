#pragma once
// The store's rating request. requestReview shows a small rating card over the app (five stars,
// Submit / Not Now) at most three times in any 365 days, and no more once the person has rated
// the installed version, as a phone does; other requests are ignored. The card is a system dialog:
// asked for while a system prompt shows, it waits its turn (SystemDialogQueue.h). The times it was
// shown and the version rated are recorded in <data root>/Library/Preferences/
// platform-review.json ("shown", "ratedVersion"), measured on the platform's calendar clock
// (Foundation::WallClock).
//
// Accessibility identifiers: "reviewCard", "reviewIcon", "reviewStar1" ... "reviewStar5", "reviewNotNow",
// "reviewSubmit".
#include <string>

namespace UI {

class StoreReviewController {
public:
    static constexpr int kMaxPromptsPerYear = 3;
    static constexpr double kQuotaWindowSeconds = 365.0 * 24 * 3600;

    // Shows the card on the key window when the quota allows, this version is not rated yet and no
    // card is showing or waiting.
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
