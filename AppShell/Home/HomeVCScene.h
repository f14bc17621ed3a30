#pragma once
// The "HomeVC" scene of the "Main" storyboard, built in code: the app's name with the options
// button, the boost card, the 3D-audio and music-picker cards, the saved-files row and, at the
// foot, the native-ad area whose height follows the root view's (nativeAdViewHeight).
#include <memory>

namespace UI {
class ViewController;
}

std::shared_ptr<UI::ViewController> makeHomeVCScene();
