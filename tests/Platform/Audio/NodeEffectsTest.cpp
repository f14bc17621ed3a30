/*
 * Tests the delay, equaliser and reverb nodes by playing generated audio through them on a
 * manually rendered engine and comparing what comes out with what went in. Each test builds its
 * own graph through playThrough, which chains a player, the given effects in order and the main
 * mixer, then renders in fixed blocks. noiseFile supplies deterministic stereo noise. Settings
 * that are meant to leave audio untouched are checked sample for sample; settings that change it
 * are checked by summed areas, RMS levels and decibel ratios.
 */
#include "EngineTestSupport.h"

#include "Platform/Audio/DelayUnit.h"
#include "Platform/Audio/EqualizerUnit.h"
#include "Platform/Audio/PlayerNode.h"
#include "Platform/Audio/ReverbUnit.h"

using namespace Audio;
using namespace EngineTests;

namespace {

// Thirteen frequencies, used for all 13 bands of the bass equaliser and for the first 13 bands of
// the 21-band one.
const std::vector<int> kBassBands = {5, 10, 15, 20, 25, 30, 35, 40, 60, 75, 100, 150, 230};
// Eight more frequencies for bands 13 to 20 of the 21-band equaliser, so 13 + 8 = 21 bands each
// get one.
const std::vector<int> kUpperBands = {60, 100, 230, 500, 1100, 2400, 5400, 12000};

// Plays `file` through `effects` (in order) into the main mixer and renders `frames` frames.
Channels playThrough(const std::shared_ptr<AudioFile>& file, const std::vector<std::shared_ptr<Node>>& effects,
                     int frames, int block = 441)
{
    auto engine = manualEngine();
    auto player = std::make_shared<PlayerNode>();
    engine->attach(player);
    // previous is the tail of the chain, so each effect is fed by the one before it; with no
    // effects the player goes straight to the mixer.
    std::shared_ptr<Node> previous = player;
    for (const auto& effect : effects) {
        engine->attach(effect);
        engine->connect(previous, effect);
        previous = effect;
    }
    engine->connect(previous, engine->mainMixerNode());
    engine->start();
    player->scheduleFile(file);
    player->play();
    // Frames come in block-sized pieces: 30000 frames at the default 441 is 68 full blocks and a
    // last one of 12 frames, so block edges land at odd places in the audio.
    return renderInBlocks(*engine, frames, block);
}

std::shared_ptr<AudioFile> noiseFile(const std::string& name, int frames)
{
    std::vector<float> l(static_cast<std::size_t>(frames)), r(static_cast<std::size_t>(frames));
    // A fixed seed gives the same noise on every call; left and right draw alternately from one
    // generator, so the two channels differ.
    std::uint32_t seed = 12345;
    for (int i = 0; i < frames; ++i) {
        l[static_cast<std::size_t>(i)] = nextNoise(seed);
        r[static_cast<std::size_t>(i)] = nextNoise(seed);
    }
    return makeFile(name, {l, r});
}

} // namespace

TEST(NodeEffects, NeutralChainPassesAudioThroughBitExact)
{
    // Echo bypassed, both equalisers with every band at 0 dB and a global gain of 0, reverb dry.
    auto echo = std::make_shared<DelayUnit>();
    // These echo settings are deliberately active values; with bypass on they must have no effect
    // on the output.
    echo->setDelayTime(1.44);
    echo->setFeedback(-8.32f);
    echo->setLowPassCutoff(5633.91f);
    echo->setWetDryMix(0);
    echo->setBypass(true);
    auto bass = std::make_shared<EqualizerUnit>(13);
    for (int i = 0; i < 13; ++i) {
        bass->band(i).setFrequency(static_cast<float>(kBassBands[static_cast<std::size_t>(i)]));
        bass->band(i).setGain(0);
        bass->band(i).setFilterType(EQFilterType::LowShelf);
    }
    auto reverb = std::make_shared<ReverbUnit>();
    reverb->setWetDryMix(0);
    reverb->loadFactoryPreset(ReverbPreset::SmallRoom);
    // Only frequencies are set on this equaliser; gains, filter types and global gain keep their
    // construction values.
    auto upper = std::make_shared<EqualizerUnit>(21);
    for (int i = 0; i < 21; ++i)
        upper->band(i).setFrequency(static_cast<float>(i < 13 ? kBassBands[static_cast<std::size_t>(i)]
                                                              : kUpperBands[static_cast<std::size_t>(i - 13)]));
    auto file = noiseFile("noise.wav", 30000);
    const auto out = playThrough(file, {echo, bass, reverb, upper}, 30000);
    // The file is read back into its own buffer so the comparison is against the exact decoded
    // samples.
    Audio::PCMBuffer source(file->processingFormat(), 30000);
    file->read(source);
    // ASSERT stops at the first mismatch and reports its channel and frame.
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 30000; ++i)
            ASSERT_EQ(out[static_cast<std::size_t>(c)][static_cast<std::size_t>(i)], source.channelData(c)[i]) << c << " " << i;
}

TEST(NodeEffects, EqualiserBandMeasuresItsGainAtItsFrequency)
{
    struct Case {
        double probe;
        double expectedDb;
        double tolerance;
    } cases[] = {{1000, 6, 0.15}, {100, 0, 0.2}, {10000, 0, 0.2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.probe);
        auto eq = std::make_shared<EqualizerUnit>(2);
        eq->band(0).setFilterType(EQFilterType::Parametric);
        eq->band(0).setFrequency(1000);
        eq->band(0).setBandwidth(1);
        eq->band(0).setGain(6);
        eq->band(1).setGain(0); // a neutral band beside it
        const auto tone = sine(c.probe, 44100, 0.25);
        const auto out = playThrough(makeFile("tone.wav", {tone}), {eq}, 44100, 1024);
        // RMS is taken from frame 22050 on, so the filter's start-up transient is left out of the
        // level ratio.
        EXPECT_NEAR(decibels(rms(out[0], 22050) / rms(tone, 22050)), c.expectedDb, c.tolerance);
    }
}

TEST(NodeEffects, EqualiserParametersReadBackAsSetAndApplyLive)
{
    EqualizerUnit eq(3);
    EXPECT_EQ(eq.numberOfBands(), 3);
    eq.band(0).setFrequency(5);
    // Extreme values such as -200 dB and a bandwidth of 0.01 read back exactly as set.
    eq.band(0).setGain(-200);
    eq.band(0).setBandwidth(0.01f);
    eq.band(1).setFilterType(EQFilterType::ResonantHighShelf);
    eq.band(2).setBypass(true);
    eq.setGlobalGain(1);
    EXPECT_EQ(eq.band(0).frequency(), 5.0f);
    EXPECT_EQ(eq.band(0).gain(), -200.0f);
    EXPECT_EQ(eq.band(0).bandwidth(), 0.01f);
    EXPECT_EQ(eq.band(1).filterType(), EQFilterType::ResonantHighShelf);
    EXPECT_TRUE(eq.band(2).bypass());
    EXPECT_EQ(eq.globalGain(), 1.0f);
    // Valid band indices run from 0 to numberOfBands() - 1; a unit with no bands cannot be built.
    EXPECT_THROW(eq.band(3), std::out_of_range);
    EXPECT_THROW(eq.band(-1), std::out_of_range);
    EXPECT_THROW(EqualizerUnit(0), std::invalid_argument);

    // A global gain of 1 dB is a plain gain; raising a band later changes the sound at once.
    auto unit = std::make_shared<EqualizerUnit>(1);
    unit->setGlobalGain(1);
    auto engine = manualEngine();
    auto player = std::make_shared<PlayerNode>();
    engine->attach(player);
    engine->attach(unit);
    engine->connect(player, unit);
    engine->connect(unit, engine->mainMixerNode());
    engine->start();
    const auto tone = sine(1000, 44100, 0.25);
    player->scheduleFile(makeFile("tone.wav", {tone}));
    player->play();
    auto out = render(*engine, 4410);
    // 10^(1/20) ≈ 1.122 is the linear factor for 1 dB; comparing a single sample shows the global
    // gain is a plain multiplication with no delay.
    EXPECT_NEAR(out[0][100] / tone[100], std::pow(10.0, 1.0 / 20), 1e-6);
    unit->band(0).setFrequency(1000);
    unit->band(0).setBandwidth(1);
    unit->band(0).setGain(-12);
    // One block is rendered and discarded so the band has settled before measuring; the expected
    // -11 dB is the band's -12 plus the global +1.
    render(*engine, 4410);
    out = render(*engine, 8820);
    EXPECT_NEAR(decibels(rms(out[0]) / rms(tone, 0, 8820)), -11, 0.2);
}

TEST(NodeEffects, DelayRepeatsAfterItsTimeAndBypassLeavesTheSignal)
{
    std::vector<float> click(44100, 0.0f);
    click[0] = 1.0f;
    auto file = makeFile("click.wav", {click});
    auto delay = std::make_shared<DelayUnit>();
    delay->setDelayTime(0.25);
    delay->setFeedback(50);
    delay->setLowPassCutoff(20000);
    delay->setWetDryMix(50);
    EXPECT_EQ(delay->delayTime(), 0.25);
    EXPECT_EQ(delay->feedback(), 50.0f);
    auto out = playThrough(file, {delay}, 44100);
    // Summing samples measures each repeat's total energy, however the low-pass filter spreads it
    // over frames.
    auto area = [&](int from, int to) {
        double s = 0;
        for (int i = from; i < to; ++i)
            s += out[0][static_cast<std::size_t>(i)];
        return s;
    };
    // 0.25 s at 44100 Hz is 11025 frames, so the first repeat falls in 11000–22000 and the second
    // in 22000–33000; frames 100 to 11000 hold neither the click nor a repeat.
    EXPECT_NEAR(area(100, 11000), 0.0, 1e-3);
    EXPECT_NEAR(area(11000, 22000), 0.5, 0.01);  // wet half of the first repeat
    EXPECT_NEAR(area(22000, 33000), 0.25, 0.01); // fed back at 50 %
    // The same unit is reused; once bypassed, its output must equal the click exactly.
    delay->setBypass(true);
    out = playThrough(file, {delay}, 44100);
    EXPECT_EQ(out[0], click);
}

TEST(NodeEffects, ReverbPresetsAndMix)
{
    // A 441-frame (10 ms) burst of alternating sign that fades linearly to zero, followed by
    // silence up to three seconds.
    std::vector<float> burst(3 * 44100, 0.0f);
    for (int i = 0; i < 441; ++i)
        burst[static_cast<std::size_t>(i)] = (i % 2 ? 0.5f : -0.5f) * (1.0f - i / 441.0f);
    auto file = makeFile("burst.wav", {burst});
    // Fully wet, the RMS from the given time on measures only the tail left after the burst; 0.6 s
    // starts at frame 26460.
    auto tailAfter = [&](ReverbPreset preset, double seconds) {
        auto reverb = std::make_shared<ReverbUnit>();
        reverb->loadFactoryPreset(preset);
        reverb->setWetDryMix(100);
        auto out = playThrough(file, {reverb}, 3 * 44100, 4096);
        return rms(out[0], static_cast<std::size_t>(seconds * 44100));
    };
    const double small = tailAfter(ReverbPreset::SmallRoom, 0.6);
    const double hall = tailAfter(ReverbPreset::LargeHall, 0.6);
    const double cathedral = tailAfter(ReverbPreset::Cathedral, 0.6);
    // The large hall's tail must be more than ten times the small room's, and the cathedral's
    // larger still.
    EXPECT_GT(hall, 10 * small);
    EXPECT_GT(cathedral, hall);
    // Plate and medium room are only checked for leaving any tail at 50 ms.
    EXPECT_GT(tailAfter(ReverbPreset::Plate, 0.05), 0.0);
    EXPECT_GT(tailAfter(ReverbPreset::MediumRoom, 0.05), 0.0);

    // A reverb with no preset loaded and a wet/dry mix of 0 passes the burst bit-exact.
    auto dry = std::make_shared<ReverbUnit>();
    dry->setWetDryMix(0);
    EXPECT_EQ(playThrough(file, {dry}, 3 * 44100)[0], burst);
}
