#pragma once
// The process-wide output every running engine is mixed into.
//
// Kinds, chosen by $THRUMBELT_AUDIO_OUTPUT (or setKindForTesting):
//  - "device": the real sound card through Qt Multimedia (the app's default; falls back to
//    "null" when no device exists);
//  - "null": consumes audio at real-time pace without playing it (a machine without sound card);
//  - "capture:/path/file.wav": writes everything played to a WAV file (to hear or check it).
// Pace: under the real main-loop driver "null" and "capture" pull on a thread of their own at
// real-time pace; under the virtual driver they pull on the main loop as virtual time advances
// (every 10 ms of virtual time), so tests are deterministic.
#include <memory>
#include <string>

namespace Audio {

// Something that produces interleaved stereo float frames at the device rate. render() is called
// on the output's render thread (the main thread under the virtual driver) and must fill all
// `frames` frames (silence when it has nothing).
class RenderSource {
public:
    virtual ~RenderSource() = default;
    virtual void render(float* interleavedStereo, int frames) = 0;
};

class OutputDevice {
public:
    static constexpr double kSampleRate = 44100.0;
    static constexpr int kChannels = 2;

    static OutputDevice& shared();

    // Sources are mixed (summed) in the order added. Held weakly: a destroyed source drops out
    // (when the render thread held the last reference, the source is destroyed on that thread).
    // removeSource returns only once no render call of that source is running, so never call it
    // while holding a lock that render() takes; calling it from inside render() is fine.
    void addSource(const std::shared_ptr<RenderSource>& source);
    void removeSource(const RenderSource* source);

    std::string kind() const;                 // "device", "null" or "capture"
    std::string capturePath() const;          // "" unless capturing
    // Test hook: switches kind ("null", "capture:/path.wav", "device"); closes a capture file.
    void setKindForTesting(const std::string& kind);
    // Finishes the capture file's header so far (the file stays valid while capture goes on).
    void flushCapture();

    ~OutputDevice();

private:
    OutputDevice();
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace Audio
