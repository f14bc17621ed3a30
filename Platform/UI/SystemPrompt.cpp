#include "Platform/UI/SystemPrompt.h"

#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/PlatformLog.h"
#include "Platform/UI/AlertController.h"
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

void finish(const std::shared_ptr<std::function<void(int)>>& answer, int button)
{
    Foundation::DispatchQueue::main().async([answer, button] {
        if (gShowing > 0) --gShowing;
        Foundation::NotificationCenter::defaultCenter().post(kSystemPromptDidFinish);
        if (*answer) (*answer)(button);
    });
}

} // namespace

void SystemPrompt::show(SystemPromptRequest request, std::function<void(int button)> answer)
{
    auto shared = std::make_shared<std::function<void(int)>>(std::move(answer));
    Foundation::platformLog("prompt", "show \"" + request.title + "\"");
    ++gShowing;
    Foundation::NotificationCenter::defaultCenter().post(kSystemPromptWillShow);
    if (script()) {
        if (auto scripted = script()(request)) {
            Foundation::platformLog("prompt", "scripted answer " + std::to_string(*scripted));
            finish(shared, *scripted);
            return;
        }
    }
    Window* window = Window::keyWindow();
    auto top = window ? topPresentedViewController(*window) : nullptr;
    if (!top) top = window ? rootViewController(*window) : nullptr;
    if (!top || top->presentedViewController()) {
        Foundation::platformLog("prompt", "nothing to show the prompt on; refused");
        finish(shared, 0);
        return;
    }
    auto alert = AlertController::make(request.title, request.message, AlertControllerStyle::Alert);
    for (std::size_t i = 0; i < request.buttons.size(); ++i) {
        const int index = static_cast<int>(i);
        alert->addAction(AlertAction::make(request.buttons[i], AlertActionStyle::Default,
                                           [shared, index](AlertAction&) { finish(shared, index); }));
    }
    top->present(alert, true);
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
