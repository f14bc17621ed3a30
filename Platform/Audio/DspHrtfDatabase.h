#pragma once
// The measured head-related impulse-response set (read with libmysofa), prepared for one rate and
// kept as a prepared copy in the cache folder.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Audio::Dsp {

// A set of head-related impulse responses prepared for one rate (loudness-normalised, resampled,
// measurement positions in Cartesian form, each measurement's neighbours along azimuth, elevation
// and radius). A direction's responses are interpolated from the nearest measurement and its
// closer neighbour along each axis, weighted by inverse distance, with any interaural delay the
// set keeps apart folded back into the responses. Beyond the last measured ring towards a pole
// the set has no measurement of, they go over to the pole's own responses, made evenly from the
// front and the back of that ring, so that a source above or below is not heard to one side.
//
// Preparing a set from its .sofa file takes about 80 ms as a fresh process's first load (HDF5
// parsing, the neighbour search). The prepared set is therefore kept as a file of its own in a
// cache folder, keyed by the source file (path, size, modification time) and the rate, with a
// checksum; later loads read that file instead (about 10 ms as a fresh process's first load; see
// bench_audio_graph) and fall back to the .sofa file when it is missing, stale, damaged or holds
// values no measured set has.
class HrtfDatabase {
public:
    static constexpr const char* kDefaultPath = "/usr/share/libmysofa/default.sofa";

    // The process-wide set for `sampleRate`, loaded from kDefaultPath on first use (cached as
    // above in defaultCacheFolder()). Null when it cannot be loaded (the reason is logged once).
    static std::shared_ptr<HrtfDatabase> shared(double sampleRate);
    // Where prepared sets are kept: <caches>/HeadRelated.
    static std::string defaultCacheFolder();

    // Loads the set at `path` for `sampleRate`, through the prepared copy in `cacheFolder` (empty:
    // no cache, always from the file). Throws std::runtime_error naming the file when it cannot.
    HrtfDatabase(const std::string& path, double sampleRate, const std::string& cacheFolder);
    // The same with defaultCacheFolder().
    HrtfDatabase(const std::string& path, double sampleRate);
    ~HrtfDatabase();
    HrtfDatabase(const HrtfDatabase&) = delete;
    HrtfDatabase& operator=(const HrtfDatabase&) = delete;

    // The checksum a prepared copy ends with, over all of its bytes before it.
    static std::uint64_t preparedChecksum(const unsigned char* data, std::size_t size);

    int filterLength() const { return filterLength_; }
    double sampleRate() const { return sampleRate_; }
    int measurementCount() const { return measurements_; }
    // True when this set came from the prepared copy rather than the .sofa file.
    bool loadedFromCache() const { return loadedFromCache_; }

    // Responses (filterLength floats each) for the direction (x, y, z) in the set's own frame:
    // +x front, +y left, +z up. Any length (zero: straight ahead). The set is immutable once
    // loaded: thread-safe, lock-free, no allocation.
    void impulseResponses(float x, float y, float z, float* left, float* right) const;

private:
    // Towards a pole beyond the last measured ring (see impulseResponses): the ring's sine of
    // elevation, and the pole's own responses (unshifted) and delays.
    struct Pole {
        bool capped = false;
        float edgeSine = 1;
        std::vector<float> responses; // 2 x filterLength
        float delays[2] = {0, 0};
    };

    void prepareFromFile(const std::string& path);
    void preparePoles();
    // The responses (unshifted) and delays interpolated for `c`, a point at a measured distance.
    void interpolate(const float* c, float* left, float* right, float* delay) const;
    bool readPrepared(const std::string& file, const std::string& key);
    void writePrepared(const std::string& file, const std::string& key) const;

    int filterLength_ = 0;
    int measurements_ = 0;
    double sampleRate_ = 0;
    bool loadedFromCache_ = false;
    float radiusMin_ = 1, radiusMax_ = 1;
    std::vector<float> positions_;  // measurements x 3 (Cartesian, metres)
    std::vector<int> neighbours_;   // measurements x 6 (-1: none)
    std::vector<float> delays_;     // measurements x 2 (seconds)
    std::vector<float> responses_;  // measurements x 2 x filterLength
    Pole poles_[2];                 // above, below
};

} // namespace Audio::Dsp
