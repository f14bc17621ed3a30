#include "Platform/UI/SystemPrompt.h"

#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/PlatformLog.h"
#include "Platform/UI/AlertController.h"
#include "Platform/UI/Presentation.h"
#include "Platform/UI/SystemDialogQueue.h"
#include "Platform/UI/ViewController.h"
#include "Platform/UI/Window.h"

#include <memory>

namespace UI {
namespace {

SystemPrompt::Script& script()
{
    static SystemPrompt::Script instance;
    return instance;
}

int gShowing = 0;

// One prompt on screen: answered once, whichever way it ends.
struct Showing {
    std::function<void(int)> answer;
    SystemDialogQueue::Finish finishTurn;
    bool answered = false;
    bool scriptAsked = false;
    bool announced = false; // "show" logged and the application told (once)
};

void finish(const std::shared_ptr<Showing>& prompt, int button)
{
    if (prompt->answered) return;
    prompt->answered = true;
    Foundation::DispatchQueue::main().async([prompt, button] {
        if (gShowing > 0) --gShowing;
        Foundation::NotificationCenter::defaultCenter().post(kSystemPromptDidFinish);
        if (prompt->finishTurn) prompt->finishTurn();
        if (prompt->answer) prompt->answer(button);
    });
}

namespace shown {
// The prompt's alert (it keeps the class name of the alert it is, for whatever names the screen on
// top). Should it leave the screen without a button pressed (whatever it was shown on went away),
// the prompt counts as refused, so no one waits for an answer for ever.
class AlertController : public UI::AlertController {
public:
    AlertController(const SystemPromptRequest& request, std::shared_ptr<Showing> prompt)
        : UI::AlertController(request.title, request.message, AlertControllerStyle::Alert), prompt_(std::move(prompt))
    {
    }
    void viewDidDisappear(bool animated) override
    {
        UI::AlertController::viewDidDisappear(animated);
        // A pressed button answers once the alert has closed: look again on a later pass.
        Foundation::DispatchQueue::main().async([prompt = prompt_] {
            if (prompt->answered) return;
            Foundation::platformLog("prompt", "closed without an answer; refused");
            finish(prompt, 0);
        });
    }

private:
    std::shared_ptr<Showing> prompt_;
};
} // namespace shown

// The controller a prompt goes on: the top-most one that is not on its way out.
std::shared_ptr<ViewController> hostFor(Window& window)
{
    auto top = topPresentedViewController(window);
    while (top && top->isBeingDismissed()) top = top->presentingViewController();
    return top ? top : rootViewController(window);
}

// Whether the controller is in the middle of a presentation or dismissal (its own, or that of the
// controller it presents): nothing can be presented on it until that ends.
bool inTransition(const ViewController& host)
{
    if (host.isBeingPresented() || host.isBeingDismissed()) return true;
    auto presented = host.presentedViewController();
    return presented && (presented->isBeingPresented() || presented->isBeingDismissed());
}

// The prompt really comes on screen (the application resigns active); told once.
void announce(const SystemPromptRequest& request, const std::shared_ptr<Showing>& prompt)
{
    if (prompt->announced) return;
    prompt->announced = true;
    Foundation::platformLog("prompt", "show \"" + request.title + "\"");
    ++gShowing;
    Foundation::NotificationCenter::defaultCenter().post(kSystemPromptWillShow);
}

// The prompt's turn: it comes on screen (the application resigns active) and is answered. A
// system prompt does not depend on the app's own screens: while the screen it goes on is being
// presented or dismissed it waits for that to end, and should presenting fail all the same it
// waits for the next transition's end and tries again. Only with no window at all is it refused.
void appear(const SystemPromptRequest& request, const std::shared_ptr<Showing>& prompt)
{
    if (prompt->answered) return;
    if (!prompt->scriptAsked && script()) {
        prompt->scriptAsked = true;
        announce(request, prompt);
        if (auto scripted = script()(request)) {
            Foundation::platformLog("prompt", "scripted answer " + std::to_string(*scripted));
            finish(prompt, *scripted);
            return;
        }
    }
    auto tryAgainLater = [request, prompt] {
        detail::afterNextPresentationTransition([request, prompt] { appear(request, prompt); });
    };
    Window* window = Window::keyWindow();
    auto host = window ? hostFor(*window) : nullptr;
    if (host && inTransition(*host)) {
        Foundation::platformLog("prompt", "\"" + request.title + "\" waits for " + host->className() +
                                              "'s transition to end");
        tryAgainLater();
        return;
    }
    announce(request, prompt);
    if (!host) {
        Foundation::platformLog("prompt", "nothing to show the prompt on; refused");
        finish(prompt, 0);
        return;
    }
    auto alert = std::make_shared<shown::AlertController>(request, prompt);
    for (std::size_t i = 0; i < request.buttons.size(); ++i) {
        const int index = static_cast<int>(i);
        alert->addAction(AlertAction::make(request.buttons[i], AlertActionStyle::Default,
                                           [prompt, index](AlertAction&) { finish(prompt, index); }));
    }
    host->present(alert, true);
    if (!alert->presentingViewController()) {
        Foundation::platformLog("prompt", "the prompt could not be shown; it waits for the next transition to end");
        tryAgainLater();
    }
}

} // namespace

void SystemPrompt::show(SystemPromptRequest request, std::function<void(int button)> answer)
{
    auto prompt = std::make_shared<Showing>();
    prompt->answer = std::move(answer);
    // Named before the request moves into the block (the arguments' order of evaluation is open).
    std::string name = "prompt \"" + request.title + "\"";
    SystemDialogQueue::enqueue(std::move(name),
                               [request = std::move(request), prompt](SystemDialogQueue::Finish finishTurn) {
                                   prompt->finishTurn = std::move(finishTurn);
                                   appear(request, prompt);
                               });
}

void SystemPrompt::setScript(Script s)
{
    script() = std::move(s);
}

bool SystemPrompt::isShowing()
{
    return gShowing > 0;
}

} // namespace UI
