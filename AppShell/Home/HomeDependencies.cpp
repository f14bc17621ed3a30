#include "AppShell/Home/HomeDependencies.h"

#include "Toolkit/Extensions.h"

namespace HomeDependencies {

bool fallbackSkipNextAppOpenAd = false;

namespace {

void markSkip()
{
    fallbackSkipNextAppOpenAd = true;
}

bool countIsEven()
{
    return true;
}

void setupWithoutAd(HomeVC&)
{
    sharedDefaults().set("isAlreadyLaunched", true);
}

} // namespace

std::function<void()> skipNextAppOpenAd = markSkip;
std::function<bool()> isAppOpenCountEven = countIsEven;
std::function<void(HomeVC&)> setupNativeAd = setupWithoutAd;
std::function<void(HomeVC&, const std::shared_ptr<Services::NativeAd>&)> showReceivedNativeAd =
    [](HomeVC&, const std::shared_ptr<Services::NativeAd>&) {};
std::function<void(Services::NativeAd&)> nativeAdClicked = [](Services::NativeAd&) {};
std::function<void(UI::ViewController&, const Foundation::URL&, const std::string&, bool)> handPickedSong =
    [](UI::ViewController&, const Foundation::URL&, const std::string&, bool) {};

void resetToDefaults()
{
    fallbackSkipNextAppOpenAd = false;
    skipNextAppOpenAd = markSkip;
    isAppOpenCountEven = countIsEven;
    setupNativeAd = setupWithoutAd;
    showReceivedNativeAd = [](HomeVC&, const std::shared_ptr<Services::NativeAd>&) {};
    nativeAdClicked = [](Services::NativeAd&) {};
    handPickedSong = [](UI::ViewController&, const Foundation::URL&, const std::string&, bool) {};
}

} // namespace HomeDependencies
