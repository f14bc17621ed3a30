#pragma once
// The effect settings: the names of their keys in the defaults store, the values written there on
// the first run, and the named equaliser presets (eight band gains each, in dB).
#include <array>
#include <map>
#include <string>

class BoomMusicValues {
public:
    using EQGains = std::array<float, 8>;

    // The process-wide holder, created on first use (its construction makes the first-run writes)
    // and never released.
    static BoomMusicValues& shared();

    // Makes the first-run writes into the standard defaults store: each key gets its first-run
    // value only when it holds nothing yet, so stored settings are never changed.
    BoomMusicValues();

    const std::string boomEffectValue = "boomEffectValue";
    const std::string bassIdentifier = "bassValue";
    const std::string surroundSound = "surroundSoundIntensity";
    const std::string EQidentifiers = "userCustomEQ";
    const std::string selectedEQ = "userSelectedEQ";
    const std::string selectedReverb = "userSelectedReverb";
    const std::string boomEffect = "boomEffect";
    const std::string byPass3DSurroundSoundEffect = "byPass3DSurroundSoundEffect";
    const std::string byPassFullBassEffect = "byPassFullBass";
    const std::string byPassSurroundSoundIntensityEffect = "byPassSurroundSoundIntensity";
    const std::string byPassEQEffect = "byPassEQ";
    const std::string byPassReverbEffect = "byPassReverbEffect";

    const std::map<std::string, EQGains> eqValues;
};
