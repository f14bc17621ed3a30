#pragma once
// How the platform's short sheets (share) come up: on a phone a card from the bottom edge as
// high as the presented controller's preferred content height asks (the whole sheet height
// when it asks for none), with 16-point top corners over the dimmed screen; on a tablet the
// platform's own popover (with a hairline edge) or form sheet.
#include "Platform/UI/Presentation.h"

namespace UI {

class BottomCardPresentationController : public PresentationController {
public:
    using PresentationController::PresentationController;
    Rect frameOfPresentedViewInContainerView() const override;

protected:
    void presentationTransitionWillBegin() override;
};

} // namespace UI
