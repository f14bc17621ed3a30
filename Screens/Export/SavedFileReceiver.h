#pragma once
// The screen the export opens on a new file (the saved-file player): it takes the file's URL
// before it is pushed. The saved-file player implements it (its songUrl).
#include "Platform/Foundation/URL.h"

class SavedFileReceiver {
public:
    virtual ~SavedFileReceiver() = default;
    virtual void receiveSavedFile(const Foundation::URL& url) = 0;
};
