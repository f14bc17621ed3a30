#pragma once
// What the home screen takes from the app's start-up pieces (the launch-time values, the launch
// counter, the native-ad presentation) and from the picked-song boost screen. Each is a
// replaceable function: start-up points it at the real piece, tests put in their own.
//
// Defaults, until they are pointed elsewhere:
//   skipNextAppOpenAd     sets fallbackSkipNextAppOpenAd (nothing else reads it);
//   isAppOpenCountEven    answers true (an even count: no review prompt);
//   setupNativeAd         shows no ad and stores "isAlreadyLaunched" = true, as the set-up does;
//   showReceivedNativeAd  nothing (the home screen never starts a loader by itself);
//   nativeAdClicked       nothing;
//   handPickedSong        nothing (the picked-song boost screen then opens without a song).
// All are called on the main thread.
#include "Platform/Foundation/URL.h"

#include <functional>
#include <memory>
#include <string>

class HomeVC;

namespace Services {
class NativeAd;
}
namespace UI {
class ViewController;
}

namespace HomeDependencies {

// The next activation shows no app-open ad (set just before a system prompt or the permission alert).
extern std::function<void()> skipNextAppOpenAd;
// Whether the stored launch count is even.
extern std::function<bool()> isAppOpenCountEven;
// Loads the native-ad view into the home screen's placeholder and shows the preloaded ad, or
// starts the home screen's own native-ad load; stores "isAlreadyLaunched".
extern std::function<void(HomeVC&)> setupNativeAd;
// A native ad received by the home screen's loader: fill the attached view with it.
extern std::function<void(HomeVC&, const std::shared_ptr<Services::NativeAd>&)> showReceivedNativeAd;
// The home screen's freshly loaded native ad recorded a click.
extern std::function<void(Services::NativeAd&)> nativeAdClicked;
// Sets the picked song on the picked-song boost screen before it is pushed: its songUrl,
// nameMusic and fromMusic.
extern std::function<void(UI::ViewController& musicControl, const Foundation::URL& songUrl,
                          const std::string& nameMusic, bool fromMusic)>
    handPickedSong;

// What the default skipNextAppOpenAd sets.
extern bool fallbackSkipNextAppOpenAd;

// Puts every default back (tests).
void resetToDefaults();

} // namespace HomeDependencies
