/*
 * Holds the shared audio settings. The singleton copies the named eight-band EQ presets into
 * eqValues. On construction it writes a default into user defaults for each setting key that has
 * no usable value, and leaves stored values alone.
 */
#include "BoomMusicValues.h"

#include "Platform/Foundation/UserDefaults.h"

namespace {

std::map<std::string, BoomMusicValues::EQGains> presets()
{
    // Each preset gives eight gains and is keyed by name; the default selection "Acoustic" is one
    // of them.
    return {
        {"60", {3, 3, 4, -4.1f, 2, -3.5f, 1, 0}},
        {"Acoustic", {5, 3, 2, 1, 2, 1.75f, 3.25f, 4}},
        {"BassBoost", {6, 3, 3, 0, 0, 0, 0, 0}},
        {"Classical", {4.5f, 3.5f, 3, -3.5f, -3.7f, 0, 3.5f, 4}},
        {"Dubstep", {6.2f, 4.1f, 2.8f, 1.5f, -4.5f, 1, 3, 4}},
        {"Electronic", {4.5f, 2, 0, -1.9f, 3, 2.4f, 2.8f, 5.5f}},
        {"Flat", {0, 0, 0, 0, 0, 0, 0, 0}},
        {"HipHop", {4.9f, -1, 4, -1.1f, -2.5f, 3.5f, -1, 5}},
        {"House", {1, 3.2f, 5, -4.5f, 0, -3.3f, 4, 0}},
        {"Jazz", {4.9f, -1.5f, 5, -3.7f, -1.5f, 1.5f, 3.5f, 5}},
        {"Loud", {4.1f, 1.4f, 4.2f, -1, 1.5f, 2, 3, 2.7f}},
        {"Music", {5.1f, 1.4f, 2.3f, 0, 1.5f, 2, 2.02f, 3.01f}},
        {"Party", {5.3f, 3, 2, -3.25f, 1.5f, 2, 2.12f, 5}},
        {"Pop", {-0.5f, 0, 2.5f, 4.5f, 4, 1.5f, -0.5f, -1.5f}},
        {"Reggie", {2.2f, 2.21f, 1.4f, -2.2f, -0.5f, 2.2f, 3.5f, 1.4f}},
        {"Rock", {4.9f, 3.1f, 2.5f, -1, -1.22f, 3, 3.2f, 4.6f}},
        {"Vibrant", {4.02f, 0, 4.35f, 1.56f, 0.34f, 4.25f, 3.77f, 8.05f}},
    };
}

// True when the key holds no number, or a number equal to zero. (A fractional value such as 0.5
// reads as the integer 0 but is a stored setting all the same and must be kept.)
bool holdsNoNonZeroNumber(const Foundation::UserDefaults& defaults, const std::string& key)
{
    auto value = defaults.object(key);
    if (!value) {
        return true;
    }
    auto number = value->numberValue();
    // A value that is not a number, such as a string, counts as unset too and is overwritten.
    return !number || *number == 0.0;
}

} // namespace

BoomMusicValues& BoomMusicValues::shared()
{
    // Made on first call and never deleted, so it stays usable until the process ends.
    static BoomMusicValues* instance = new BoomMusicValues();
    return *instance;
}

BoomMusicValues::BoomMusicValues() : eqValues(presets())
{
    auto& defaults = Foundation::UserDefaults::standard();
    if (!defaults.dictionaryForKey(EQidentifiers)) {
        defaults.set(EQidentifiers, Foundation::PropertyDictionary{});
    }
    // Reading the integer alone would treat a stored 0.5 as unset; the second check finds 0.5 and
    // keeps it, while a missing key or a stored 0 gets 0 written.
    if (defaults.integerForKey(boomEffectValue) == 0 && holdsNoNonZeroNumber(defaults, boomEffectValue)) {
        defaults.set(boomEffectValue, 0);
    }
    if (defaults.floatForKey(bassIdentifier) == 0 && holdsNoNonZeroNumber(defaults, bassIdentifier)) {
        defaults.set(bassIdentifier, 0);
    }
    if (defaults.floatForKey(surroundSound) == 0 && holdsNoNonZeroNumber(defaults, surroundSound)) {
        defaults.set(surroundSound, 0.0);
    }
    if (!defaults.stringForKey(selectedEQ)) {
        defaults.set(selectedEQ, "Acoustic");
    }
    if (!defaults.stringForKey(selectedReverb)) {
        defaults.set(selectedReverb, "None");
    }
}
