#pragma once
// The now-playing views that the music list's bar and the mini player show alike.
#include "Platform/Media/MediaItem.h"
#include "Platform/UI/Button.h"
#include "Platform/UI/Geometry.h"
#include "Platform/UI/Image.h"
#include "Platform/UI/ImageView.h"
#include "Platform/UI/Label.h"

#include <memory>

// The now-playing views the music list's bar and the mini player share.
struct NowPlayingViews {
    UI::Label& title;
    UI::Label& artist;
    UI::ImageView& icon;
    UI::Button& playPause;
};

// Shows `song` in `views`: its title and artist, its artwork (for `artworkPoints`, aspect-filled;
// `placeholder`, which may be null, when it has none) and the play/pause button selected with the title "Pause".
// Without a song: empty labels and icon, the button unselected with the title "Play".
void showNowPlaying(const NowPlayingViews& views, const Media::MediaItemPtr& song, UI::Size artworkPoints,
                    const std::shared_ptr<UI::Image>& placeholder);
