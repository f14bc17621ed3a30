#pragma once
// The 3D-audio list's routines that other screens use: registering a screen for the play queue's
// three notifications (the mini player registers this way too), playing the queue's next song,
// and reading a file's artwork from its common metadata (the boost screen uses it).
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Media/URLAsset.h"
#include "Platform/UI/Image.h"

#include <memory>

// A screen that follows the play queue: the handlers of its three notifications.
class MusicPlayerObserver {
public:
    virtual ~MusicPlayerObserver() = default;
    // "didReceiveCurrentSongToBePlayed": the object is the media item that starts playing.
    virtual void setCurrentSongToBePlayed(const Foundation::Notification& notification) = 0;
    // "progressOfCurrentPlayingSong": the object is the fraction played (a double).
    virtual void setProgressOfCurrentPlayingSong(const Foundation::Notification& notification) = 0;
    // "isMusicToBePlayed": the object is whether the queue plays (a bool).
    virtual void setMusicPlayerToPlay(const Foundation::Notification& notification) = 0;
};

// Registers `observer` (held weakly) with the default notification centre for the three
// notifications, from any sender. Registering the same observer again changes nothing.
void addMusicPlayerObservers(const std::shared_ptr<MusicPlayerObserver>& observer);
// Ends the three registrations of `observer` (its Back and its destructor call this).
void removeMusicPlayerObservers(const MusicPlayerObserver& observer);

// Plays the item after the current one of the shared queue. Past the end nothing changes (the
// progress timer keeps running with the song that plays); a song that cannot be played is dropped.
void playNextSong();

// The first artwork of the asset's common metadata whose data makes an image; none otherwise.
std::shared_ptr<UI::Image> artworkImageFromAsset(const Media::URLAsset& asset);
