/*
 * Fills the shared now-playing views from a song, or clears them when there is none, so every host
 * shows a song the same way.
 */
#include "Screens/Common/NowPlayingViews.h"

#include "Screens/Common/SongArtwork.h"

void showNowPlaying(const NowPlayingViews& views, const Media::MediaItemPtr& song, UI::Size artworkPoints,
                    const std::shared_ptr<UI::Image>& placeholder)
{
    if (song) {
        views.title.setText(song->title().value_or(""));
        views.artist.setText(song->artist().value_or(""));
        views.icon.setContentMode(UI::ContentMode::ScaleAspectFill);
        auto artwork = songArtwork(*song, artworkPoints);
        // The placeholder is used only when songArtwork returns null. A null placeholder leaves
        // the icon without an image.
        views.icon.setImage(artwork ? artwork : placeholder);
        views.playPause.setSelected(true);
        views.playPause.setTitle("Pause");
    } else {
        views.title.setText("");
        views.artist.setText("");
        views.icon.setImage(nullptr);
        views.playPause.setSelected(false);
        views.playPause.setTitle("Play");
    }
}
