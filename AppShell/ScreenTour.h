#pragma once
// A first-run check of the running program (--tour DIR): every screen the person would see is
// written as a PNG once it has settled (nothing moving for 0.6 s), named by its order and its
// controller's class ("01-LaunchScreenViewController.png"). Then what asks for an answer gets the
// answer a person going through the first run would give: the consent form "Consent", a system
// prompt its last button ("Allow"), an interstitial its close button. With `until`, the program
// quits after the screenshot of the screen of that class.
#include "Platform/UI/ViewController.h"

#include <memory>
#include <string>

namespace UI {
class Window;
}

void startScreenTour(const std::shared_ptr<UI::Window>& window, const std::string& directory,
                     const std::string& until);

// The class name of a controller without its namespaces ("HomeVC").
std::string screenClassName(const UI::ViewController& controller);
