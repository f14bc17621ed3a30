#pragma once
// Helpers every screen controller uses: the toast, the error alert, returning to a screen on the
// navigation stack, and the keyboard dismissal that interface files wire as an action.
#include "Platform/UI/Toast.h"
#include "Platform/UI/ViewController.h"

#include <optional>
#include <string>

// The style of every toast: the toast view's defaults with an opaque black background, white
// centred message text, a corner radius of 5 points and a shadow.
const UI::ToastStyle& sharedToastStyle();

// On a later pass of the main queue (the controller is held until then): a toast with `message`
// (and `title`, when given) centred on the controller's root view for 1.5 seconds, in
// sharedToastStyle().
void showToast(UI::ViewController& controller, std::optional<std::string> title, std::string message);

// Presents, animated, the alert "Smothing went wrong" with `message` and one "OK" action. "OK"
// closes the alert and pops the presenter's navigation stack, animated, to the first controller
// from the root upward that is of `returnTo` (or a subclass); without a navigation controller or
// such a controller it only closes the alert.
void showErrorAlert(UI::ViewController& presenter, std::optional<std::string> message,
                    const UI::ViewControllerClass& returnTo);
template <class ReturnTo> void showErrorAlert(UI::ViewController& presenter, std::optional<std::string> message)
{
    showErrorAlert(presenter, std::move(message), UI::ViewControllerClass::of<ReturnTo>());
}

// Pops the controller's navigation stack to the first controller from the root upward that is of
// `viewControllerClass` (or a subclass). Nothing happens without a navigation controller or such
// a controller on the stack.
void popToViewControllerOfClass(UI::ViewController& controller, const UI::ViewControllerClass& viewControllerClass,
                                bool animated);
template <class T> void popToViewControllerOfClass(UI::ViewController& controller, bool animated)
{
    popToViewControllerOfClass(controller, UI::ViewControllerClass::of<T>(), animated);
}

// The action interface files wire on any controller: ends editing in its root view, forcing the
// first responder to resign (the keyboard goes down). The sender is not used.
void dismissKeyboard(UI::ViewController& controller, const void* sender = nullptr);
