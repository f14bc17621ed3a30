#pragma once
// Measuring an encoded file against the signal it was made from, as a listener's player would
// hear it: the ffmpeg tool decodes the file to float, the decoded audio is aligned with the
// reference by cross-correlation, and the SNR is taken without any level matching (a level error
// counts as noise). Also: generated test material, FFmpeg's own AAC encode of the same samples,
// and the decoder configuration (AudioSpecificConfig) the file carries. Shared by the quality test
// and the quality benchmark; needs the ffmpeg and ffprobe tools.
#include "Platform/Audio/AudioFile.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <string>
#include <vector>

namespace AacQuality {

using Signal = std::vector<std::vector<float>>; // one vector per channel

inline std::string quotedPath(const std::string& s)
{
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Reads everything a shell command prints.
inline std::string commandOutput(const std::string& command)
{
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return out;
    char buffer[1 << 16];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    ::pclose(pipe);
    return out;
}

inline float peakOf(const Signal& s)
{
    float p = 0;
    for (const auto& c : s)
        for (float v : c) p = std::max(p, std::fabs(v));
    return p;
}

inline Signal scaled(Signal s, float gain)
{
    for (auto& c : s)
        for (float& v : c) v *= gain;
    return s;
}

// Music-like material: a few harmonic tones with vibrato and a slow envelope, plucks (attacks),
// and pink-ish noise, peak-normalised to `peak`. `width` 0 gives a centre-heavy mix (both channels
// nearly the same), 1 a wide one (independent parts on the left and right); `channels` 1 or 2.
inline Signal music(int channels, double width, float peak, double seconds, int rate = 44100)
{
    const auto frames = static_cast<std::size_t>(seconds * rate);
    Signal s(static_cast<std::size_t>(channels), std::vector<float>(frames));
    std::uint32_t seed = 12345;
    auto noise = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<double>(seed >> 8) / static_cast<double>(1u << 24) * 2.0 - 1.0;
    };
    const double base[2] = {196.0, 261.6};
    double pinkL = 0, pinkR = 0;
    for (std::size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / rate;
        double part[2] = {0, 0};
        for (int p = 0; p < 2; ++p) {
            const double f = base[p] * (1 + 0.004 * std::sin(2 * std::numbers::pi * 5 * t));
            const double envelope = 0.6 + 0.4 * std::sin(2 * std::numbers::pi * (0.3 + 0.2 * p) * t);
            for (int h = 1; h <= 8; ++h) part[p] += envelope * std::sin(2 * std::numbers::pi * f * h * t + p + h) / (h * h * 0.7 + 0.3);
            const double beat = std::fmod(t + 0.25 * p, 0.5);
            part[p] += 0.8 * std::exp(-beat * 30) * std::sin(2 * std::numbers::pi * 1800 * (1 + p * 0.3) * beat);
        }
        pinkL = 0.97 * pinkL + 0.03 * noise();
        pinkR = 0.97 * pinkR + 0.03 * noise();
        const double centre = 0.5 * (part[0] + part[1]) + 2.0 * pinkL;
        double left = centre, right = centre + 0.05 * (pinkR - pinkL);
        if (channels == 2) {
            left = (1 - width) * centre + width * (part[0] + 2.0 * pinkL);
            right = (1 - width) * right + width * (part[1] + 2.0 * pinkR);
        }
        s[0][i] = static_cast<float>(left);
        if (channels == 2) s[1][i] = static_cast<float>(right);
    }
    return scaled(std::move(s), peak / peakOf(s));
}

// Writes a float WAV of `signal` through the platform's writer.
inline void writeWav(const std::string& path, const Signal& signal, int rate = 44100)
{
    const auto channels = static_cast<int>(signal.size());
    Audio::AudioFile file(Foundation::URL::fileURL(path), Audio::AudioSettings{static_cast<double>(rate), channels, Audio::SampleFormat::Float32, 0, std::nullopt, false});
    std::vector<const float*> data;
    for (const auto& c : signal) data.push_back(c.data());
    file.writeFrames(data.data(), static_cast<Audio::FrameCount>(signal.front().size()));
    file.close();
}

// FFmpeg's own AAC encode of `signal` at `bitRate` (the ffmpeg tool, its native encoder).
inline bool encodeWithTool(const std::string& wavPath, const std::string& m4aPath, int bitRate)
{
    const std::string command = "ffmpeg -hide_banner -nostdin -v error -y -i " + quotedPath(wavPath) + " -c:a aac -b:a " +
                                std::to_string(bitRate) + " " + quotedPath(m4aPath) + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

// The ffmpeg tool's decode of `path` to float, in the file's own channel count `channels`.
inline Signal decodeWithTool(const std::string& path, int channels)
{
    const std::string raw = commandOutput("ffmpeg -hide_banner -nostdin -v error -i " + quotedPath(path) + " -f f32le -c:a pcm_f32le - 2>/dev/null");
    const std::size_t frames = raw.size() / (sizeof(float) * static_cast<std::size_t>(channels));
    Signal s(static_cast<std::size_t>(channels), std::vector<float>(frames));
    const auto* data = reinterpret_cast<const float*>(raw.data());
    for (std::size_t i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c) s[static_cast<std::size_t>(c)][i] = data[i * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)];
    return s;
}

// The lag (decoded[i + lag] ~ reference[i]) with the largest cross-correlation within +-maxLag,
// over a stretch in the middle of the signal.
inline int alignmentLag(const Signal& reference, const Signal& decoded, int maxLag = 2048)
{
    const auto n = static_cast<std::int64_t>(std::min(reference.front().size(), decoded.front().size()));
    const std::int64_t from = n / 3, length = std::min<std::int64_t>(n / 3, 16384);
    int best = 0;
    double bestValue = -1e300;
    for (int lag = -maxLag; lag <= maxLag; ++lag) {
        if (from + lag < 0 || from + lag + length > n) continue;
        double sum = 0;
        for (std::size_t c = 0; c < reference.size(); ++c)
            for (std::int64_t i = from; i < from + length; ++i)
                sum += static_cast<double>(reference[c][static_cast<std::size_t>(i)]) * decoded[c][static_cast<std::size_t>(i + lag)];
        if (sum > bestValue) bestValue = sum, best = lag;
    }
    return best;
}

struct Measure {
    double snrDb = 0;      // 10 log10(sum ref^2 / sum (ref - decoded)^2), all channels
    double levelDb = 0;    // RMS of decoded over RMS of reference
    double peakRatioDb = 0; // decoded peak over reference peak
    int lag = 0;
    std::size_t frames = 0; // frames compared
};

// Compares the aligned decode with the reference, leaving out the first and last 4096 frames.
inline Measure measure(const Signal& reference, const Signal& decoded)
{
    Measure m;
    if (decoded.size() != reference.size() || decoded.front().empty()) return m;
    m.lag = alignmentLag(reference, decoded);
    const auto n = static_cast<std::int64_t>(reference.front().size());
    const auto d = static_cast<std::int64_t>(decoded.front().size());
    const std::int64_t from = 4096, to = std::min(n, d - m.lag) - 4096;
    double signal = 0, error = 0, decodedPower = 0;
    float refPeak = 0, decPeak = 0;
    for (std::size_t c = 0; c < reference.size(); ++c)
        for (std::int64_t i = from; i < to; ++i) {
            const double r = reference[c][static_cast<std::size_t>(i)];
            const double x = decoded[c][static_cast<std::size_t>(i + m.lag)];
            signal += r * r;
            error += (r - x) * (r - x);
            decodedPower += x * x;
            refPeak = std::max(refPeak, static_cast<float>(std::fabs(r)));
            decPeak = std::max(decPeak, static_cast<float>(std::fabs(x)));
        }
    m.frames = static_cast<std::size_t>(std::max<std::int64_t>(0, to - from));
    m.snrDb = 10 * std::log10(signal / std::max(error, 1e-30));
    m.levelDb = 10 * std::log10(decodedPower / std::max(signal, 1e-30));
    m.peakRatioDb = 20 * std::log10(decPeak / std::max(refPeak, 1e-30f));
    return m;
}

// The file's AudioSpecificConfig as ffprobe reads it from the container (empty when none).
inline std::vector<std::uint8_t> audioSpecificConfig(const std::string& path)
{
    const std::string out = commandOutput("ffprobe -v error -select_streams a:0 -show_streams -show_data " + quotedPath(path) + " 2>/dev/null");
    std::vector<std::uint8_t> bytes;
    auto at = out.find("extradata=");
    if (at == std::string::npos) return bytes;
    // Hex dump lines: "00000000: 1210 56e5 00                             ..V.."
    std::size_t line = out.find('\n', at) + 1;
    while (line > 0 && line < out.size()) {
        const std::size_t end = std::min(out.find('\n', line), out.size());
        const std::string text = out.substr(line, end - line);
        if (text.size() < 10 || text[8] != ':') break;
        const std::string hex = text.substr(10, 40);
        for (std::size_t i = 0; i + 1 < hex.size(); ++i) {
            if (hex[i] == ' ') continue;
            bytes.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
            ++i;
        }
        line = end + 1;
    }
    return bytes;
}

inline std::uint32_t bitsAt(const std::vector<std::uint8_t>& data, std::size_t from, int count)
{
    std::uint32_t v = 0;
    for (int i = 0; i < count; ++i, ++from)
        v = (v << 1) | (from / 8 < data.size() ? (data[from / 8] >> (7 - from % 8)) & 1u : 0u);
    return v;
}

// The channel configuration field of an AAC-LC AudioSpecificConfig (0: a program configuration follows).
inline int channelConfiguration(const std::vector<std::uint8_t>& asc)
{
    return asc.size() < 2 ? -1 : static_cast<int>(bitsAt(asc, 9, 4));
}

// The number of channels the decoder configuration declares: that of the channel configuration
// (1...6; 7: eight), or with configuration 0 the channels its program configuration lists (front,
// side and back single-channel elements count one, channel pairs two; low-frequency elements one).
inline int declaredChannels(const std::vector<std::uint8_t>& asc)
{
    const int config = channelConfiguration(asc);
    if (config == 7) return 8;
    if (config != 0) return config;
    std::size_t bit = 16 + 4 + 2 + 4; // ASC header, element tag, object type, rate index
    const auto front = static_cast<int>(bitsAt(asc, bit, 4)), side = static_cast<int>(bitsAt(asc, bit + 4, 4)),
               back = static_cast<int>(bitsAt(asc, bit + 8, 4)), lfe = static_cast<int>(bitsAt(asc, bit + 12, 2));
    bit += 4 + 4 + 4 + 2 + 3 + 4; // front, side, back, lfe, assoc, cc counts
    for (int flag = 0; flag < 3; ++flag) {
        const bool present = bitsAt(asc, bit, 1) != 0;
        bit += 1 + (present ? (flag == 2 ? 3 : 4) : 0);
    }
    int channels = lfe;
    for (int e = 0; e < front + side + back; ++e, bit += 5) channels += bitsAt(asc, bit, 1) ? 2 : 1;
    return channels;
}

} // namespace AacQuality
