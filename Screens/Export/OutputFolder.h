#pragma once
// Where boosted songs are saved: the folder appFolderName inside the app's documents folder.
// Start-up creates it, the export writes into it, the creations list reads it.
#include "Platform/Foundation/URL.h"

#include <string>

// The output folder's name (the app's display name).
extern const std::string appFolderName;

// The app's documents folder as a file URL, worked out once on first use.
const Foundation::URL& documentsDirectory();
