/*
 * Implements the controller helpers on top of the toast view, the alert controller and the
 * navigation stack. The toast style is built once and shared. The error alert's action calls
 * popToViewControllerOfClass, so both helpers rely on the same root-first search.
 */
#include "Toolkit/ExtensionsControllers.h"

#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/UI/AlertController.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/View.h"

#include <memory>
#include <utility>

namespace {
constexpr double kToastSeconds = 1.5;
const char* const kErrorAlertTitle = "Smothing went wrong";
const char* const kErrorAlertOK = "OK";
} // namespace

const UI::ToastStyle& sharedToastStyle()
{
    // Built on the first call and reused, so all later toasts share this one object.
    static const UI::ToastStyle style = [] {
        UI::ToastStyle s;
        s.backgroundColor = UI::Color(0, 0, 0, 1);
        s.messageColor = UI::Color::whiteColor();
        s.cornerRadius = 5;
        s.messageAlignment = UI::TextAlignment::Center;
        s.displayShadow = true;
        return s;
    }();
    return style;
}

void showToast(UI::ViewController& controller, std::optional<std::string> title, std::string message)
{
    // The controller is held until the block runs, so its root view still exists when the toast is
    // shown.
    auto held = controller.shared_from_this();
    Foundation::DispatchQueue::main().async([held, title = std::move(title), message = std::move(message)] {
        auto root = held->view();
        UI::Toast::show(*root, message, kToastSeconds, UI::ToastPosition::Center, title, nullptr, sharedToastStyle());
    });
}

void showErrorAlert(UI::ViewController& presenter, std::optional<std::string> message,
                    const UI::ViewControllerClass& returnTo)
{
    auto alert = UI::AlertController::make(kErrorAlertTitle, std::move(message), UI::AlertControllerStyle::Alert);
    // The presenter holds the alert; the action must not hold the presenter back.
    std::weak_ptr<UI::ViewController> weakPresenter = presenter.weak_from_this();
    alert->addAction(UI::AlertAction::make(kErrorAlertOK, UI::AlertActionStyle::Default,
                                           [weakPresenter, returnTo](UI::AlertAction&) {
                                               if (auto p = weakPresenter.lock()) {
                                                   // If the presenter is gone by the time OK is tapped,
                                                   // the alert just closes.
                                                   popToViewControllerOfClass(*p, returnTo, true);
                                               }
                                           }));
    presenter.present(alert, true);
}

void popToViewControllerOfClass(UI::ViewController& controller, const UI::ViewControllerClass& viewControllerClass,
                                bool animated)
{
    auto navigation = controller.navigationControllerPtr();
    if (!navigation) return;
    // The list runs from the root to the top, so the match closest to the root wins; with two
    // matches on the stack, the lower one is popped to.
    for (const auto& candidate : navigation->viewControllers()) {
        if (candidate && viewControllerClass.matches(*candidate)) {
            navigation->popToViewController(candidate, animated);
            return;
        }
    }
}

// Acts on the root view, so any field in the controller's hierarchy loses focus.
void dismissKeyboard(UI::ViewController& controller, const void* /*sender*/) { controller.view()->endEditing(true); }
