#pragma once
// First-run pages that introduce the app. (Being built; for now an empty dark screen.)
#include "Platform/UI/ViewController.h"

class OnboardViewController : public UI::ViewController {
public:
    void viewDidLoad() override;
};
