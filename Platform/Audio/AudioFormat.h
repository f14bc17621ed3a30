#pragma once
// Audio formats. The processing format is deinterleaved (planar) 32-bit float.
#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace Audio {

enum class SampleFormat { Float32, Int16, Int24, Int32 };

// Settings keys of a file format, as a writer takes them.
struct AudioSettings {
    double sampleRate = 44100;
    int channelCount = 2;
    SampleFormat sampleFormat = SampleFormat::Float32;
    int bitRate = 0; // encoded formats: bits per second; 0 picks the default (256 kbit/s stereo AAC)
    // AAC files: the largest absolute sample value the writer will be given, when the caller knows
    // it (a song's measured peak times the gain applied to it). The writer then keeps only the
    // headroom that peak needs, none when it stays under the encoder's limit; unknown keeps room
    // for samples up to about 15 (24 dB), at some cost in quality.
    std::optional<double> peakBound;
    // AAC files: encode independent stretches of the song on several cores at once (faster on a
    // multi-core machine; each frame is still FFmpeg's own encode of its samples, but the file is
    // not bit for bit what one encoder would write). Off, or where the process may use only one
    // core: one encoder runs through the song.
    bool encodeInParallel = false;
};

class AudioFormat {
public:
    AudioFormat() = default;
    // Standard format: deinterleaved float at `sampleRate` with `channels` channels.
    AudioFormat(double sampleRate, int channels) : sampleRate_(sampleRate), channelCount_(channels) {}
    static AudioFormat standard(double sampleRate, int channels) { return AudioFormat(sampleRate, channels); }

    double sampleRate() const { return sampleRate_; }
    int channelCount() const { return channelCount_; }
    bool isValid() const { return sampleRate_ > 0 && channelCount_ > 0; }
    AudioSettings settings() const { return AudioSettings{sampleRate_, channelCount_, SampleFormat::Float32, 0, std::nullopt, false}; }

    bool operator==(const AudioFormat&) const = default;

private:
    double sampleRate_ = 0;
    int channelCount_ = 0;
};

} // namespace Audio
