/*
 * Implements Touch, which stores its locations in root coordinates and converts them on request,
 * and Event's filter of touches by view.
 */
#include "Platform/UI/Touch.h"

#include "Platform/UI/View.h"
#include "Platform/UI/Window.h"

namespace UI {

// The previous location starts equal to the first one, so the first movement delta is zero.
Touch::Touch(const std::shared_ptr<View>& root, const std::shared_ptr<View>& view, Point rootLocation, double timestamp,
             int tapCount)
    : root_(root), view_(view), location_(rootLocation), previous_(rootLocation), timestamp_(timestamp), tapCount_(tapCount)
{
}

void Touch::update(TouchPhase phase, Point rootLocation, double timestamp)
{
    phase_ = phase;
    // After this update, previous_ is the location before it.
    previous_ = location_;
    location_ = rootLocation;
    timestamp_ = timestamp;
}

// A null view returns the stored root coordinates unchanged.
Point Touch::locationIn(const View* view) const { return view ? view->convertPointFrom(location_, nullptr) : location_; }

Point Touch::previousLocationIn(const View* view) const
{
    return view ? view->convertPointFrom(previous_, nullptr) : previous_;
}

View* Touch::view() const { return view_.lock().get(); }

Window* Touch::window() const
{
    auto r = root_.lock();
    // Null when the root is gone or is not a Window.
    return dynamic_cast<Window*>(r.get());
}

std::vector<std::shared_ptr<Touch>> Event::touchesFor(const View* view) const
{
    std::vector<std::shared_ptr<Touch>> out;
    for (auto& t : allTouches_) {
        // Matches only the view hit at touch-down, not its ancestors.
        if (t->view() == view) out.push_back(t);
    }
    return out;
}

} // namespace UI
