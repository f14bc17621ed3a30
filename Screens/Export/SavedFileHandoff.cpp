/*
 * Passes a saved file's URL to the screen about to be pushed. PlayerVC is checked first and takes
 * it as songUrl; other SavedFileReceivers get receiveSavedFile.
 */
#include "Screens/Export/SavedFileHandoff.h"

#include "Screens/Export/SavedFileReceiver.h"
#include "Screens/Player/PlayerVC.h"

void handSavedFile(UI::ViewController& screen, const Foundation::URL& url)
{
    if (auto* player = dynamic_cast<PlayerVC*>(&screen)) {
        player->songUrl = url;
        return;
    }
    if (auto* receiver = dynamic_cast<SavedFileReceiver*>(&screen)) receiver->receiveSavedFile(url);
}
