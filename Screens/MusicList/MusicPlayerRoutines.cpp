#include "Screens/MusicList/MusicPlayerRoutines.h"

#include "AudioEngine/PlayerNotifications.h"
#include "AudioEngine/RSQueuedAudioPlayerManager.h"

#include <exception>

namespace {

// The key the registrations are kept under: the observer's own address.
const void* ownerKey(const MusicPlayerObserver& observer) { return &observer; }

} // namespace

void addMusicPlayerObservers(const std::shared_ptr<MusicPlayerObserver>& observer)
{
    if (!observer) return;
    auto& center = Foundation::NotificationCenter::defaultCenter();
    const void* owner = ownerKey(*observer);
    // Once per observer: a second call would make every notification reach it twice.
    center.removeObserver(owner);
    std::weak_ptr<MusicPlayerObserver> weak = observer;
    using Handler = void (MusicPlayerObserver::*)(const Foundation::Notification&);
    const std::pair<const std::string*, Handler> routes[] = {
        {&PlayerNotification::didReceiveCurrentSongToBePlayed, &MusicPlayerObserver::setCurrentSongToBePlayed},
        {&PlayerNotification::progressOfCurrentPlayingSong, &MusicPlayerObserver::setProgressOfCurrentPlayingSong},
        {&PlayerNotification::isMusicToBePlayed, &MusicPlayerObserver::setMusicPlayerToPlay},
    };
    for (const auto& [name, handler] : routes) {
        center.addObserverFor(owner, *name, nullptr, [weak, handler](const Foundation::Notification& n) {
            if (auto o = weak.lock()) ((*o).*handler)(n);
        });
    }
}

void removeMusicPlayerObservers(const MusicPlayerObserver& observer)
{
    Foundation::NotificationCenter::defaultCenter().removeObserver(ownerKey(observer));
}

void playNextSong()
{
    auto queue = RSQueuedAudioPlayerManager::shared();
    const auto next = queue->currentPlayingSongNoFromQueue + 1;
    // Without a next song the current one plays on, and so does its progress timer.
    if (next < 0 || next >= static_cast<std::int64_t>(queue->audioPlayerQueue.size())) return;
    if (queue->seekTimer) queue->seekTimer->invalidate();
    try {
        queue->playSongAtIndex(next);
    } catch (const std::exception&) {
        // A song that cannot be played is skipped silently, as the queue's own advance does.
    }
}

std::shared_ptr<UI::Image> artworkImageFromAsset(const Media::URLAsset& asset)
{
    for (const auto& item : asset.commonMetadata()) {
        if (item.commonKey != Media::kMetadataCommonKeyArtwork || !item.dataValue) continue;
        const std::vector<unsigned char> bytes(item.dataValue->begin(), item.dataValue->end());
        if (auto image = UI::Image::fromData(bytes)) return image;
    }
    return nullptr;
}
