#include "AppShell/Home/HomeVC.h"

#include "Platform/UI/Label.h"
#include "Toolkit/Theme.h"

void HomeVC::viewDidLoad()
{
    ViewController::viewDidLoad();
    view()->setBackgroundColor(Theme::background());
    view()->setAccessibilityIdentifier("HomeVC");
    auto title = std::make_shared<UI::Label>();
    title->setText("Thrumbelt");
    title->setFont(Theme::largeTitle());
    title->setTextColor(Theme::textPrimary());
    title->setFrame({Theme::kSideMarginPhone, 100, 300, 44});
    view()->addSubview(title);
}
