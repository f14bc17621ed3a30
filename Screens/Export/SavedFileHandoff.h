#pragma once
// Hands a newly saved file to the screen that opens on it (the saved-file player) before the push.
#include "Platform/Foundation/URL.h"
#include "Platform/UI/ViewController.h"

// Gives `url` to `screen`: a SavedFileReceiver takes it through receiveSavedFile, the saved-file
// player PlayerVC as its songUrl. Other screens are left alone.
void handSavedFile(UI::ViewController& screen, const Foundation::URL& url);
