#pragma once
// A phone-sized key window with an empty root screen and a test driver: where the kits' sheets,
// forms and alerts are presented in the services tests.
#include "Platform/UI/TestDriver.h"
#include "Platform/UI/ViewController.h"
#include "Platform/UI/Window.h"

#include <memory>

struct Stage {
    std::shared_ptr<UI::Window> window = std::make_shared<UI::Window>(UI::Rect(0, 0, 390, 844));
    UI::TestDriver driver{window};
    std::shared_ptr<UI::ViewController> root = std::make_shared<UI::ViewController>();
    Stage()
    {
        UI::setRootViewController(*window, root);
        window->makeKeyAndVisible();
    }
};
