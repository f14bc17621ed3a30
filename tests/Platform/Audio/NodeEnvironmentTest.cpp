/*
 * Tests spatial rendering by the environment node: mono sources are placed in 3D, mixed by the
 * environment node and sent to the stereo main mixer on a manually rendered engine. Scene wires
 * one player into the environment at a given position with a chosen rendering algorithm and starts
 * it playing. SampleSource is a node that loops fixed samples and reports its own spatial
 * parameters. The tests check level and timing differences between the ears, distance attenuation,
 * non-finite input, listener movement, smooth motion, equal-power panning and the mixing of
 * several sources.
 */
#include "EngineTestSupport.h"

#include "Platform/Audio/EnvironmentNode.h"
#include "Platform/Audio/PlayerNode.h"

#include <limits>

using namespace Audio;
using namespace EngineTests;

namespace {

// Members are initialised in declaration order before the constructor body runs, so the engine,
// player and environment already exist when they are wired up.
struct Scene {
    std::unique_ptr<Engine> engine = manualEngine();
    std::shared_ptr<PlayerNode> player = std::make_shared<PlayerNode>();
    std::shared_ptr<EnvironmentNode> environment = std::make_shared<EnvironmentNode>();

    Scene(const std::shared_ptr<AudioFile>& file, Point3D position,
          RenderingAlgorithm algorithm = RenderingAlgorithm::HeadRelated)
    {
        engine->attach(environment);
        engine->attach(player);
        // The environment's output goes to the main mixer before the player is connected into it.
        engine->connect(environment, engine->mainMixerNode());
        engine->connect(player, environment, AudioFormat(44100, 1)); // a mono source
        // The environment reads this algorithm and position as the source's placement.
        player->setRenderingAlgorithm(algorithm);
        player->setPosition(position);
        engine->start();
        player->scheduleFile(file);
        player->play();
    }
};

std::shared_ptr<AudioFile> clickFile()
{
    std::vector<float> click(8192, 0.0f);
    click[100] = 1.0f;
    return makeFile("click.wav", {click});
}

std::shared_ptr<AudioFile> noiseFile(int frames)
{
    std::vector<float> v(static_cast<std::size_t>(frames));
    // A fixed seed gives identical noise every time, so scenes built from separate calls can be
    // compared.
    std::uint32_t seed = 99;
    for (auto& x : v)
        x = nextNoise(seed);
    return makeFile("noise.wav", {v});
}

// Returns the index of the first sample whose magnitude reaches the threshold, or -1 when none
// does.
int firstAbove(const std::vector<float>& v, float threshold)
{
    for (std::size_t i = 0; i < v.size(); ++i)
        if (std::abs(v[i]) >= threshold)
            return static_cast<int>(i);
    return -1;
}

// Largest absolute sample value; 0 for an empty vector.
float peak(const std::vector<float>& v)
{
    float p = 0;
    for (float x : v)
        p = std::max(p, std::abs(x));
    return p;
}

// A mono source whose samples are given (repeated), placed like a player.
class SampleSource : public Node {
public:
    // The position and algorithm are copied into the spatial parameters, so the environment places
    // this node just as it would place a player.
    SampleSource(std::vector<float> samples, Point3D position, RenderingAlgorithm algorithm)
        : Node(0), samples_(std::move(samples))
    {
        parameters_.x = position.x;
        parameters_.y = position.y;
        parameters_.z = position.z;
        parameters_.algorithm = algorithm;
    }

protected:
    // Inputs are ignored; every output channel gets the same samples, read circularly. next_
    // carries the read position across blocks: with 4096 samples and next_ at 5000, reading starts
    // at index 904.
    void render(const Render::Context& context, const Render::Input*, int, Render::Block& output) override
    {
        for (int c = 0; c < output.channels; ++c)
            for (int i = 0; i < context.frames; ++i)
                output.data[c][i] = samples_[static_cast<std::size_t>(next_ + i) % samples_.size()];
        next_ += context.frames;
    }
    // The environment reads this node's placement through this override.
    const SpatialParameters* spatialParameters() const override { return &parameters_; }

private:
    std::vector<float> samples_;
    SpatialParameters parameters_;
    std::size_t next_ = 0;
};

} // namespace

TEST(NodeEnvironment, OutputIsFiniteWhateverTheSourceHolds)
{
    // Samples that are not numbers, or infinite, are heard as silence by either way of rendering;
    // the other samples play on.
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    std::vector<float> samples(4096);
    std::uint32_t seed = 5;
    for (auto& x : samples)
        x = nextNoise(seed);
    // Three non-finite samples, one NaN and a pair of infinities of opposite sign, sit among
    // finite noise.
    samples[1000] = nan;
    samples[3000] = inf;
    samples[3001] = -inf;
    for (const auto algorithm : {RenderingAlgorithm::EqualPowerPanning, RenderingAlgorithm::HeadRelated}) {
        SCOPED_TRACE(algorithm == RenderingAlgorithm::HeadRelated ? "head-related" : "equal-power panning");
        auto engine = manualEngine();
        auto environment = std::make_shared<EnvironmentNode>();
        auto source = std::make_shared<SampleSource>(samples, Point3D{1, 0, -1}, algorithm);
        engine->attach(environment);
        engine->attach(source);
        engine->connect(environment, engine->mainMixerNode());
        engine->connect(source, environment, AudioFormat(44100, 1));
        engine->start();
        // 4 × 4096 frames go through the 4096 samples four times, so each bad sample is met four
        // times.
        const auto out = render(*engine, 4 * 4096);
        for (const auto& channel : out) {
            for (std::size_t i = 0; i < channel.size(); ++i)
                ASSERT_TRUE(std::isfinite(channel[i])) << i;
            // A level above 0.01 shows the finite samples still play, rather than the whole output
            // being muted.
            EXPECT_GT(rms(channel), 0.01);
        }
    }
}

TEST(NodeEnvironment, SourceOnTheRightIsLouderAndEarlierInTheRightEar)
{
    // Positive x is the listener's right; out[1] is the right channel, so near and far swap with
    // the side.
    for (float side : {5.0f, -5.0f}) {
        SCOPED_TRACE(side);
        Scene scene(clickFile(), {side, 0, 0});
        const auto out = render(*scene.engine, 8192);
        const auto& near = side > 0 ? out[1] : out[0];
        const auto& far = side > 0 ? out[0] : out[1];
        // The near ear must be more than 6 dB louder than the far one.
        EXPECT_GT(decibels(rms(near) / rms(far)), 6.0);           // level difference
        // Time difference: each ear's onset, taken at a third of its own peak.
        const int nearOnset = firstAbove(near, peak(near) / 3), farOnset = firstAbove(far, peak(far) / 3);
        EXPECT_GT(farOnset - nearOnset, 10); // about 0.5 ms at 44.1 kHz
        // Five units away: the inverse-distance gain of 1/5 applies.
        EXPECT_LT(peak(near), 1.0f);
    }
}

TEST(NodeEnvironment, DistantSourceIsNearlySilent)
{
    auto file = noiseFile(44100);
    Scene near(file, {0, 0, -1});
    Scene far(file, {-500, -500, -500});
    const auto a = render(*near.engine, 44100);
    const auto b = render(*far.engine, 44100);
    // Both channels' RMS are summed for each scene; -50 dB is a ratio of about 0.0032, for a
    // source about 866 units away against one unit ahead.
    const double drop = decibels((rms(b[0]) + rms(b[1])) / (rms(a[0]) + rms(a[1])));
    EXPECT_LT(drop, -50.0);
    // Far away, the source is quiet but still not silent.
    EXPECT_GT(rms(b[0]), 0.0);
}

TEST(NodeEnvironment, SourceAtTheListenerIsHeardAheadWithoutNaN)
{
    auto file = noiseFile(20000);
    Scene atListener(file, {0, 0, 0});
    Scene ahead(file, {0, 0, -1});
    const auto a = render(*atListener.engine, 20000);
    const auto b = render(*ahead.engine, 20000);
    for (const auto& channel : a)
        for (float x : channel)
            ASSERT_TRUE(std::isfinite(x));
    // A source exactly at the listener must sound exactly like one unit straight ahead (negative
    // z), not merely be free of NaN.
    EXPECT_EQ(a, b);
    // The listener can move too: a source one unit ahead of a moved listener sounds the same.
    Scene moved(file, {7, 2, -4});
    // The listener is moved to one unit behind the source in z, the same offset as the ahead
    // scene, so the output must match it exactly.
    moved.environment->setListenerPosition({7, 2, -3});
    // The extra parentheses keep the braced initialiser's commas from splitting the macro's
    // arguments.
    EXPECT_EQ(moved.environment->listenerPosition(), (Point3D{7, 2, -3}));
    EXPECT_EQ(render(*moved.engine, 20000), b);
}

TEST(NodeEnvironment, MovingTheSourceGlidesWithoutClicks)
{
    // Two seconds of a 300 Hz tone at peak 0.5.
    const auto tone = sine(300, 44100 * 2, 0.5);
    Scene scene(makeFile("tone.wav", {tone}), {-3, 0, 0});
    // The first half second is rendered with the source on the left.
    auto out = render(*scene.engine, 22050);
    // Six moves: x is 3 (right) on even steps and -3 on odd ones; each move is followed by 4410
    // frames (0.1 s) of rendering.
    for (int step = 0; step < 6; ++step) {
        const float x = step % 2 ? -3.0f : 3.0f;
        // z is 1 (behind) at steps 0 and 3 and -1 (ahead) otherwise.
        scene.player->setPosition({x, 0, step % 3 == 0 ? 1.0f : -1.0f});
        auto more = render(*scene.engine, 4410);
        for (int c = 0; c < 2; ++c)
            out[static_cast<std::size_t>(c)].insert(out[static_cast<std::size_t>(c)].end(),
                                                  more[static_cast<std::size_t>(c)].begin(),
                                                  more[static_cast<std::size_t>(c)].end());
    }
    // A 300 Hz tone of peak 0.5 moves by at most 0.5 * 2pi * 300 / 44100 = 0.021 per frame; the
    // head-related filters raise that somewhat, a jump between filters would be far more.
    for (int c = 0; c < 2; ++c) {
        // The largest frame-to-frame change over the whole output, including the frames around
        // each move.
        double worst = 0;
        const auto& v = out[static_cast<std::size_t>(c)];
        for (std::size_t i = 1; i < v.size(); ++i)
            worst = std::max(worst, double(std::abs(v[i] - v[i - 1])));
        EXPECT_LT(worst, 0.03) << c;
    }
}

TEST(NodeEnvironment, EqualPowerPanningFollowsTheSide)
{
    auto file = noiseFile(8000);
    // With equal-power panning, a source at x = 2 must leave the left channel below a thousandth
    // of the right.
    Scene right(file, {2, 0, 0}, RenderingAlgorithm::EqualPowerPanning);
    const auto out = render(*right.engine, 8000);
    EXPECT_LT(rms(out[0]), 1e-3 * rms(out[1]));
    Scene ahead(file, {0, 0, -1}, RenderingAlgorithm::EqualPowerPanning);
    const auto centre = render(*ahead.engine, 8000);
    // Straight ahead, both channels get the same level.
    EXPECT_NEAR(rms(centre[0]), rms(centre[1]), 1e-6);
    EXPECT_NEAR(decibels(rms(centre[0]) / rms(out[1])), 6.02 - 3.01, 0.1); // half the distance gain, -3 dB pan
}

TEST(NodeEnvironment, SeveralSourcesAreMixed)
{
    auto engine = manualEngine();
    auto environment = std::make_shared<EnvironmentNode>();
    engine->attach(environment);
    engine->connect(environment, engine->mainMixerNode());
    auto left = std::make_shared<PlayerNode>();
    auto right = std::make_shared<PlayerNode>();
    // Both players share the environment on mono connections and use equal-power panning.
    for (auto& player : {left, right}) {
        engine->attach(player);
        engine->connect(player, environment, AudioFormat(44100, 1));
        player->setRenderingAlgorithm(RenderingAlgorithm::EqualPowerPanning);
    }
    left->setPosition({-1, 0, 0});
    right->setPosition({1, 0, 0});
    engine->start();
    // Constant levels, 0.5 on the left and 0.25 on the right, so each channel's value names its
    // source.
    left->scheduleFile(makeFile("l.wav", {std::vector<float>(4000, 0.5f)}));
    right->scheduleFile(makeFile("r.wav", {std::vector<float>(4000, 0.25f)}));
    left->play();
    right->play();
    const auto out = render(*engine, 1000);
    // Hard panning at one unit leaves each channel with just its own source at its own level, with
    // nothing spilling across.
    EXPECT_NEAR(out[0][500], 0.5f, 1e-6);
    EXPECT_NEAR(out[1][500], 0.25f, 1e-6);
}
