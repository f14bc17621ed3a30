#pragma once
// Keeps the text being edited in view. Enabled once at launch; from then on, whenever a text
// field or text view starts editing (and while a text view's caret moves), every scroll view
// around it scrolls the least needed to show it with a small margin. There is no on-screen
// keyboard on the desktop, so nothing else covers the field.
#include "Platform/UI/Geometry.h"

#include <memory>

namespace UI {

class View;

class KeyboardManager {
public:
    static KeyboardManager& shared();

    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled) { enabled_ = enabled; }
    // Room kept between the edited text and the edge of the visible area.
    double keyboardDistanceFromTextField = 10;

    // Called by text inputs: `view` began editing / its caret moved to `caretRect` (in the
    // view's coordinates; empty: the whole view).
    void editingDidBegin(View& view);
    void caretDidMove(View& view, const Rect& caretRect);

private:
    KeyboardManager() = default;
    void reveal(View& view, const Rect& rect);
    bool enabled_ = false;
};

} // namespace UI
