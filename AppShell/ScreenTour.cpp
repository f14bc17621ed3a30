/*
 * Runs the tour on a repeating 0.2 s timer: each tick finds the window's top screen, shoots it
 * once it has stayed on top with no navigation transition for three more ticks, then answers it as
 * a person would. All state lives in the shared Tour, which holds the window weakly so the timer
 * stops itself once the window is gone.
 */
#include "AppShell/ScreenTour.h"

#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/Timer.h"
#include "Platform/UI/Application.h"
#include "Platform/UI/Image.h"
#include "Platform/UI/NavigationController.h"
#include "Platform/UI/TestDriver.h"
#include "Platform/UI/Window.h"

#include <cstdio>
#include <cstdlib>
#include <cxxabi.h>
#include <filesystem>
#include <typeinfo>

std::string screenClassName(const UI::ViewController& controller)
{
    int status = 0;
    // If demangling fails, the raw type name is kept; the demangled buffer is freed with free.
    std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(typeid(controller).name(), nullptr, nullptr, &status),
                                                std::free);
    std::string full = status == 0 && name ? std::string(name.get()) : std::string(typeid(controller).name());
    // "Shell::HomeVC" gives "HomeVC"; a name without "::" is returned whole.
    const auto colon = full.rfind("::");
    return colon == std::string::npos ? full : full.substr(colon + 2);
}

namespace {

struct Tour {
    std::weak_ptr<UI::Window> window;
    std::string directory;
    std::string until;
    // Both pointers are compared only for identity and are never dereferenced.
    const UI::ViewController* lastShot = nullptr;
    const UI::ViewController* candidate = nullptr;
    int stableTicks = 0;
    int shots = 0;
};

std::shared_ptr<UI::ViewController> visibleScreen(UI::Window& window, bool* moving)
{
    *moving = false;
    // A presented screen wins over the root; nested navigation stacks are walked to their top, and
    // moving is set if any of them is mid-transition.
    auto screen = UI::topPresentedViewController(window);
    if (!screen) screen = UI::rootViewController(window);
    // A navigation stack shows its top screen.
    while (auto nav = std::dynamic_pointer_cast<UI::NavigationController>(screen)) {
        *moving = *moving || nav->isTransitioning();
        screen = nav->topViewController();
    }
    return screen;
}

// Gives the screen the answer of a person going through the first run (nothing when it asks none).
void answer(UI::Window& window, const std::string& name)
{
    UI::TestDriver driver(window.shared_from_this());
    if (driver.find("consent.consent")) {
        driver.tap("consent.consent");
        return;
    }
    if (name == "AlertController") {
        // A system prompt: its last button is the accepting one.
        UI::View* last = nullptr;
        for (const char* title : {"alert.action.Allow", "alert.action.OK"}) {
            // The first identifier found is tapped, Allow before OK.
            if ((last = driver.find(title))) break;
        }
        if (last) driver.tap(*last);
        return;
    }
    for (const char* close : {"interstitial.close", "appOpen.close", "ad.close"}) {
        if (driver.find(close)) {
            driver.tap(close);
            return;
        }
    }
}

void tick(const std::shared_ptr<Tour>& tour, Foundation::Timer& timer)
{
    auto window = tour->window.lock();
    if (!window) {
        timer.invalidate();
        return;
    }
    bool moving = false;
    auto screen = visibleScreen(*window, &moving);
    // An absent, moving or already shot screen restarts the count.
    if (!screen || moving || screen.get() == tour->lastShot) {
        tour->stableTicks = 0;
        return;
    }
    if (screen.get() != tour->candidate) {
        tour->candidate = screen.get();
        tour->stableTicks = 0;
        return;
    }
    // The shot comes on the third tick after the candidate is first seen, about 0.6 s of
    // stillness.
    if (++tour->stableTicks < 3) return;
    tour->lastShot = screen.get();
    const std::string name = screenClassName(*screen);
    const int index = ++tour->shots;
    // Shot 7 of HomeVC is written as "07-HomeVC.png"; from 10 on there is no padding.
    const std::string prefix = (index < 10 ? "0" : "") + std::to_string(index) + "-";
    const std::string path = tour->directory + "/" + prefix + name + ".png";
    auto shot = window->grabNativeWindow();
    // When the native grab fails, the window renders itself; a failed grab or write is only logged
    // and the tour goes on.
    if (!shot) shot = window->renderImage();
    if (!shot || !shot->writePNG(path)) Foundation::log("Could not write the screenshot " + path);
    // The until screen is shot but not answered.
    if (!tour->until.empty() && name == tour->until) {
        timer.invalidate();
        UI::Application::shared().terminate();
        return;
    }
    answer(*window, name);
}

} // namespace

void startScreenTour(const std::shared_ptr<UI::Window>& window, const std::string& directory, const std::string& until)
{
    std::error_code ignored;
    std::filesystem::create_directories(directory, ignored);
    auto tour = std::make_shared<Tour>();
    tour->window = window;
    tour->directory = directory;
    tour->until = until;
    // The closure's copy keeps the Tour alive for as long as the timer repeats.
    Foundation::Timer::scheduled(0.2, true, [tour](Foundation::Timer& timer) { tick(tour, timer); });
}
