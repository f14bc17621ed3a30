#pragma once
// The "OptionsViewController" scene of the "Main" storyboard: a title bar (back button, title)
// over the options grid, with the app's name and version at the foot, built in code.
#include <memory>

namespace UI {
class ViewController;
}

std::shared_ptr<UI::ViewController> makeOptionsViewControllerScene();
