// Plays a song through the shared play queue and the 3D speaker screen's shared player, then
// returns from main as the app does when it quits. The process-wide objects then end in the
// reverse order they were made; none may wait on one that has already gone. Run by the exit test
// with the song's path; exits 0 when it played and ended.
#include "AudioEngine/RSAudioPlayer.h"
#include "AudioEngine/RSQueuedAudioPlayerManager.h"
#include "Platform/Foundation/MainLoop.h"
#include "Platform/Foundation/URL.h"
#include "Platform/Media/MediaItem.h"
#include "Platform/Media/PersistentID.h"

#include <QGuiApplication>

#include <cstdio>
#include <cstdlib>
#include <memory>

int main(int argc, char** argv)
{
    if (argc < 2) return 2;
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::setenv("THRUMBELT_AUDIO_OUTPUT", "null", 1);
    QGuiApplication app(argc, argv);
    auto& loop = Foundation::MainLoop::instance();
    loop.useDriver(Foundation::MainLoop::Driver::Virtual);
    const auto url = Foundation::URL::fileURL(argv[1]);

    Media::MediaItem::Properties properties{
        {Media::MediaItemProperty::title, std::string("Probe")},
        {Media::MediaItemProperty::playbackDuration, 5.0},
        {Media::MediaItemProperty::persistentID, Media::persistentIDForRelativePath("Probe")},
        {Media::MediaItemProperty::assetURL, url},
    };
    auto queue = RSQueuedAudioPlayerManager::shared();
    queue->audioPlayerQueue = {std::make_shared<const Media::MediaItem>(std::move(properties))};
    queue->playSongAtIndex(0);
    const auto& player = RSAudioPlayer::shared();
    player->loadAudio(url);
    player->playAudio();
    loop.advance(1.0);
    const bool played = queue->isCurrentlyPlaying && player->currentPlaybackTime() > 0.5f;
    std::printf("%s\n", played ? "played" : "did not play");
    return played ? 0 : 3;
}
