#include "AppShell/MainStoryboard.h"

#include "AppShell/Home/HomeVC.h"
#include "AppShell/Onboarding/OnboardViewController.h"
#include "Platform/UI/Storyboard.h"
#include "Screens/MusicList/MusicListVC.h"
#include "Screens/Speaker3D/Speaker3DVC.h"

#include <memory>

void defineMainStoryboard()
{
    UI::Storyboard::define("Main")
        .scene("HomeVC", [](UI::Storyboard&) { return std::make_shared<HomeVC>(); })
        .scene("OnboardViewController", [](UI::Storyboard&) { return std::make_shared<OnboardViewController>(); })
        .scene("MusicListVC", [](UI::Storyboard&) { return std::make_shared<MusicListVC>(); })
        .scene("Speaker3DVC", [](UI::Storyboard&) { return std::make_shared<Speaker3DVC>(); });
}
