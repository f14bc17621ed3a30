#pragma once
// What the two boost screens (the library boost screen and the picked-song boost screen) have in
// common: their own engine (player node -> one neutral equaliser band -> main mixer), playing a
// whole file, the 1 s progress timer that moves the position slider and its two time labels,
// seeking by scheduling a segment, leaving, saving through the boosted export, and the
// interstitial shown after a save.
//
// The elapsed time is the seek point (seekOffset) plus the player's own time, unless the screen
// places that time within what it has queued (shownPlaybackTime). A level sets the
// player's volume only (audioBoostPercentage is what a save uses). The timer and the engine end
// with the screen's Back action or with the screen.
#include "Platform/Audio/AudioFile.h"
#include "Platform/Audio/Engine.h"
#include "Platform/Audio/EqualizerUnit.h"
#include "Platform/Audio/PlayerNode.h"
#include "Platform/Foundation/Timer.h"
#include "Platform/Foundation/URL.h"
#include "Platform/Services/FullScreenAds.h"
#include "Platform/UI/Button.h"
#include "Platform/UI/Label.h"
#include "Platform/UI/Slider.h"
#include "Platform/UI/ViewController.h"
#include "Screens/Export/BoostedExport.h"

#include <memory>
#include <optional>

// A stretch of the song handed to the player: where it starts in the file and how long it lasts,
// in seconds.
struct ScheduledSegment {
    double start = 0;
    double length = 0;
};

class BoostPlaybackScreen : public UI::ViewController,
                            public BoostExportHost,
                            public Services::FullScreenContentDelegate {
public:
    ~BoostPlaybackScreen() override;

    // ---- Outlets both scenes make ----
    std::shared_ptr<UI::Slider> musicSlider;
    std::shared_ptr<UI::Label> minLbl;
    std::shared_ptr<UI::Label> maxLbl;

    // ---- State ----
    // The loaded interstitial, shown after each successful save.
    std::shared_ptr<Services::InterstitialAd> interstitial;
    std::shared_ptr<Foundation::Timer> timer;
    float audioBoostPercentage = 1.0f;
    std::shared_ptr<Audio::Engine> engine = std::make_shared<Audio::Engine>();
    std::shared_ptr<Audio::PlayerNode> playerNode = std::make_shared<Audio::PlayerNode>();
    std::shared_ptr<Audio::EqualizerUnit> audioUnit = std::make_shared<Audio::EqualizerUnit>(1);
    // Where the current schedule starts in the file (seconds): the seek point, 0 after a whole
    // file was scheduled.
    double seekOffset = 0;

    // ---- Playback ----
    // Wires the graph, sets the playback session up and starts the engine (a failure: one line).
    void setupAudioEngine();
    // Schedules the whole file and plays it; the play button shows playing and the slider takes
    // the file's duration. A file that cannot be opened: one console line, nothing changes.
    // Returns what was scheduled (none when nothing was).
    std::optional<ScheduledSegment> loadAndPlayAudio(const std::optional<Foundation::URL>& url);
    // Plays, (re)starts the 1 s progress timer (which holds the song's file, opened once) and
    // starts the engine when it stopped.
    void startProgressTimer();
    // One progress tick (what the 1 s timer runs); `file`, when there is one, gives the duration.
    void refreshProgress(const std::shared_ptr<Audio::AudioFile>& file);
    // Plays on from `seconds` into the file when that is inside it (else one console line); the
    // player keeps playing or paused as the play button shows. Returns the segment now scheduled
    // (none when nothing changed).
    std::optional<ScheduledSegment> seekPlayerNode(double seconds);
    // When the player has played everything it was given (the song ran to its end), gives it the
    // whole song again from its start as a seek to 0 does (stopped first, so its time counts from
    // 0) and returns that; none when something is still to play or the file cannot be opened.
    // Leaves playing to the caller.
    std::optional<ScheduledSegment> rescheduleIfPlayedToEnd();

    // ---- Export ----
    void saveBtnClick();
    void saveBoostedAudio();
    void pauseForExport() override;
    void presentHeldInterstitialForExport() override;

    // ---- Advertising ----
    void loadInterstitial();
    void adDidDismissFullScreenContent(Services::FullScreenAd& ad) override;
    void adDidFailToPresentFullScreenContent(Services::FullScreenAd& ad, const Foundation::Error& error) override;

protected:
    BoostPlaybackScreen() = default;

    // The screen's play/pause button: selected while the song plays.
    virtual UI::Button& playPauseButton() const = 0;
    // The place in the song shown for `played` seconds of the player's own time (which restarts
    // at 0 whenever the player is stopped): the seek point plus that time.
    virtual double shownPlaybackTime(double played) const { return seekOffset + played; }
    // The slider's maximum and maxLbl from the file's duration; a file without one: one line.
    void showPlaybackDuration(const Audio::AudioFile& file);
    // Pops the screen from its navigation stack, then ends the timer and the engine.
    void leaveScreen();

private:
    // Stops the player and schedules `file` from `frame` to its end.
    ScheduledSegment scheduleFrom(const std::shared_ptr<Audio::AudioFile>& file, Audio::FramePosition frame);
    void stopPlaybackAndTimer();
    std::shared_ptr<BoostPlaybackScreen> self();
};
