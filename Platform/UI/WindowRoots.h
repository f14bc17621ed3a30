#pragma once
// Internal: the window's side of the record of root view controllers (ViewController.cpp).
#include <memory>

namespace UI {

class ViewController;
class Window;

namespace detail {

// Forgets the root controller of a window that is going away and hands it over (null when it
// had none), without appearance calls: nothing is on screen any more.
std::shared_ptr<ViewController> takeRootViewController(const Window& window);

} // namespace detail
} // namespace UI
