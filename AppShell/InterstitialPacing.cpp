/*
 * Holds the home interstitial's pacing state and slot in two globals. showInterstitialIfDue reads
 * and advances the counter. Loads fill the slot through storeLoadedInterstitial, and
 * reloadInterstitialAd empties the slot and loads again.
 */
#include "AppShell/InterstitialPacing.h"

#include "AppShell/AdvertisingConfig.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Services/AdRequest.h"

#include <limits>
#include <string>

std::int64_t interstitialShowCounter = 1;
std::shared_ptr<Services::InterstitialAd> homeInterstitialAd;

namespace {

// counter modulo (interval + 1), truncated like C++'s %, for any counter and any interval
// (an interval below 0 counts as 0).
std::int64_t pacingRemainder(std::int64_t counter, std::int64_t interval)
{
    if (interval < 0) interval = 0;
    if (interval == std::numeric_limits<std::int64_t>::max()) {
        // The divisor is 2^63: every counter but the smallest is its own remainder.
        return counter == std::numeric_limits<std::int64_t>::min() ? 0 : counter;
    }
    // With interval 2 the divisor is 3, so the counter runs 1, 2, 3 and the third tap gives
    // remainder 0 and is due. With interval 0 the divisor is 1 and every tap is due.
    return counter % (interval + 1);
}

} // namespace

void showInterstitialIfDue(const std::shared_ptr<UI::ViewController>& controller)
{
    const std::int64_t remainder = pacingRemainder(interstitialShowCounter, adsShowCounter);
    Foundation::log(std::to_string(remainder));
    if (remainder == 0) {
        if (homeInterstitialAd) homeInterstitialAd->present(controller);
        // The counter restarts at 1 even when the slot was empty, so a due tap with no ad loaded
        // still starts a new round.
        interstitialShowCounter = 1;
    } else if (interstitialShowCounter < std::numeric_limits<std::int64_t>::max()) {
        // At the largest value the counter stops growing instead of overflowing, so from then on
        // every tap gives the same remainder.
        ++interstitialShowCounter;
    }
}

void loadHomeInterstitial(const std::shared_ptr<Services::FullScreenContentDelegate>& owner)
{
    // Held weakly so a pending load does not keep the owner alive; if the owner is gone, lock()
    // gives null and the stored ad is handed an empty delegate.
    std::weak_ptr<Services::FullScreenContentDelegate> weakOwner = owner;
    Services::InterstitialAd::load(interstitialHomeAdUnitID, Services::AdRequest::request(),
                                   [weakOwner](std::shared_ptr<Services::InterstitialAd> ad,
                                               std::optional<Foundation::Error> error) {
                                       storeLoadedInterstitial(std::move(ad), error, weakOwner.lock());
                                   });
}

void storeLoadedInterstitial(std::shared_ptr<Services::InterstitialAd> interstitial,
                             const std::optional<Foundation::Error>& error,
                             const std::shared_ptr<Services::FullScreenContentDelegate>& owner)
{
    if (error) return;
    homeInterstitialAd = std::move(interstitial);
    if (homeInterstitialAd) homeInterstitialAd->setFullScreenContentDelegate(owner);
}

void reloadInterstitialAd(const std::shared_ptr<Services::FullScreenContentDelegate>& owner)
{
    // The slot is emptied first, so a due tap during the new load presents nothing instead of the
    // dismissed ad.
    homeInterstitialAd.reset();
    loadHomeInterstitial(owner);
}

void resetInterstitialPacingForTesting()
{
    interstitialShowCounter = 1;
    homeInterstitialAd.reset();
}
