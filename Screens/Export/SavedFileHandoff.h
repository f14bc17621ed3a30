#pragma once
// Hands a newly saved file to the screen that opens on it (the saved-file player) before the push.
#include "Platform/Foundation/URL.h"
#include "Platform/UI/ViewController.h"

// Gives `url` to `screen`: the saved-file player PlayerVC takes it as its songUrl, any other
// SavedFileReceiver through receiveSavedFile. Other screens are left alone.
void handSavedFile(UI::ViewController& screen, const Foundation::URL& url);
