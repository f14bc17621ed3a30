#pragma once
// One song's player and its effect chain on the engine of a CustomAudioEngine:
//
//   player -> environment (3D, head-related; mono 44.1 kHz in) -> echo -> bass bank (13 low
//   shelves) -> reverb -> 21-band parametric equaliser -> the engine's main mixer
//
// Every unit keeps its neutral set-up values (echo bypassed, reverb dry, all gains 0 dB), so what
// is heard is the placement of the source around the listener; the play queue later writes the
// bass gains and the echo feedback from the saved settings.
//
// The node tracks the play position in the file's frames: `seekFrame` is where the scheduled
// segment starts, `updateUI` adds what the player has played since (converted from the player's
// rate to the file's) and stops the player at the end of the file. `seek` moves relative to the
// last computed position and always plays from the new position unless it lands at the end.
//
// Threads: the main thread only (the engine manager rebuilds the node on the main queue).
// Console lines go through Foundation::log.
#include "Platform/Audio/AudioFile.h"
#include "Platform/Audio/AudioFormat.h"
#include "Platform/Audio/DelayUnit.h"
#include "Platform/Audio/Engine.h"
#include "Platform/Audio/EnvironmentNode.h"
#include "Platform/Audio/EqualizerUnit.h"
#include "Platform/Audio/PlayerNode.h"
#include "Platform/Audio/ReverbUnit.h"
#include "Platform/Foundation/Timer.h"
#include "Platform/Foundation/URL.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class CustomAudioEngine;

class CustomAudioNode {
public:
    // The defaults key holding [x, y, z] (integers) of the source position a new node starts at.
    static constexpr const char* environmentParamsKey = "3DSurroundSoundEnvironmentParams";

    // Builds the chain on `engine`'s audio engine (without an engine the chain is built but not
    // attached), places the source from the defaults and records `url` without opening it.
    explicit CustomAudioNode(const std::shared_ptr<CustomAudioEngine>& engine,
                             std::optional<Foundation::URL> url = std::nullopt);
    CustomAudioNode(const CustomAudioNode&) = delete;
    CustomAudioNode& operator=(const CustomAudioNode&) = delete;

    // Creates the units with their set-up values, attaches and connects them (run once by the
    // constructor).
    void setupNodes();

    // Stops the player, opens `url`, takes its length and rate, rewinds the position to the start
    // of the file and schedules the whole file. Does not play. Throws
    // RSAudioEngineManagerException (invalidAssetFile) when the file cannot be opened; the node's
    // fields then keep their values.
    void loadFile(const Foundation::URL& url);
    // Refreshes audioLengthSamples, audioFormat, audioSampleRate and audioLengthSeconds from
    // audioFile (nothing without a file).
    void readAudioLength();

    // Moves by (time - currentTime) seconds from the last computed position, clamped to the file,
    // and plays from there; at the end of the file the player stays stopped. Nothing happens
    // without a file, for a file longer than 2^31 - 1 frames, or for a time that is not a number.
    void seek(float time);

    // Refreshes currentPosition and currentTime from what the player has played; at the end of
    // the file stops the player and sets currentTime to 0.
    void updateUI();

    // Places the source at (x, y, z) in the environment's units; the listener is at the origin.
    void setSoundSourcePosition(std::int64_t x, std::int64_t y, std::int64_t z);

    // ---- State (read and written by the engine manager, the play queue and the screens) ----
    std::shared_ptr<Audio::Engine> audioEngine;               // shared with the CustomAudioEngine
    std::shared_ptr<Audio::PlayerNode> audioPlayerNode;       // plays the file; the 3D source
    std::shared_ptr<Audio::EqualizerUnit> EQNode;             // not used
    std::shared_ptr<Audio::EnvironmentNode> environmentNode;  // 3D mixing stage
    std::shared_ptr<Audio::EqualizerUnit> highPassNode;       // 21 parametric bands, last unit
    std::shared_ptr<Audio::EqualizerUnit> lowPassNode;        // 13 low-shelf bands (the bass bank)
    std::shared_ptr<Audio::DelayUnit> audioEchoNode;
    std::shared_ptr<Audio::ReverbUnit> reverbNode;
    std::optional<Foundation::URL> audioFileURL;
    std::vector<int> frequenciesForLowPass{5, 10, 15, 20, 25, 30, 35, 40, 60, 75, 100, 150, 230};
    std::vector<int> frequencies{60, 100, 230, 500, 1100, 2400, 5400, 12000};
    std::shared_ptr<Foundation::Timer> updater;               // not used
    std::int64_t audioLengthSamples = 0;                      // frames of the file
    std::optional<Audio::AudioFormat> audioFormat;            // the file's processing format
    float audioSampleRate = 0;                                // Hz of the file
    float audioLengthSeconds = 0;
    std::int64_t currentPosition = 0;                         // frames, last computed
    std::int64_t seekFrame = 0;                               // frames, start of the scheduled segment
    float currentTime = 0;                                    // seconds; 0 once the end is reached
    std::optional<Audio::ReverbPreset> reverbEffect = Audio::ReverbPreset::SmallRoom; // not used
    std::shared_ptr<Audio::AudioFile> audioFile;
    struct Range {
        int min;
        int max;
    };
    Range bassRange{50, 200};                                 // not used

    // True once updateUI has stopped the player at the end of the file (or a seek landed there),
    // until the next loadFile or seek that schedules: the player then holds nothing to play, and
    // the player facade starts the file over when asked to play.
    bool stoppedAtEnd = false;

private:
    friend class RSAudioEngineManager;

    // seek, with the final play left to the caller when `play` is false (the route-change restart
    // restores a paused player at its old position without a moment of sound).
    void seek(float time, bool play);
    // Stops the player and detaches every unit from the engine (the restart retires a node).
    void detachUnits();
};
