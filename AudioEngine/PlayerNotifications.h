#pragma once
// The play queue's notifications on the default notification centre. The payload travels as the
// notification's object; there is no user information.
#include <string>

namespace PlayerNotification {

// Object: the Media::MediaItemPtr that starts playing.
inline const std::string didReceiveCurrentSongToBePlayed = "didReceiveCurrentSongToBePlayed";
// Object: a double, the fraction of the current item played (current time / its duration).
inline const std::string progressOfCurrentPlayingSong = "progressOfCurrentPlayingSong";
// Object: a bool, true when playback is resumed, false when it is paused.
inline const std::string isMusicToBePlayed = "isMusicToBePlayed";

} // namespace PlayerNotification
