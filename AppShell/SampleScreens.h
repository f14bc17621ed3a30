#pragma once
// A small set of sample screens built from the interface layer, shown until the app's own
// screens replace them: a home screen over the given background, a song list, an options grid,
// a pager, text input, alerts and toasts, and a modal level picker. Navigate with the mouse.
#include "Platform/UI/View.h"
#include "Platform/UI/ViewController.h"

#include <memory>

// The window's root: a navigation stack whose first screen shows `background` behind its menu.
std::shared_ptr<UI::ViewController> makeSampleScreens(std::shared_ptr<UI::View> background);
