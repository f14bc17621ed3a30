#pragma once
// Turns pointer input on a root view (a window, or any view tree in tests) into touches: hit
// testing at touch-down, gesture recognisers first, then the touched view.
#include "Platform/UI/Geometry.h"
#include "Platform/UI/Touch.h"

#include <map>
#include <memory>

namespace UI {

class View;

class TouchDispatcher {
public:
    explicit TouchDispatcher(View& root) : root_(&root) {}

    // Positions in the root's coordinates; `id` tells fingers apart.
    void touchDown(const Point& p, int id = 0);
    void touchMove(const Point& p, int id = 0);
    void touchUp(const Point& p, int id = 0);
    void touchCancel(int id = 0);
    bool isTouching(int id = 0) const { return active_.count(id) != 0; }

private:
    struct Active {
        std::shared_ptr<Touch> touch;
        std::vector<std::shared_ptr<class GestureRecognizer>> recognizers;
        bool viewCancelled = false;
    };
    void deliver(Active& a, TouchPhase phase);
    void afterRecognizers(Active& a, const Event& event);
    void finish(int id);

    View* root_;
    std::map<int, Active> active_;
    // For counting quick taps at one place.
    double lastTapTime_ = -1;
    Point lastTapPoint_;
    int lastTapCount_ = 0;
};

} // namespace UI
