#include "Screens/Export/SavedFileHandoff.h"

#include "Screens/Export/SavedFileReceiver.h"

// The saved-file player lives in its own folder of the screens; built without it, only
// SavedFileReceiver screens take the file.
#if __has_include("Screens/Player/PlayerVC.h")
#include "Screens/Player/PlayerVC.h"
#define THRUMBELT_HAS_PLAYER_VC 1
#endif

void handSavedFile(UI::ViewController& screen, const Foundation::URL& url)
{
    if (auto* receiver = dynamic_cast<SavedFileReceiver*>(&screen)) {
        receiver->receiveSavedFile(url);
        return;
    }
#ifdef THRUMBELT_HAS_PLAYER_VC
    if (auto* player = dynamic_cast<PlayerVC*>(&screen)) player->songUrl = url;
#endif
}
