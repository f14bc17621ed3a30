#include "AppShell/MainStoryboard.h"

#include "AppShell/Home/HomeVC.h"
#include "AppShell/Onboarding/OnboardViewController.h"
#include "AppShell/Options/OptionsViewControllerScene.h"
#include "AppShell/WebPage/WebViewControllerScene.h"
#include "Platform/UI/Storyboard.h"

#include <memory>

void defineMainStoryboard()
{
    UI::Storyboard::define("Main")
        .scene("HomeVC", [](UI::Storyboard&) { return std::make_shared<HomeVC>(); })
        .scene("OnboardViewController", [](UI::Storyboard&) { return std::make_shared<OnboardViewController>(); })
        .scene("OptionsViewController", [](UI::Storyboard&) { return makeOptionsViewControllerScene(); })
        .scene("WebViewController", [](UI::Storyboard&) { return makeWebViewControllerScene(); });
}
