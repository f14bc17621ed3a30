#pragma once
// Alerts and action sheets: a controller presented over the screen with a title, a message and a
// row or column of action buttons. Pressing an action closes the alert (animated) and then runs
// the action's handler.
//
//   Alert        a 270-point card in the middle of a dimmed screen; two short actions share a
//                row (the cancel action on the left), more go in a column (cancel last); the
//                preferred action -- or else the cancel action -- has a bold title.
//   ActionSheet  on a phone, a card at the bottom with the cancel action in a card of its own
//                below; on a tablet, a popover at the popover source (centred without one),
//                where a tap outside counts as the cancel action.
//
// The alert's view is the card: views added to it (an activity indicator in a "Please wait"
// alert) stay where they are put, above the texts.
#include "Platform/UI/AlertAction.h"
#include "Platform/UI/ViewController.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace UI {

class Button;

enum class AlertControllerStyle { Alert, ActionSheet };

class AlertController : public ViewController {
public:
    AlertController(std::optional<std::string> title, std::optional<std::string> message,
                    AlertControllerStyle preferredStyle);
    ~AlertController() override;
    static std::shared_ptr<AlertController> make(std::optional<std::string> title, std::optional<std::string> message,
                                                 AlertControllerStyle preferredStyle = AlertControllerStyle::Alert);

    const std::optional<std::string>& alertTitle() const { return title_; }
    void setAlertTitle(std::optional<std::string> title);
    const std::optional<std::string>& message() const { return message_; }
    void setMessage(std::optional<std::string> message);
    AlertControllerStyle preferredStyle() const { return style_; }

    // Actions in the order they were added (a second cancel action is refused with a console line).
    void addAction(const std::shared_ptr<AlertAction>& action);
    const std::vector<std::shared_ptr<AlertAction>>& actions() const { return actions_; }
    // Must be one of the actions; its title is bold.
    std::shared_ptr<AlertAction> preferredAction() const { return preferred_.lock(); }
    void setPreferredAction(const std::shared_ptr<AlertAction>& action);

    // Presses an action as a tap on its button does: the alert closes, then the handler runs.
    // Ignored for disabled actions and once the alert is closing.
    void performAction(const std::shared_ptr<AlertAction>& action);
    // The button of an action (after the view loaded); null when not shown.
    Button* buttonFor(const AlertAction& action) const;

    // The card's size for the current contents (what the presentation gives the view).
    Size preferredCardSize() const;

    static constexpr double kAlertWidth = 270;
    static constexpr double kPresentDuration = 0.25;
    static constexpr double kDismissDuration = 0.2;

    void loadView() override;
    void viewWillLayoutSubviews() override;

protected:
    std::shared_ptr<PresentationController> makePresentationController(
        const std::shared_ptr<ViewController>& presenting) override;

private:
    friend class AlertPresentationController;
    struct Pieces;
    void rebuild();
    void layoutCard();
    bool showsAsPopover() const;
    bool showsCancelButton() const;
    std::shared_ptr<AlertAction> cancelAction() const;
    void cancelFromOutside();

    std::optional<std::string> title_;
    std::optional<std::string> message_;
    AlertControllerStyle style_;
    std::vector<std::shared_ptr<AlertAction>> actions_;
    std::weak_ptr<AlertAction> preferred_;
    std::unique_ptr<Pieces> pieces_;
    bool closing_ = false;
};

} // namespace UI
