/*
 * Tests for BoomMusicValues. Building it fills the standard user defaults with first-run settings,
 * and it also exposes its key names and an equaliser preset table. firstRunKeys lists the six keys
 * construction must write, and otherKeys the six it must leave absent; expectFirstRunValues checks
 * both lists. Later tests store values first and check that construction keeps them, then read the
 * key-name fields and the presets directly. The first test asserts that none of the first-run keys
 * is present before shared() is called.
 */
#include "AudioEngine/BoomMusicValues.h"

#include "Platform/Foundation/UserDefaults.h"

#include <gtest/gtest.h>

using Foundation::PropertyDictionary;
using Foundation::PropertyValue;
using Foundation::UserDefaults;

namespace {

const char* const firstRunKeys[] = {"boomEffectValue", "bassValue", "surroundSoundIntensity",
                                    "userCustomEQ", "userSelectedEQ", "userSelectedReverb"};
const char* const otherKeys[] = {"boomEffect", "byPass3DSurroundSoundEffect", "byPassFullBass",
                                 "byPassSurroundSoundIntensity", "byPassEQ", "byPassReverbEffect"};

// Compares each key against a value built as an integer 0, a floating 0.0, an empty dictionary or
// a string.
void expectFirstRunValues(const UserDefaults& defaults)
{
    EXPECT_EQ(defaults.object("boomEffectValue"), PropertyValue(0));
    EXPECT_EQ(defaults.object("bassValue"), PropertyValue(0));
    EXPECT_EQ(defaults.object("surroundSoundIntensity"), PropertyValue(0.0));
    EXPECT_EQ(defaults.object("userCustomEQ"), PropertyValue(PropertyDictionary{}));
    EXPECT_EQ(defaults.object("userSelectedEQ"), PropertyValue("Acoustic"));
    EXPECT_EQ(defaults.object("userSelectedReverb"), PropertyValue("None"));
    // boomEffect and the bypass keys get no first-run value, so all six must stay absent.
    for (const char* key : otherKeys) {
        EXPECT_FALSE(defaults.contains(key)) << key;
    }
}

} // namespace

TEST(BoomMusicValues, FirstAccessToSharedWritesTheFreshInstallValues)
{
    auto& defaults = UserDefaults::standard();
    // ASSERT rather than EXPECT: if any key were already present, the first-run path would not be
    // exercised.
    for (const char* key : firstRunKeys) ASSERT_FALSE(defaults.contains(key)) << key;
    auto& values = BoomMusicValues::shared();
    // Both calls must return the same object.
    EXPECT_EQ(&values, &BoomMusicValues::shared());
    expectFirstRunValues(defaults);
}

TEST(BoomMusicValues, ConstructionOnAnEmptyStoreWritesTheFreshInstallValues)
{
    BoomMusicValues values;
    expectFirstRunValues(UserDefaults::standard());
}

TEST(BoomMusicValues, StoredSettingsAreNeverChanged)
{
    auto& defaults = UserDefaults::standard();
    const std::pair<const char*, PropertyValue> stored[] = {
        {"boomEffectValue", PropertyValue(3)},
        {"bassValue", PropertyValue(4.5)},
        {"surroundSoundIntensity", PropertyValue(2.5)},
        {"userSelectedEQ", PropertyValue("Rock")},
        {"userSelectedReverb", PropertyValue("Cathedral")},
    };
    // Every first-run key except userCustomEQ gets a non-default value, some of them floating
    // where the first-run value is an integer.
    for (const auto& [key, value] : stored) defaults.set(key, value);
    PropertyDictionary customEQ;
    customEQ.emplace("band1", PropertyValue(1.5));
    defaults.set("userCustomEQ", customEQ);
    // Two constructions in a row, so neither the first nor a repeat may overwrite the stored
    // values.
    BoomMusicValues first;
    BoomMusicValues second;
    for (const auto& [key, value] : stored) {
        EXPECT_EQ(defaults.object(key), value) << key;
    }
    EXPECT_EQ(defaults.dictionaryForKey("userCustomEQ"), customEQ);
    // bassIdentifier names the bassValue key, so floatForKey reads back the stored 4.5.
    EXPECT_FLOAT_EQ(defaults.floatForKey(second.bassIdentifier), 4.5f);
}

TEST(BoomMusicValues, FractionalValuesBelowOneAreKept)
{
    auto& defaults = UserDefaults::standard();
    // Values between 0 and 1 must be kept exactly, not replaced by the first-run 0.
    defaults.set("boomEffectValue", 0.5);
    defaults.set("bassValue", 0.25);
    BoomMusicValues values;
    EXPECT_EQ(defaults.object("boomEffectValue"), PropertyValue(0.5));
    EXPECT_EQ(defaults.object("bassValue"), PropertyValue(0.25));
}

TEST(BoomMusicValues, KeyNames)
{
    BoomMusicValues values;
    // Pairs each key-name field with the string it must equal. Several fields differ from their
    // key, for example bassIdentifier names bassValue.
    const std::pair<const std::string&, const char*> keys[] = {
        {values.boomEffectValue, "boomEffectValue"},
        {values.bassIdentifier, "bassValue"},
        {values.surroundSound, "surroundSoundIntensity"},
        {values.EQidentifiers, "userCustomEQ"},
        {values.selectedEQ, "userSelectedEQ"},
        {values.selectedReverb, "userSelectedReverb"},
        {values.boomEffect, "boomEffect"},
        {values.byPass3DSurroundSoundEffect, "byPass3DSurroundSoundEffect"},
        {values.byPassFullBassEffect, "byPassFullBass"},
        {values.byPassSurroundSoundIntensityEffect, "byPassSurroundSoundIntensity"},
        {values.byPassEQEffect, "byPassEQ"},
        {values.byPassReverbEffect, "byPassReverbEffect"},
    };
    for (const auto& [field, name] : keys) EXPECT_EQ(field, name);
}

TEST(BoomMusicValues, SeventeenEqualiserPresets)
{
    BoomMusicValues values;
    std::vector<std::string> names;
    // The expected list is in sorted order, with 60 ahead of the letters, so this also checks that
    // eqValues iterates by name.
    for (const auto& [name, gains] : values.eqValues) names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"60", "Acoustic", "BassBoost", "Classical", "Dubstep", "Electronic",
                                               "Flat", "HipHop", "House", "Jazz", "Loud", "Music", "Party", "Pop",
                                               "Reggie", "Rock", "Vibrant"}));
    using Gains = BoomMusicValues::EQGains;
    // Each preset holds eight gains, and Flat must equal a default-built EQGains.
    EXPECT_EQ(values.eqValues.at("60"), (Gains{3, 3, 4, -4.1f, 2, -3.5f, 1, 0}));
    EXPECT_EQ(values.eqValues.at("Reggie"), (Gains{2.2f, 2.21f, 1.4f, -2.2f, -0.5f, 2.2f, 3.5f, 1.4f}));
    EXPECT_EQ(values.eqValues.at("Acoustic"), (Gains{5, 3, 2, 1, 2, 1.75f, 3.25f, 4}));
    EXPECT_EQ(values.eqValues.at("Vibrant"), (Gains{4.02f, 0, 4.35f, 1.56f, 0.34f, 4.25f, 3.77f, 8.05f}));
    EXPECT_EQ(values.eqValues.at("Flat"), Gains{});
    // The first-run equaliser is one of the presets.
    EXPECT_TRUE(values.eqValues.contains(*UserDefaults::standard().stringForKey(values.selectedEQ)));
}
