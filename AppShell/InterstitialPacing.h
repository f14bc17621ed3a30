#pragma once
// The home interstitial and its pacing: one process-wide slot holding the loaded interstitial, a
// process-wide tap counter, and the rule that presents the interstitial on every
// (adsShowCounter + 1)-th paced tap of the home screen's boost and 3D-audio buttons.
//
// The home screen that starts a load is the owner: the loaded interstitial's full-screen content
// delegate. It answers the did-dismiss event with reloadInterstitialAd(itself) and ignores a
// failed presentation (the interstitial stays in the slot for the next due tap).
//
// An interval below 0 behaves as 0 (every tap is due), and the divisor adsShowCounter + 1 is
// worked out without overflowing for the largest interval. Main thread only.
#include "Platform/Foundation/Error.h"
#include "Platform/Services/FullScreenAds.h"
#include "Platform/UI/ViewController.h"

#include <cstdint>
#include <memory>
#include <optional>

// Counts the paced taps since the last due tap; 1 at process start.
extern std::int64_t interstitialShowCounter;
// The interstitial the next due tap presents; empty at process start.
extern std::shared_ptr<Services::InterstitialAd> homeInterstitialAd;

// The pacing step of a boost or 3D-audio tap: prints the remainder, presents the slot's
// interstitial from `controller` on a due tap, and moves the counter on.
void showInterstitialIfDue(const std::shared_ptr<UI::ViewController>& controller);

// Loads the home interstitial with interstitialHomeAdUnitID and a fresh request; the completion
// runs storeLoadedInterstitial with `owner` (held weakly until then).
void loadHomeInterstitial(const std::shared_ptr<Services::FullScreenContentDelegate>& owner);
// The load completion: an error leaves the slot as it is; otherwise the interstitial (or none)
// replaces what the slot held, and `owner` becomes its full-screen content delegate.
void storeLoadedInterstitial(std::shared_ptr<Services::InterstitialAd> interstitial,
                             const std::optional<Foundation::Error>& error,
                             const std::shared_ptr<Services::FullScreenContentDelegate>& owner);
// Empties the slot and loads again for `owner` (after the interstitial was dismissed).
void reloadInterstitialAd(const std::shared_ptr<Services::FullScreenContentDelegate>& owner);

// Tests: the counter back to 1 and the slot emptied.
void resetInterstitialPacingForTesting();
