#include "Platform/Audio/DspHrtf.h"

#include "Files.h"

#include <gtest/gtest.h>
#include <mysofa.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <limits>
#include <cstring>
#include <functional>
#include <numbers>
#include <random>
#include <vector>

#include <unistd.h>

using namespace Audio::Dsp;

namespace {

std::shared_ptr<HrtfDatabase> database()
{
    auto set = HrtfDatabase::shared(44100);
    EXPECT_NE(set, nullptr);
    return set;
}

double energy(const std::vector<float>& v)
{
    double e = 0;
    for (float x : v)
        e += double(x) * x;
    return e;
}

int onset(const std::vector<float>& v)
{
    float peak = 0;
    for (float x : v)
        peak = std::max(peak, std::abs(x));
    for (std::size_t i = 0; i < v.size(); ++i)
        if (std::abs(v[i]) >= 0.2f * peak)
            return static_cast<int>(i);
    return -1;
}

} // namespace

TEST(DspHrtf, GeometryMapsSceneAxesToTheResponseFrame)
{
    struct Case {
        float x, y, z;
        Direction expected;
        float distance;
    } cases[] = {
        {0, 0, -2, {1, 0, 0}, 2},   // ahead (the listener faces -z)
        {0, 0, 3, {-1, 0, 0}, 3},   // behind
        {5, 0, 0, {0, -1, 0}, 5},   // right
        {-5, 0, 0, {0, 1, 0}, 5},   // left
        {0, 4, 0, {0, 0, 1}, 4},    // above
        {0, 0, 0, {1, 0, 0}, 0},    // at the listener: ahead, no NaN
    };
    for (const auto& c : cases) {
        float d = -1;
        const Direction dir = directionFromListener(c.x, c.y, c.z, 0, 0, 0, &d);
        EXPECT_NEAR(dir.x, c.expected.x, 1e-6);
        EXPECT_NEAR(dir.y, c.expected.y, 1e-6);
        EXPECT_NEAR(dir.z, c.expected.z, 1e-6);
        EXPECT_NEAR(d, c.distance, 1e-6);
    }
    // Relative to a listener that moved.
    const Direction dir = directionFromListener(3, 0, 0, 2, 0, 0, nullptr);
    EXPECT_NEAR(dir.y, -1, 1e-6);
}

TEST(DspHrtf, InverseDistanceGain)
{
    EXPECT_FLOAT_EQ(inverseDistanceGain(0), 1);
    EXPECT_FLOAT_EQ(inverseDistanceGain(0.5f), 1);
    EXPECT_FLOAT_EQ(inverseDistanceGain(1), 1);
    EXPECT_FLOAT_EQ(inverseDistanceGain(2), 0.5f);
    EXPECT_FLOAT_EQ(inverseDistanceGain(10), 0.1f);
    const float far = inverseDistanceGain(std::sqrt(3.0f) * 500);
    EXPECT_NEAR(far, 1.0f / 866.0f, 1e-5);
    EXPECT_FLOAT_EQ(inverseDistanceGain(1e9f), inverseDistanceGain(100000));
    EXPECT_FLOAT_EQ(inverseDistanceGain(NAN), inverseDistanceGain(100000));
}

TEST(DspHrtf, ResponsesOfASideSourceFavourTheNearEar)
{
    auto set = database();
    ASSERT_NE(set, nullptr);
    const int n = set->filterLength();
    ASSERT_GT(n, 32);
    std::vector<float> left(static_cast<std::size_t>(n)), right(static_cast<std::size_t>(n));
    set->impulseResponses(0, -1, 0, left.data(), right.data()); // right of the listener
    EXPECT_GT(energy(right), 4 * energy(left));
    EXPECT_LT(onset(right), onset(left));
    set->impulseResponses(0, 1, 0, left.data(), right.data()); // left
    EXPECT_GT(energy(left), 4 * energy(right));
    EXPECT_LT(onset(left), onset(right));
    // Interpolated between measurements: a direction between two gives something in between.
    std::vector<float> a(left), b(right);
    set->impulseResponses(0.7f, -0.7f, 0.1f, a.data(), b.data());
    for (float v : a)
        ASSERT_TRUE(std::isfinite(v));
}

TEST(DspHrtf, ConvolverMatchesDirectConvolutionDelayedByOneBlock)
{
    const int taps = 300;
    std::mt19937 random(7);
    std::uniform_real_distribution<float> uniform(-1, 1);
    std::vector<float> irL(taps), irR(taps);
    for (int i = 0; i < taps; ++i) {
        irL[static_cast<std::size_t>(i)] = uniform(random) * std::exp(-i / 40.0f);
        irR[static_cast<std::size_t>(i)] = uniform(random) * std::exp(-i / 60.0f);
    }
    BinauralConvolver convolver(taps);
    convolver.setImpulseResponses(irL.data(), irR.data());
    const int frames = 5000;
    std::vector<float> input(frames), outL(frames, 0), outR(frames, 0);
    for (auto& x : input)
        x = uniform(random);
    // Uneven chunks, as an engine delivers them.
    for (int done = 0, step = 1; done < frames; step = step * 7 % 613 + 1) {
        const int n = std::min(step, frames - done);
        convolver.process(input.data() + done, outL.data() + done, outR.data() + done, n);
        done += n;
    }
    const int latency = convolver.latency();
    for (int t = latency; t < frames; ++t) {
        double l = 0, r = 0;
        for (int k = 0; k < taps && k <= t - latency; ++k) {
            l += double(irL[static_cast<std::size_t>(k)]) * input[static_cast<std::size_t>(t - latency - k)];
            r += double(irR[static_cast<std::size_t>(k)]) * input[static_cast<std::size_t>(t - latency - k)];
        }
        ASSERT_NEAR(outL[static_cast<std::size_t>(t)], l, 1e-4) << t;
        ASSERT_NEAR(outR[static_cast<std::size_t>(t)], r, 1e-4) << t;
    }
    for (int t = 0; t < latency; ++t)
        ASSERT_EQ(outL[static_cast<std::size_t>(t)], 0.0f);
}

TEST(DspHrtf, NewResponsesAreCrossfadedWithoutAJump)
{
    // Two very different responses: a plain pass and a phase-inverted, delayed, quieter copy.
    const int taps = 64;
    std::vector<float> a(taps, 0), b(taps, 0);
    a[0] = 1;
    b[20] = -0.5f;
    BinauralConvolver convolver(taps);
    convolver.setImpulseResponses(a.data(), a.data());
    const int frames = 8 * BinauralConvolver::kBlock;
    const double f = 220;
    std::vector<float> input(frames), outL(frames, 0), outR(frames, 0);
    for (int n = 0; n < frames; ++n)
        input[static_cast<std::size_t>(n)] = static_cast<float>(std::sin(2 * std::numbers::pi * f * n / 44100));
    const int half = frames / 2 + 100; // mid-block
    convolver.process(input.data(), outL.data(), outR.data(), half);
    convolver.setImpulseResponses(b.data(), b.data());
    convolver.process(input.data() + half, outL.data() + half, outR.data() + half, frames - half);
    // The largest step of a full-scale 220 Hz sine is 2*pi*220/44100 = 0.031; a hard switch would
    // jump by more than 1.
    double worst = 0;
    for (int n = 1; n < frames; ++n)
        worst = std::max(worst, double(std::abs(outL[static_cast<std::size_t>(n)] - outL[static_cast<std::size_t>(n - 1)])));
    EXPECT_LT(worst, 0.05);
    // Afterwards the output is exactly the new response's.
    const int t = frames - 10;
    EXPECT_NEAR(outL[static_cast<std::size_t>(t)], -0.5f * input[static_cast<std::size_t>(t - BinauralConvolver::kBlock - 20)], 1e-4);
}

namespace {

// What libmysofa itself interpolates for a direction, with the delay folded in as the set does.
struct LibraryResponses {
    MYSOFA_EASY* easy = nullptr;
    int length = 0;
    explicit LibraryResponses(double rate)
    {
        int error = 0;
        easy = mysofa_open(HrtfDatabase::kDefaultPath, static_cast<float>(rate), &length, &error);
    }
    ~LibraryResponses()
    {
        if (easy)
            mysofa_close(easy);
    }
    void get(float x, float y, float z, std::vector<float>& left, std::vector<float>& right, double rate) const
    {
        float delayLeft = 0, delayRight = 0;
        mysofa_getfilter_float(easy, x, y, z, left.data(), right.data(), &delayLeft, &delayRight);
        auto shift = [&](std::vector<float>& ir, float seconds) {
            const int d = static_cast<int>(std::lround(seconds * rate));
            if (d > 0) {
                ir.insert(ir.begin(), static_cast<std::size_t>(d), 0.0f);
                ir.resize(static_cast<std::size_t>(length));
            }
        };
        shift(left, delayLeft);
        shift(right, delayRight);
    }
};

std::string freshFolder(const std::string& name)
{
    const auto folder = std::filesystem::temp_directory_path() / ("thrumbelt-hrtf-" + std::to_string(::getpid()) + "-" + name);
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder.string();
}

std::vector<std::string> filesIn(const std::string& folder)
{
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        files.push_back(entry.path().string());
    return files;
}

// Both ears' responses, one after the other, for a direction off to the side.
std::vector<float> responses(const HrtfDatabase& set)
{
    std::vector<float> l(static_cast<std::size_t>(set.filterLength())), r(l.size());
    set.impulseResponses(0.3f, -0.8f, 0.2f, l.data(), r.data());
    l.insert(l.end(), r.begin(), r.end());
    return l;
}

float largestDifference(const std::vector<float>& a, const std::vector<float>& b)
{
    float worst = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        worst = std::max(worst, std::abs(a[i] - b[i]));
    return worst;
}

// Writes a prepared copy changed by hand, its checksum made anew (as a doctored copy would be).
void writeWithChecksum(const std::string& file, std::string bytes)
{
    const std::uint64_t sum =
        HrtfDatabase::preparedChecksum(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size() - 8);
    std::memcpy(bytes.data() + bytes.size() - 8, &sum, 8);
    TestSupport::writeFile(file, bytes);
}

// The largest output sample of a few seconds of noise played from a few directions through the
// set's responses, as 3D playback renders it; every sample must be finite.
float renderedPeak(const HrtfDatabase& set)
{
    const auto n = static_cast<std::size_t>(set.filterLength());
    std::vector<float> left(n), right(n);
    std::mt19937 random(3);
    std::uniform_real_distribution<float> uniform(-0.5f, 0.5f);
    std::vector<float> input(8 * BinauralConvolver::kBlock), outL(input.size()), outR(input.size());
    float peak = 0;
    for (const auto& d : std::vector<std::array<float, 3>>{{1, 0, 0}, {0, -1, 0}, {-0.3f, 0.5f, 0.8f}, {0.2f, 0.1f, -1}}) {
        set.impulseResponses(d[0], d[1], d[2], left.data(), right.data());
        BinauralConvolver convolver(set.filterLength());
        convolver.setImpulseResponses(left.data(), right.data());
        for (auto& x : input)
            x = uniform(random);
        std::fill(outL.begin(), outL.end(), 0.0f);
        std::fill(outR.begin(), outR.end(), 0.0f);
        convolver.process(input.data(), outL.data(), outR.data(), static_cast<int>(input.size()));
        for (const auto* out : {&outL, &outR})
            for (float x : *out) {
                EXPECT_TRUE(std::isfinite(x));
                peak = std::max(peak, std::abs(x));
            }
    }
    return peak;
}

} // namespace

TEST(DspHrtf, PreparedSetInterpolatesAsTheLibraryDoes)
{
    for (const double rate : {44100.0, 48000.0}) {
        SCOPED_TRACE(rate);
        const HrtfDatabase set(HrtfDatabase::kDefaultPath, rate, "");
        const LibraryResponses library(rate);
        ASSERT_NE(library.easy, nullptr);
        ASSERT_EQ(set.filterLength(), library.length);
        const auto n = static_cast<std::size_t>(set.filterLength());
        // (Below the lowest measured ring the set goes over to its own responses for the pole,
        // where the library picks whichever measurement of the ring rounds nearest: left out.)
        std::vector<std::array<float, 3>> directions = {
            {1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0.05f, 0.02f, 1}, {0.7f, -0.7f, 0},
            {0.7f, -0.7f, 0.1f}, {5, 3, -1}, {0.01f, 0.02f, 0.003f}, {0.3f, 0.2f, 0.1f}, {0.7f, 0.1f, -0.6f},
        };
        std::mt19937 random(11);
        std::normal_distribution<float> normal;
        for (int i = 0; i < 200; ++i)
            directions.push_back({normal(random), normal(random), normal(random)});
        float lowest = 1;
        const MYSOFA_HRTF* hrtf = library.easy->hrtf;
        for (unsigned i = 0; i < hrtf->M; ++i) {
            const float* p = &hrtf->SourcePosition.values[3 * i];
            lowest = std::min(lowest, p[2] / std::hypot(p[0], p[1], p[2]));
        }
        std::vector<float> ourL(n), ourR(n), theirL(n), theirR(n);
        for (const auto& d : directions) {
            if (d[2] / std::hypot(d[0], d[1], d[2]) < lowest)
                continue;
            set.impulseResponses(d[0], d[1], d[2], ourL.data(), ourR.data());
            library.get(d[0], d[1], d[2], theirL, theirR, rate);
            ASSERT_LT(largestDifference(ourL, theirL), 1e-5f) << d[0] << " " << d[1] << " " << d[2];
            ASSERT_LT(largestDifference(ourR, theirR), 1e-5f) << d[0] << " " << d[1] << " " << d[2];
        }
        // No direction at all reads as straight ahead, never NaN.
        set.impulseResponses(0, 0, 0, ourL.data(), ourR.data());
        set.impulseResponses(1, 0, 0, theirL.data(), theirR.data());
        EXPECT_EQ(ourL, theirL);
        EXPECT_EQ(ourR, theirR);
    }
}

TEST(DspHrtf, SourcesInTheMedianPlaneReachBothEarsEqually)
{
    // Straight above and below (where the set may have no measurement), and every other direction
    // straight ahead, above, behind or below, near and far: neither ear is favoured.
    for (const double rate : {44100.0, 48000.0}) {
        const HrtfDatabase set(HrtfDatabase::kDefaultPath, rate, "");
        std::vector<float> left(static_cast<std::size_t>(set.filterLength())), right(left.size());
        for (const float distance : {1.0f, 10.0f}) {
            for (int step = 0; step < 720; ++step) {
                const double angle = step * std::numbers::pi / 360;
                const auto sceneY = static_cast<float>(distance * std::sin(angle));
                const auto sceneZ = static_cast<float>(distance * std::cos(angle));
                const Direction d = directionFromListener(0, sceneY, sceneZ, 0, 0, 0, nullptr);
                set.impulseResponses(d.x, d.y, d.z, left.data(), right.data());
                const double decibels = 10 * std::log10(energy(left) / energy(right));
                ASSERT_LT(std::abs(decibels), 1.0)
                    << "rate " << rate << ", scene (0, " << sceneY << ", " << sceneZ << ")";
            }
        }
        // The scene's own "back" position of the speakers and a source far below.
        for (const float sceneY : {-1.0f, -10.0f, 1.0f, 10.0f}) {
            const Direction d = directionFromListener(0, sceneY, 0, 0, 0, 0, nullptr);
            set.impulseResponses(d.x, d.y, d.z, left.data(), right.data());
            EXPECT_LT(std::abs(10 * std::log10(energy(left) / energy(right))), 1.0) << "rate " << rate << ", y " << sceneY;
        }
    }
}

TEST(DspHrtf, PreparedCopyIsKeptAndCheckedOnLaterLoads)
{
    const std::string folder = freshFolder("cache");
    // A source file of the test's own, so that its modification time can change.
    const std::string source = folder + "/set.sofa";
    std::filesystem::copy_file(HrtfDatabase::kDefaultPath, source);
    const std::string cache = folder + "/prepared";

    const HrtfDatabase first(source, 44100, cache);
    EXPECT_FALSE(first.loadedFromCache());
    ASSERT_EQ(filesIn(cache).size(), 1u);
    const std::string prepared = filesIn(cache).front();
    const auto expected = responses(first);

    const HrtfDatabase second(source, 44100, cache);
    EXPECT_TRUE(second.loadedFromCache());
    EXPECT_EQ(second.filterLength(), first.filterLength());
    EXPECT_EQ(second.measurementCount(), first.measurementCount());
    EXPECT_EQ(responses(second), expected);

    // Another rate is another copy.
    const HrtfDatabase other(source, 48000, cache);
    EXPECT_FALSE(other.loadedFromCache());
    EXPECT_EQ(filesIn(cache).size(), 2u);

    // A damaged, cut short or emptied copy is not trusted: the set comes from the file again and
    // the copy is made anew.
    struct Damage {
        const char* what;
        std::function<void(std::string&)> apply;
    } damages[] = {
        {"one byte changed", [](std::string& b) { b[b.size() / 2] ^= 0x20; }},
        {"cut short", [](std::string& b) { b.resize(b.size() - 100); }},
        {"empty", [](std::string& b) { b.clear(); }},
        {"checksum changed", [](std::string& b) { b.back() ^= 1; }},
    };
    for (const auto& damage : damages) {
        SCOPED_TRACE(damage.what);
        std::string bytes = TestSupport::readFile(prepared);
        ASSERT_FALSE(bytes.empty());
        damage.apply(bytes);
        TestSupport::writeFile(prepared, bytes);
        const HrtfDatabase again(source, 44100, cache);
        EXPECT_FALSE(again.loadedFromCache());
        EXPECT_EQ(responses(again), expected);
        EXPECT_TRUE(HrtfDatabase(source, 44100, cache).loadedFromCache());
    }

    // The source changed (a newer modification time): the old copy no longer matches.
    std::filesystem::last_write_time(source, std::filesystem::last_write_time(source) + std::chrono::seconds(5));
    EXPECT_FALSE(HrtfDatabase(source, 44100, cache).loadedFromCache());
    EXPECT_TRUE(HrtfDatabase(source, 44100, cache).loadedFromCache());
    std::filesystem::remove_all(folder);
}

TEST(DspHrtf, PreparedCopyWithValuesNoSetHasIsRebuilt)
{
    const std::string folder = freshFolder("values");
    const std::string cache = folder + "/prepared";
    const HrtfDatabase first(HrtfDatabase::kDefaultPath, 44100, cache);
    ASSERT_EQ(filesIn(cache).size(), 1u);
    const std::string prepared = filesIn(cache).front();
    const std::string original = TestSupport::readFile(prepared);
    const auto expected = responses(first);
    const auto m = static_cast<std::size_t>(first.measurementCount());
    const auto n = static_cast<std::size_t>(first.filterLength());
    // The copy ends with the delays (2 a measurement), the responses (2 x n a measurement) and the
    // checksum.
    const std::size_t responsesAt = original.size() - 8 - 4 * 2 * n * m;
    const std::size_t delaysAt = responsesAt - 4 * 2 * m;
    const float longest = static_cast<float>(n / 44100.0);
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();

    struct Change {
        const char* what;
        std::size_t at;
        float value;
        bool kept;
    } changes[] = {
        {"a response as large as a measured one may be", responsesAt + 4 * 300, 1.0f, true},
        {"a delay the filter's whole length", delaysAt + 4, longest, true},
        {"a response of 1e30", responsesAt + 4 * 300, 1e30f, false},
        {"a response of -1001", responsesAt + 4 * (2 * n * m - 1), -1001.0f, false},
        {"a response not a number", responsesAt, nan, false},
        {"an infinite response", responsesAt + 4 * n, -inf, false},
        {"a negative delay", delaysAt, -1e-4f, false},
        {"a delay past the filter's length", delaysAt + 4 * (2 * m - 1), longest * 1.01f, false},
        {"a delay not a number", delaysAt + 4 * m, nan, false},
    };
    for (const auto& change : changes) {
        SCOPED_TRACE(change.what);
        std::string bytes = original;
        std::memcpy(bytes.data() + change.at, &change.value, 4);
        writeWithChecksum(prepared, bytes);
        const HrtfDatabase again(HrtfDatabase::kDefaultPath, 44100, cache);
        EXPECT_EQ(again.loadedFromCache(), change.kept);
        if (!change.kept) {
            // Refused: the set comes from the file again and the copy is made anew.
            EXPECT_EQ(responses(again), expected);
            EXPECT_TRUE(TestSupport::readFile(prepared) == original) << "the copy was not made anew";
        }
    }
    std::filesystem::remove_all(folder);
}

TEST(DspHrtf, PreparedCopyWithImplausibleValuesIsRebuilt)
{
    // Positions or responses no measured set has, throughout the copy: played, they would give NaN
    // or output many times louder than any measured response gives.
    const std::string folder = freshFolder("implausible");
    const std::string cache = folder + "/prepared";
    const HrtfDatabase first(HrtfDatabase::kDefaultPath, 44100, cache);
    ASSERT_EQ(filesIn(cache).size(), 1u);
    const std::string prepared = filesIn(cache).front();
    const std::string original = TestSupport::readFile(prepared);
    const auto expected = responses(first);
    const float expectedPeak = renderedPeak(first);
    ASSERT_GT(expectedPeak, 0.01f);
    ASSERT_LT(expectedPeak, 4.0f);
    const auto m = static_cast<std::size_t>(first.measurementCount());
    const auto n = static_cast<std::size_t>(first.filterLength());
    // From the end: the checksum, the responses (2 x n a measurement), the delays (2), the
    // neighbours (6 ints), the positions (3), and before them the nearest and farthest distance.
    const std::size_t responsesAt = original.size() - 8 - 4 * 2 * n * m;
    const std::size_t positionsAt = responsesAt - 4 * 2 * m - 4 * 6 * m - 4 * 3 * m;
    const std::size_t distancesAt = positionsAt - 8;

    struct Floats {
        std::string& bytes;
        std::size_t at, count;
        float get(std::size_t i) const
        {
            float v;
            std::memcpy(&v, bytes.data() + at + 4 * i, 4);
            return v;
        }
        void set(std::size_t i, float v) { std::memcpy(bytes.data() + at + 4 * i, &v, 4); }
        void apply(const std::function<float(float)>& f)
        {
            for (std::size_t i = 0; i < count; ++i)
                set(i, f(get(i)));
        }
    };
    struct Doctored {
        std::string& bytes;
        Floats positions, distances, responses;
    };
    struct Case {
        const char* what;
        std::function<void(Doctored&)> apply;
        bool kept;
    } cases[] = {
        {"unchanged", [](Doctored&) {}, true},
        {"every position at 1e20", [](Doctored& d) { d.positions.apply([](float) { return 1e20f; }); }, false},
        // Scaled by a power of two, so the stored distances scaled alike are exactly the positions'.
        {"every position at 1,434 m, the distances with them",
         [](Doctored& d) {
             d.positions.apply([](float v) { return v * 1024; });
             d.distances.apply([](float v) { return v * 1024; });
         },
         false},
        {"every position at 45 m, the distances with them",
         [](Doctored& d) {
             d.positions.apply([](float v) { return v * 32; });
             d.distances.apply([](float v) { return v * 32; });
         },
         true},
        {"one position at the centre of the head",
         [](Doctored& d) {
             for (std::size_t i = 3; i < 6; ++i)
                 d.positions.set(i, 0);
         },
         false},
        {"distances that are not the positions'", [](Doctored& d) { d.distances.apply([](float) { return 1e19f; }); }, false},
        {"every response 1700 times, clipped at 999",
         [](Doctored& d) { d.responses.apply([](float v) { return std::clamp(v * 1700, -999.0f, 999.0f); }); }, false},
        {"every response 3 times", [](Doctored& d) { d.responses.apply([](float v) { return v * 3; }); }, false},
        {"one response a single value of 2.5 (little energy, too loud a peak)",
         [n](Doctored& d) {
             for (std::size_t k = 0; k < n; ++k)
                 d.responses.set(k, k == 30 ? 2.5f : 0.0f);
         },
         false},
        {"one response a steady +-0.2 (small values, too much energy)",
         [n](Doctored& d) {
             for (std::size_t k = 0; k < n; ++k)
                 d.responses.set(2 * n * 5 + k, k % 2 ? 0.2f : -0.2f);
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string bytes = original;
        Doctored doctored{bytes, {bytes, positionsAt, 3 * m}, {bytes, distancesAt, 2}, {bytes, responsesAt, 2 * n * m}};
        c.apply(doctored);
        writeWithChecksum(prepared, bytes);
        const HrtfDatabase again(HrtfDatabase::kDefaultPath, 44100, cache);
        EXPECT_EQ(again.loadedFromCache(), c.kept);
        if (c.kept)
            continue;
        // Refused: the set comes from the file again, the copy is made anew, and the set read
        // from the new copy plays as the file's does.
        EXPECT_EQ(responses(again), expected);
        EXPECT_TRUE(TestSupport::readFile(prepared) == original) << "the copy was not made anew";
        const HrtfDatabase rebuilt(HrtfDatabase::kDefaultPath, 44100, cache);
        EXPECT_TRUE(rebuilt.loadedFromCache());
        EXPECT_EQ(renderedPeak(rebuilt), expectedPeak);
    }
    std::filesystem::remove_all(folder);
}

TEST(DspHrtf, PackagedSetIsKeptAtEveryRate)
{
    // The bounds a prepared copy is checked against leave the packaged set itself, whatever rate
    // it is prepared for (its largest values are at the low rates).
    const std::string folder = freshFolder("rates");
    for (const double rate : {8000.0, 11025.0, 22050.0, 24000.0, 44100.0, 48000.0, 96000.0}) {
        SCOPED_TRACE(rate);
        EXPECT_FALSE(HrtfDatabase(HrtfDatabase::kDefaultPath, rate, folder).loadedFromCache());
        EXPECT_TRUE(HrtfDatabase(HrtfDatabase::kDefaultPath, rate, folder).loadedFromCache());
    }
    std::filesystem::remove_all(folder);
}

TEST(DspHrtf, SetLoadsWhenItsCopyCannotBeKept)
{
    const std::string folder = freshFolder("unwritable");
    // The cache folder's place is taken by a plain file: nothing can be written there.
    TestSupport::writeFile(folder + "/blocked", "not a folder");
    const HrtfDatabase set(HrtfDatabase::kDefaultPath, 44100, folder + "/blocked/prepared");
    EXPECT_FALSE(set.loadedFromCache());
    EXPECT_GT(set.filterLength(), 0);
    const HrtfDatabase again(HrtfDatabase::kDefaultPath, 44100, folder + "/blocked/prepared");
    EXPECT_FALSE(again.loadedFromCache());
    EXPECT_THROW(HrtfDatabase(folder + "/missing.sofa", 44100, folder), std::runtime_error);
    std::filesystem::remove_all(folder);
}

TEST(DspHrtf, ConvolverFollowsAResponseChangeMidStream)
{
    // Before the change the output is the input through the old responses; from the block after
    // the crossfade on, it is the input from the crossfade block on through the new ones only.
    const int taps = 400;
    const int block = BinauralConvolver::kBlock;
    std::mt19937 random(5);
    std::uniform_real_distribution<float> uniform(-1, 1);
    std::vector<float> oldL(taps), oldR(taps), newL(taps), newR(taps);
    for (int i = 0; i < taps; ++i) {
        const auto k = static_cast<std::size_t>(i);
        oldL[k] = uniform(random) * std::exp(-i / 50.0f);
        oldR[k] = uniform(random) * std::exp(-i / 80.0f);
        newL[k] = uniform(random) * std::exp(-i / 30.0f);
        newR[k] = uniform(random) * std::exp(-i / 120.0f);
    }
    const int changeBlock = 4;
    const int frames = 10 * block;
    std::vector<float> input(frames), outL(frames, 0), outR(frames, 0);
    for (auto& x : input)
        x = uniform(random);
    BinauralConvolver convolver(taps);
    convolver.setImpulseResponses(oldL.data(), oldR.data());
    convolver.process(input.data(), outL.data(), outR.data(), changeBlock * block);
    convolver.setImpulseResponses(newL.data(), newR.data());
    for (int done = changeBlock * block; done < frames; done += 333) {
        const int n = std::min(333, frames - done);
        convolver.process(input.data() + done, outL.data() + done, outR.data() + done, n);
    }
    auto direct = [&](const std::vector<float>& ir, int t, int from) {
        double sum = 0;
        for (int k = 0; k < taps && t - k >= from; ++k)
            sum += double(ir[static_cast<std::size_t>(k)]) * input[static_cast<std::size_t>(t - k)];
        return sum;
    };
    for (int t = block; t < frames; ++t) {
        const int source = t - block; // the output lags by one block
        if (source < changeBlock * block) {
            ASSERT_NEAR(outL[static_cast<std::size_t>(t)], direct(oldL, source, 0), 1e-4) << t;
            ASSERT_NEAR(outR[static_cast<std::size_t>(t)], direct(oldR, source, 0), 1e-4) << t;
        } else if (source >= (changeBlock + 1) * block) {
            ASSERT_NEAR(outL[static_cast<std::size_t>(t)], direct(newL, source, changeBlock * block), 1e-4) << t;
            ASSERT_NEAR(outR[static_cast<std::size_t>(t)], direct(newR, source, changeBlock * block), 1e-4) << t;
        }
    }
}

TEST(DspHrtf, ConvolverOutputIsAlwaysFinite)
{
    // Input or responses that are not numbers (or too large) are never heard as NaN or infinity:
    // a block of such input is silent and its tail dropped, so that the blocks after it are the
    // rest of the input through the responses; such responses are not used at all.
    const int taps = 300;
    const int block = BinauralConvolver::kBlock;
    const int frames = 10 * block;
    const int damagedBlock = 3;
    std::mt19937 random(9);
    std::uniform_real_distribution<float> uniform(-1, 1);
    std::vector<float> good(taps), input(frames);
    for (int i = 0; i < taps; ++i)
        good[static_cast<std::size_t>(i)] = uniform(random) * std::exp(-i / 40.0f);
    for (auto& x : input)
        x = uniform(random);
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    std::vector<float> notNumbers(good), tooLarge(taps, 3e38f);
    notNumbers[17] = nan;

    struct Case {
        const char* what;
        std::function<void(std::vector<float>&)> damageInput; // within the damaged block
        const std::vector<float>* responsesThen;              // set at the damaged block
        bool goodFirst;                                       // the good responses set at the start
    } cases[] = {
        {"an input sample not a number", [&](std::vector<float>& v) { v[damagedBlock * block + 100] = nan; }, nullptr, true},
        {"an infinite input sample", [&](std::vector<float>& v) { v[damagedBlock * block + 511] = -inf; }, nullptr, true},
        {"input too large for the responses",
         [&](std::vector<float>& v) { std::fill_n(v.begin() + damagedBlock * block, block, 3e38f); }, nullptr, true},
        {"responses not a number", nullptr, &notNumbers, true},
        {"responses too large to transform", nullptr, &tooLarge, true},
        {"responses not a number as the first ones", nullptr, &notNumbers, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<float> in(input), outL(frames, 0), outR(frames, 0);
        if (c.damageInput)
            c.damageInput(in);
        BinauralConvolver convolver(taps);
        if (c.goodFirst)
            convolver.setImpulseResponses(good.data(), good.data());
        convolver.process(in.data(), outL.data(), outR.data(), damagedBlock * block);
        if (c.responsesThen)
            convolver.setImpulseResponses(c.responsesThen->data(), c.responsesThen->data());
        if (!c.goodFirst)
            convolver.setImpulseResponses(good.data(), good.data());
        for (int done = damagedBlock * block; done < frames; done += 200)
            convolver.process(in.data() + done, outL.data() + done, outR.data() + done, std::min(200, frames - done));

        // What is heard: the good responses throughout (from the damaged block on when there were
        // none before); a damaged input block's output silent, and nothing of it after.
        std::vector<float> heard(input);
        if (c.damageInput)
            std::fill_n(heard.begin() + damagedBlock * block, block, 0.0f);
        const int from = c.goodFirst ? 0 : damagedBlock * block;
        for (int t = 0; t < frames; ++t) {
            ASSERT_TRUE(std::isfinite(outL[static_cast<std::size_t>(t)]) && std::isfinite(outR[static_cast<std::size_t>(t)])) << t;
            const int source = t - block;
            double expected = 0;
            const bool silent = c.damageInput && source / block == damagedBlock;
            for (int k = 0; k < taps && source - k >= from && !silent; ++k)
                expected += double(good[static_cast<std::size_t>(k)]) * heard[static_cast<std::size_t>(source - k)];
            ASSERT_NEAR(outL[static_cast<std::size_t>(t)], expected, 1e-4) << t;
            ASSERT_EQ(outL[static_cast<std::size_t>(t)], outR[static_cast<std::size_t>(t)]) << t;
        }
    }
}
