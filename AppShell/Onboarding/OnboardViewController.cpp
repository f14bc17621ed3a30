#include "AppShell/Onboarding/OnboardViewController.h"

#include "Platform/UI/View.h"
#include "Toolkit/Theme.h"

void OnboardViewController::viewDidLoad()
{
    ViewController::viewDidLoad();
    view()->setBackgroundColor(Theme::background());
    view()->setAccessibilityIdentifier("OnboardViewController");
}
