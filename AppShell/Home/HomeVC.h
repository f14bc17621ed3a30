#pragma once
// The home screen: every road of the app starts here. (Its routes are being built; for now it is
// the screen the others return to.)
#include "Platform/UI/ViewController.h"

class HomeVC : public UI::ViewController {
public:
    void viewDidLoad() override;
};
