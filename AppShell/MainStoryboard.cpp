/*
 * Registers the "Main" storyboard with "LaunchNavigation" as its initial scene and one builder per
 * identifier. A builder runs each time its scene is instantiated. The make_shared builders give a
 * new controller every time, while HomeVC, the options scene and the web scene come from their own
 * folders' builders.
 */
#include "AppShell/MainStoryboard.h"

#include "AppShell/Home/HomeVCScene.h"
#include "AppShell/LaunchScreen/LaunchScreenViewController.h"
#include "AppShell/Onboarding/OnboardViewController.h"
#include "AppShell/Options/OptionsViewControllerScene.h"
#include "AppShell/WebPage/WebViewControllerScene.h"
#include "Platform/UI/Storyboard.h"
#include "Screens/MusicBoost/MusicBoostVC.h"
#include "Screens/MusicControl/MusicControlVC.h"
#include "Screens/MusicList/MusicListVC.h"
#include "Screens/MyCreation/MyCreationVC.h"
#include "Screens/Player/PlayerVC.h"
#include "Screens/Speaker3D/Speaker3DVC.h"
#include "Screens/VolumeBoost/VolumeBoostVC.h"

#include <memory>

void defineMainStoryboard()
{
    // The identifiers are the strings other code instantiates, such as "HomeVC",
    // "OnboardViewController" and "LaunchScreenViewController". Only "LaunchNavigation" uses the
    // storyboard argument, building its root scene from it; the other builders ignore it.
    UI::Storyboard::define("Main")
        .initial("LaunchNavigation")
        .scene("LaunchNavigation", makeLaunchNavigation)
        .scene("LaunchScreenViewController", [](UI::Storyboard&) { return std::make_shared<LaunchScreenViewController>(); })
        .scene("HomeVC", [](UI::Storyboard&) { return makeHomeVCScene(); })
        .scene("OnboardViewController", [](UI::Storyboard&) { return std::make_shared<OnboardViewController>(); })
        .scene("OptionsViewController", [](UI::Storyboard&) { return makeOptionsViewControllerScene(); })
        .scene("WebViewController", [](UI::Storyboard&) { return makeWebViewControllerScene(); })
        .scene("MusicListVC", [](UI::Storyboard&) { return std::make_shared<MusicListVC>(); })
        .scene("Speaker3DVC", [](UI::Storyboard&) { return std::make_shared<Speaker3DVC>(); })
        .scene("PlayerVC", [](UI::Storyboard&) { return std::make_shared<PlayerVC>(); })
        .scene("MyCreationVC", [](UI::Storyboard&) { return std::make_shared<MyCreationVC>(); })
        .scene("VolumeBoostVC", [](UI::Storyboard&) { return std::make_shared<VolumeBoostVC>(); })
        .scene("MusicBoostVC", [](UI::Storyboard&) { return std::make_shared<MusicBoostVC>(); })
        .scene("MusicControlVC", [](UI::Storyboard&) { return std::make_shared<MusicControlVC>(); });
}
