#pragma once
// The "WebViewController" scene of the "Main" storyboard: a title bar (back button, title) over
// the page, built in code.
#include <memory>

namespace UI {
class ViewController;
}

std::shared_ptr<UI::ViewController> makeWebViewControllerScene();
