#include "DspHrtfDatabase.h"
#include "SampleFinite.h"

#include "Platform/Foundation/AppDirectories.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/PlatformLog.h"
#include "Platform/Foundation/RegularFile.h"

#include <mysofa.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <map>
#include <mutex>
#include <numbers>
#include <stdexcept>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace Audio::Dsp {

namespace {

constexpr char kPreparedMagic[8] = {'T', 'H', 'R', 'H', 'R', 'T', 'F', '1'};
constexpr int kMaxMeasurements = 1 << 20;
constexpr int kMaxFilterLength = 1 << 16;
constexpr std::uintmax_t kMaxPreparedBytes = std::uintmax_t(512) << 20;
// What a measured set holds, with some room. Prepared at any rate libmysofa takes (8 kHz to
// 705.6 kHz), the packaged set's largest response value is 1.42 (0.91 at 44.1 kHz) and its largest
// response energy (sum of squares of one ear's response) 4.30 (4.08 at 44.1 kHz), after libmysofa's
// loudness normalisation. A prepared copy holding more plays louder than any measured set would:
// refused.
constexpr float kMaxResponse = 2;
constexpr float kMaxResponseEnergy = 8;
// Measurement distances (metres): a set is measured around a head, from outside it, within a room.
constexpr float kNearestMeasurement = 0.05f;
constexpr float kFarthestMeasurement = 100;

// 64-bit FNV-1a over 8-byte words (then the tail bytes): fast enough for a few megabytes.
std::uint64_t checksum(const unsigned char* data, std::size_t size)
{
    std::uint64_t h = 0xcbf29ce484222325ull;
    std::size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, data + i, 8);
        h = (h ^ word) * 0x100000001b3ull;
    }
    for (; i < size; ++i)
        h = (h ^ data[i]) * 0x100000001b3ull;
    return h ^ (h >> 29);
}

std::string hex(std::uint64_t v)
{
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(v));
    return text;
}

// Appends / takes plain values and arrays of the prepared file.
struct Writer {
    std::vector<unsigned char> bytes;
    void raw(const void* p, std::size_t n)
    {
        const auto* c = static_cast<const unsigned char*>(p);
        bytes.insert(bytes.end(), c, c + n);
    }
    template <class T> void value(T v) { raw(&v, sizeof v); }
    template <class T> void array(const std::vector<T>& v) { raw(v.data(), v.size() * sizeof(T)); }
};

struct Reader {
    const unsigned char* p;
    std::size_t left;
    bool raw(void* out, std::size_t n)
    {
        if (n > left)
            return false;
        std::memcpy(out, p, n);
        p += n;
        left -= n;
        return true;
    }
    template <class T> bool value(T& v) { return raw(&v, sizeof v); }
    template <class T> bool array(std::vector<T>& v, std::size_t count)
    {
        if (count > left / sizeof(T))
            return false;
        v.resize(count);
        return raw(v.data(), count * sizeof(T));
    }
};

// The nearest and farthest of the measurement positions (x, y, z each), or false when one of them
// is not at a distance a set is measured from (not finite, inside the head, beyond a room): the
// nearest-measurement search and the distances it weighs by would give nothing meaningful (or NaN).
bool measurementDistances(const std::vector<float>& positions, float& nearest, float& farthest)
{
    if (positions.empty() || positions.size() % 3 != 0)
        return false;
    nearest = std::numeric_limits<float>::infinity();
    farthest = 0;
    for (std::size_t i = 0; i < positions.size(); i += 3) {
        const float* p = &positions[i];
        if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2]))
            return false;
        const float r = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
        if (!(r >= kNearestMeasurement && r <= kFarthestMeasurement))
            return false;
        nearest = std::min(nearest, r);
        farthest = std::max(farthest, r);
    }
    return true;
}

// Every response value within kMaxResponse and every response's energy within
// kMaxResponseEnergy (NaN fails the energy). Lanes of their own for the largest value and the sum,
// so that the compiler vectorises the pass (a copy holds about a million values).
bool responsesPlausible(const std::vector<float>& responses, std::size_t length)
{
    if (length == 0 || responses.size() % length != 0)
        return false;
    constexpr std::size_t kLanes = 16;
    for (std::size_t at = 0; at < responses.size(); at += length) {
        const float* v = responses.data() + at;
        float peaks[kLanes] = {}, energies[kLanes] = {};
        std::size_t k = 0;
        for (; k + kLanes <= length; k += kLanes)
            for (std::size_t l = 0; l < kLanes; ++l) {
                const float a = std::abs(v[k + l]);
                peaks[l] = a > peaks[l] ? a : peaks[l];
                energies[l] += a * a;
            }
        float peak = 0, energy = 0;
        for (; k < length; ++k) {
            const float a = std::abs(v[k]);
            peak = a > peak ? a : peak;
            energy += a * a;
        }
        for (std::size_t l = 0; l < kLanes; ++l) {
            peak = peaks[l] > peak ? peaks[l] : peak;
            energy += energies[l];
        }
        if (!(peak <= kMaxResponse) || !(energy <= kMaxResponseEnergy))
            return false;
    }
    return true;
}

} // namespace

std::shared_ptr<HrtfDatabase> HrtfDatabase::shared(double sampleRate)
{
    static std::mutex mutex;
    static std::map<double, std::shared_ptr<HrtfDatabase>> sets;
    static std::map<double, bool> failed;
    std::lock_guard lock(mutex);
    if (auto it = sets.find(sampleRate); it != sets.end())
        return it->second;
    if (failed.count(sampleRate))
        return nullptr;
    try {
        auto set = std::make_shared<HrtfDatabase>(kDefaultPath, sampleRate);
        sets[sampleRate] = set;
        return set;
    } catch (const std::exception& e) {
        failed[sampleRate] = true;
        Foundation::log(std::string("Head-related responses unavailable: ") + e.what());
        return nullptr;
    }
}

std::uint64_t HrtfDatabase::preparedChecksum(const unsigned char* data, std::size_t size)
{
    return checksum(data, size);
}

std::string HrtfDatabase::defaultCacheFolder()
{
    return (std::filesystem::path(Foundation::AppDirectories::caches()) / "HeadRelated").string();
}

HrtfDatabase::HrtfDatabase(const std::string& path, double sampleRate)
    : HrtfDatabase(path, sampleRate, defaultCacheFolder())
{
}

HrtfDatabase::HrtfDatabase(const std::string& path, double sampleRate, const std::string& cacheFolder)
    : sampleRate_(sampleRate)
{
    if (!(sampleRate > 0) || !std::isfinite(sampleRate))
        throw std::runtime_error("cannot load " + path + " (bad sample rate)");
    // The key names the source exactly as it is now: another file, an edit or another rate is
    // another key.
    std::string key;
    std::string file;
    if (!cacheFolder.empty()) {
        struct stat info {};
        std::error_code error;
        const auto canonical = std::filesystem::weakly_canonical(path, error);
        if (!error && ::stat(canonical.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
            char rate[40];
            std::snprintf(rate, sizeof rate, "%.17g", sampleRate);
            // The library's version too: another version may prepare the responses otherwise.
            int major = 0, minor = 0, patch = 0;
            mysofa_getversion(&major, &minor, &patch);
            key = canonical.string() + '\n' + std::to_string(info.st_size) + '\n' +
                  std::to_string(info.st_mtim.tv_sec) + '.' + std::to_string(info.st_mtim.tv_nsec) + '\n' + rate +
                  "\nlibmysofa " + std::to_string(major) + '.' + std::to_string(minor) + '.' + std::to_string(patch);
            file = (std::filesystem::path(cacheFolder) /
                    ("hrtf-" + hex(checksum(reinterpret_cast<const unsigned char*>(key.data()), key.size())) + ".bin"))
                       .string();
            if (readPrepared(file, key)) {
                loadedFromCache_ = true;
                preparePoles();
                return;
            }
        }
    }
    prepareFromFile(path);
    if (!file.empty())
        writePrepared(file, key);
    preparePoles();
}

HrtfDatabase::~HrtfDatabase() = default;

void HrtfDatabase::prepareFromFile(const std::string& path)
{
    int error = 0;
    int length = 0;
    MYSOFA_EASY* easy = mysofa_open(path.c_str(), static_cast<float>(sampleRate_), &length, &error);
    if (!easy || error != MYSOFA_OK || length <= 0 || !easy->hrtf || !easy->neighborhood) {
        if (easy)
            mysofa_close(easy);
        throw std::runtime_error("cannot load " + path + " (libmysofa error " + std::to_string(error) + ")");
    }
    const MYSOFA_HRTF* h = easy->hrtf;
    const int m = static_cast<int>(h->M);
    auto fail = [&](const char* why) {
        mysofa_close(easy);
        throw std::runtime_error("cannot load " + path + " (" + why + ")");
    };
    if (h->R != 2 || h->C != 3 || m <= 0 || m > kMaxMeasurements || length > kMaxFilterLength ||
        static_cast<int>(h->N) != length || h->DataIR.elements != h->M * 2 * h->N ||
        h->SourcePosition.elements != h->M * 3 || easy->neighborhood->elements != m)
        fail("unexpected layout");
    filterLength_ = length;
    measurements_ = m;
    positions_.assign(h->SourcePosition.values, h->SourcePosition.values + 3 * m);
    responses_.assign(h->DataIR.values, h->DataIR.values + static_cast<std::size_t>(m) * 2 * length);
    neighbours_.assign(easy->neighborhood->index, easy->neighborhood->index + 6 * m);
    delays_.assign(static_cast<std::size_t>(2 * m), 0.0f);
    // Delays per measurement, or one pair for all.
    for (int i = 0; i < m; ++i)
        for (int ear = 0; ear < 2; ++ear) {
            const unsigned at = h->DataDelay.elements >= h->M * 2 ? static_cast<unsigned>(2 * i + ear)
                                                                  : static_cast<unsigned>(ear);
            delays_[static_cast<std::size_t>(2 * i + ear)] =
                at < h->DataDelay.elements && h->DataDelay.values ? h->DataDelay.values[at] : 0.0f;
        }
    mysofa_close(easy);
    for (int& n : neighbours_)
        if (n < 0 || n >= m)
            n = -1;
    if (!measurementDistances(positions_, radiusMin_, radiusMax_) || !detail::allFinite(delays_.data(), delays_.size()))
        throw std::runtime_error("cannot load " + path + " (bad measurement positions)");
}

void HrtfDatabase::preparePoles()
{
    // The pole's own responses are made at the set's largest measured distance.
    const auto n = static_cast<std::size_t>(filterLength_);
    constexpr float kAtPole = 0.99996f; // sin(89.5 degrees): a measurement this near is at the pole
    float highest = -1, lowest = 1;
    for (int i = 0; i < measurements_; ++i) {
        const float* p = &positions_[static_cast<std::size_t>(3 * i)];
        const float sine = p[2] / std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
        highest = std::max(highest, sine);
        lowest = std::min(lowest, sine);
    }
    const float edges[2] = {std::max(0.0f, highest), std::max(0.0f, -lowest)};
    std::vector<float> left(n), right(n);
    for (int side = 0; side < 2; ++side) {
        Pole& pole = poles_[side];
        pole.edgeSine = edges[side];
        pole.capped = edges[side] < kAtPole;
        pole.responses.assign(2 * n, 0.0f);
        pole.delays[0] = pole.delays[1] = 0;
        if (!pole.capped)
            continue;
        const float across = radiusMax_ * std::sqrt(1 - pole.edgeSine * pole.edgeSine);
        const float up = radiusMax_ * pole.edgeSine * (side == 0 ? 1 : -1);
        for (const float front : {across, -across}) {
            const float at[3] = {front, 0, up};
            float delay[2];
            interpolate(at, left.data(), right.data(), delay);
            for (std::size_t k = 0; k < n; ++k) {
                pole.responses[k] += 0.5f * left[k];
                pole.responses[n + k] += 0.5f * right[k];
            }
            pole.delays[0] += 0.5f * delay[0];
            pole.delays[1] += 0.5f * delay[1];
        }
    }
}

bool HrtfDatabase::readPrepared(const std::string& file, const std::string& key)
{
    std::error_code error;
    const auto size = std::filesystem::file_size(file, error);
    if (error || size < sizeof kPreparedMagic + 8 || size > kMaxPreparedBytes)
        return false;
    const auto contents = Foundation::readRegularFile(file);
    if (!contents.read() || contents.bytes.size() != size)
        return false;
    const std::vector<unsigned char> bytes(contents.bytes.begin(), contents.bytes.end());
    std::uint64_t stored = 0;
    std::memcpy(&stored, bytes.data() + bytes.size() - 8, 8);
    if (stored != checksum(bytes.data(), bytes.size() - 8))
        return false;
    Reader r{bytes.data(), bytes.size() - 8};
    char magic[sizeof kPreparedMagic];
    std::uint32_t keyLength = 0;
    if (!r.raw(magic, sizeof magic) || std::memcmp(magic, kPreparedMagic, sizeof magic) != 0 ||
        !r.value(keyLength) || keyLength != key.size() || r.left < keyLength ||
        std::memcmp(r.p, key.data(), keyLength) != 0)
        return false;
    r.p += keyLength;
    r.left -= keyLength;
    std::int32_t m = 0, n = 0;
    float radiusMin = 0, radiusMax = 0;
    if (!r.value(m) || !r.value(n) || !r.value(radiusMin) || !r.value(radiusMax) || m <= 0 ||
        m > kMaxMeasurements || n <= 0 || n > kMaxFilterLength || !(radiusMin > 0) || !(radiusMax >= radiusMin) ||
        !std::isfinite(radiusMax))
        return false;
    std::vector<float> positions, delays, responses;
    std::vector<int> neighbours;
    if (!r.array(positions, static_cast<std::size_t>(m) * 3) || !r.array(neighbours, static_cast<std::size_t>(m) * 6) ||
        !r.array(delays, static_cast<std::size_t>(m) * 2) ||
        !r.array(responses, static_cast<std::size_t>(m) * 2 * static_cast<std::size_t>(n)) || r.left != 0)
        return false;
    for (int i : neighbours)
        if (i < -1 || i >= m)
            return false;
    // Values no measured set has (a copy rewritten with its checksum made anew) would reach the
    // output: every position at a measuring distance (the stored nearest and farthest being those
    // of the positions), every response no louder than a measured one, every delay within the
    // filter's length.
    const float longest = static_cast<float>(n / sampleRate_);
    float nearest = 0, farthest = 0;
    if (!measurementDistances(positions, nearest, farthest) || nearest != radiusMin || farthest != radiusMax ||
        !std::all_of(delays.begin(), delays.end(), [&](float d) { return d >= 0 && d <= longest; }) ||
        !responsesPlausible(responses, static_cast<std::size_t>(n)))
        return false;
    measurements_ = m;
    filterLength_ = n;
    radiusMin_ = radiusMin;
    radiusMax_ = radiusMax;
    positions_ = std::move(positions);
    neighbours_ = std::move(neighbours);
    delays_ = std::move(delays);
    responses_ = std::move(responses);
    return true;
}

void HrtfDatabase::writePrepared(const std::string& file, const std::string& key) const
{
    Writer w;
    w.bytes.reserve(64 + key.size() + (positions_.size() + neighbours_.size() + delays_.size() + responses_.size()) * 4);
    w.raw(kPreparedMagic, sizeof kPreparedMagic);
    w.value(static_cast<std::uint32_t>(key.size()));
    w.raw(key.data(), key.size());
    w.value(static_cast<std::int32_t>(measurements_));
    w.value(static_cast<std::int32_t>(filterLength_));
    w.value(radiusMin_);
    w.value(radiusMax_);
    w.array(positions_);
    w.array(neighbours_);
    w.array(delays_);
    w.array(responses_);
    w.value(checksum(w.bytes.data(), w.bytes.size()));
    // A whole new file under a name of its own, then renamed over the old one: a reader never
    // sees half a file, and two processes writing at once both leave a whole one.
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(file).parent_path(), error);
    const std::string temporary = file + ".tmp." + std::to_string(::getpid());
    std::FILE* out = std::fopen(temporary.c_str(), "wb");
    bool ok = out && std::fwrite(w.bytes.data(), 1, w.bytes.size(), out) == w.bytes.size();
    ok = out && std::fclose(out) == 0 && ok;
    if (ok && std::rename(temporary.c_str(), file.c_str()) == 0)
        return;
    std::remove(temporary.c_str());
    Foundation::platformLog("Audio", "head-related set: could not keep the prepared copy " + file);
}

void HrtfDatabase::impulseResponses(float x, float y, float z, float* left, float* right) const
{
    const int n = filterLength_;
    // The direction at the measured distance (the nearest one the set has).
    float c[3] = {x, y, z};
    const float length = std::sqrt(x * x + y * y + z * z);
    if (!(length > 0) || !std::isfinite(length)) {
        c[0] = radiusMin_;
        c[1] = c[2] = 0;
    } else if (length > radiusMax_ || length < radiusMin_) {
        const float scale = (length > radiusMax_ ? radiusMax_ : radiusMin_) / length;
        for (float& v : c)
            v *= scale;
    }
    float delay[2];
    const float radius = std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
    const float sine = c[2] / radius;
    const Pole* pole = sine >= 0 ? &poles_[0] : &poles_[1];
    const float beyond = std::abs(sine) - pole->edgeSine;
    if (!pole->capped || !(beyond > 0)) {
        interpolate(c, left, right, delay);
    } else {
        // Beyond the last measured ring towards a pole no measurement is nearest in a meaningful
        // way (at the pole all of the ring are equally near, and rounding picks any of them). The
        // responses there go over, by elevation, from those at the ring's elevation in the same
        // azimuth to the pole's own, made evenly from the front and the back of the ring.
        const float edgeElevation = std::asin(std::min(1.0f, pole->edgeSine));
        const float elevation = std::asin(std::min(1.0f, std::abs(sine)));
        const float toPole = std::clamp((elevation - edgeElevation) / (std::numbers::pi_v<float> / 2 - edgeElevation), 0.0f, 1.0f);
        const float horizontal = std::sqrt(c[0] * c[0] + c[1] * c[1]);
        if (horizontal > 0 && toPole < 1) {
            const float across = radius * std::cos(edgeElevation) / horizontal;
            const float atRing[3] = {c[0] * across, c[1] * across,
                                     std::copysign(radius * pole->edgeSine, sine)};
            interpolate(atRing, left, right, delay);
        } else {
            std::fill(left, left + n, 0.0f);
            std::fill(right, right + n, 0.0f);
            delay[0] = delay[1] = 0;
        }
        const float keep = horizontal > 0 ? 1 - toPole : 0;
        const float* own = pole->responses.data();
        for (int k = 0; k < n; ++k) {
            left[k] = left[k] * keep + own[k] * (1 - keep);
            right[k] = right[k] * keep + own[n + k] * (1 - keep);
        }
        for (int ear = 0; ear < 2; ++ear)
            delay[ear] = delay[ear] * keep + pole->delays[ear] * (1 - keep);
    }
    // Sets that keep the interaural delay apart from the responses: fold it back in.
    auto shift = [this, n](float* ir, float delaySeconds) {
        const int samples = static_cast<int>(std::lround(delaySeconds * sampleRate_));
        if (samples <= 0)
            return;
        const int keep = std::max(0, n - samples);
        std::memmove(ir + std::min(samples, n), ir, static_cast<std::size_t>(keep) * sizeof(float));
        std::fill(ir, ir + std::min(samples, n), 0.0f);
    };
    shift(left, delay[0]);
    shift(right, delay[1]);
}

void HrtfDatabase::interpolate(const float* c, float* left, float* right, float* delay) const
{
    const int n = filterLength_;
    auto distance = [&](int i) {
        const float* p = &positions_[static_cast<std::size_t>(3 * i)];
        const float dx = c[0] - p[0], dy = c[1] - p[1], dz = c[2] - p[2];
        return std::sqrt(dx * dx + dy * dy + dz * dz);
    };
    int nearest = 0;
    float best = std::numeric_limits<float>::infinity();
    for (int i = 0; i < measurements_; ++i) {
        const float* p = &positions_[static_cast<std::size_t>(3 * i)];
        const float dx = c[0] - p[0], dy = c[1] - p[1], dz = c[2] - p[2];
        const float d2 = dx * dx + dy * dy + dz * dz;
        if (d2 < best) {
            best = d2;
            nearest = i;
        }
    }
    auto responseOf = [&](int i) { return &responses_[static_cast<std::size_t>(i) * 2 * static_cast<std::size_t>(n)]; };
    const float d = distance(nearest);
    if (d < 1e-5f) {
        const float* ir = responseOf(nearest);
        std::memcpy(left, ir, static_cast<std::size_t>(n) * sizeof(float));
        std::memcpy(right, ir + n, static_cast<std::size_t>(n) * sizeof(float));
        delay[0] = delays_[static_cast<std::size_t>(2 * nearest)];
        delay[1] = delays_[static_cast<std::size_t>(2 * nearest + 1)];
    } else {
        // The nearest measurement, and along each axis the closer of its two neighbours (the one
        // there is when only one is), by inverse distance.
        const int* around = &neighbours_[static_cast<std::size_t>(6 * nearest)];
        int use[3];
        float weights[3];
        int used = 0;
        for (int axis = 0; axis < 3; ++axis) {
            const int a = around[2 * axis], b = around[2 * axis + 1];
            int pick = -1;
            float da = 0;
            if (a >= 0 && b >= 0) {
                const float d0 = distance(a), d1 = distance(b);
                if (std::abs(d0 - d1) >= 1e-5f) {
                    pick = d0 < d1 ? a : b;
                    da = std::min(d0, d1);
                }
            } else if (a >= 0 || b >= 0) {
                pick = a >= 0 ? a : b;
                da = distance(pick);
            }
            if (pick >= 0 && da > 0) {
                use[used] = pick;
                weights[used++] = 1.0f / da;
            }
        }
        float total = 1.0f / d;
        const float* ir = responseOf(nearest);
        for (int k = 0; k < n; ++k) {
            left[k] = ir[k] * total;
            right[k] = ir[n + k] * total;
        }
        delay[0] = delays_[static_cast<std::size_t>(2 * nearest)] * total;
        delay[1] = delays_[static_cast<std::size_t>(2 * nearest + 1)] * total;
        for (int j = 0; j < used; ++j) {
            const float w = weights[j];
            const float* other = responseOf(use[j]);
            for (int k = 0; k < n; ++k) {
                left[k] += other[k] * w;
                right[k] += other[n + k] * w;
            }
            delay[0] += delays_[static_cast<std::size_t>(2 * use[j])] * w;
            delay[1] += delays_[static_cast<std::size_t>(2 * use[j] + 1)] * w;
            total += w;
        }
        const float scale = 1.0f / total;
        for (int k = 0; k < n; ++k) {
            left[k] *= scale;
            right[k] *= scale;
        }
        delay[0] *= scale;
        delay[1] *= scale;
    }
}

} // namespace Audio::Dsp
