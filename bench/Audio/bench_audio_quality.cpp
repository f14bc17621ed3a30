// Sound quality of the boosted .m4a writer beside FFmpeg's own AAC encoder at the same bit rate:
// generated material (centre-heavy and wide stereo, mono, quiet songs at -40 and -60 dBFS peaks,
// and boosted songs whose samples go beyond full scale), each written by our writer the way the
// export writes it and by the ffmpeg tool, both decoded by the ffmpeg tool to float, aligned by
// cross-correlation and compared with the reference (input x gain) without level matching.
// Prints one table row per material: SNR and level of both, and the peak kept; for boosted rows
// also FFmpeg's encode of the same material at gain 1 (what a boosted file is held against).
// With THRUMBELT_BENCH_KEEP=<folder> our files are kept there (to try them in other players).
#include "AudioBenchSupport.h"

#include "tests/Platform/Audio/AacQuality.h"

#include "Platform/Audio/AudioFile.h"
#include "Platform/Audio/AudioFilePeak.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

struct Material {
    const char* label;
    int channels;
    double width;
    float peak;
    float gain;
};

const Material kMaterials[] = {
    {"centre-heavy stereo", 2, 0.0, 0.9f, 1.0f},
    {"wide stereo", 2, 1.0, 0.9f, 1.0f},
    {"mono", 1, 0.0, 0.9f, 1.0f},
    {"quiet, -40 dBFS peak", 2, 0.0, 0.01f, 1.0f},
    {"quiet, -60 dBFS peak", 2, 0.0, 0.001f, 1.0f},
    {"boosted x2.5 centre-heavy", 2, 0.0, 0.9f, 2.5f},
    {"boosted x2.5 wide", 2, 1.0, 0.9f, 2.5f},
    {"boosted x10 centre-heavy", 2, 0.0, 0.9f, 10.0f},
    {"boosted x2.5 mono", 1, 0.0, 0.9f, 2.5f},
};

constexpr double kSeconds = 30; // three stretches for the parallel encode

// Our export: the source is read, its peak measured in a decode-only pass, then every sample is
// multiplied by the gain and written with that peak bound.
void exportWithWriter(const std::string& source, const std::string& target, float gain, bool inParallel)
{
    Audio::AudioFile in(Foundation::URL::fileURL(source));
    Audio::AudioSettings settings = in.processingFormat().settings();
    settings.peakBound = gain * Audio::measureFilePeak(Foundation::URL::fileURL(source));
    settings.encodeInParallel = inParallel;
    Audio::AudioFile out(Foundation::URL::fileURL(target), settings);
    Audio::PCMBuffer chunk(in.processingFormat(), 65536);
    for (;;) {
        in.read(chunk);
        if (chunk.frameLength() == 0) break;
        for (int c = 0; c < chunk.channelCount(); ++c)
            for (Audio::FrameCount i = 0; i < chunk.frameLength(); ++i) chunk.channelData(c)[i] *= gain;
        out.write(chunk);
    }
    out.close();
}

} // namespace

int main()
{
    const std::string folder = AudioBench::temporaryFolder();
    std::printf("AAC quality against the reference (input x gain), no level matching; same bit rate (128 kbit/s per channel)\n");
    std::printf("(ours: one encoder; par: stretches encoded in parallel, as the export writes)\n");
    std::printf("%-28s %5s | %9s %9s %9s %7s %9s | %9s %9s | %9s %9s | %s\n", "material", "gain", "SNR ours", "SNR par", "SNR ffm", "diff",
                "ffm g1", "lvl ours", "lvl ffm", "peak ours", "peak ffm", "config ours");
    const char* keep = std::getenv("THRUMBELT_BENCH_KEEP");
    for (const Material& m : kMaterials) {
        const AacQuality::Signal source = AacQuality::music(m.channels, m.width, m.peak, kSeconds);
        const AacQuality::Signal reference = AacQuality::scaled(source, m.gain);
        const std::string wav = folder + "/source.wav", boostedWav = folder + "/boosted.wav";
        const std::string ours = folder + "/ours.m4a", tool = folder + "/tool.m4a";
        AacQuality::writeWav(wav, source);
        AacQuality::writeWav(boostedWav, reference);
        const std::string parallel = folder + "/parallel.m4a";
        exportWithWriter(wav, ours, m.gain, false);
        exportWithWriter(wav, parallel, m.gain, true);
        if (!AacQuality::encodeWithTool(boostedWav, tool, 128000 * m.channels)) {
            std::fprintf(stderr, "the ffmpeg tool failed\n");
            return 1;
        }
        const auto a = AacQuality::measure(reference, AacQuality::decodeWithTool(ours, m.channels));
        const auto b = AacQuality::measure(reference, AacQuality::decodeWithTool(tool, m.channels));
        const auto par = AacQuality::measure(reference, AacQuality::decodeWithTool(parallel, m.channels));
        double unboosted = b.snrDb;
        if (m.gain != 1.0f) {
            if (!AacQuality::encodeWithTool(wav, tool, 128000 * m.channels)) return 1;
            unboosted = AacQuality::measure(source, AacQuality::decodeWithTool(tool, m.channels)).snrDb;
        }
        const auto asc = AacQuality::audioSpecificConfig(ours);
        std::printf("%-28s %5.1f | %9.2f %9.2f %9.2f %+7.2f %9.2f | %+9.3f %+9.3f | %+9.2f %+9.2f | %d (%d ch)\n", m.label, m.gain, a.snrDb, par.snrDb,
                    b.snrDb, a.snrDb - b.snrDb, unboosted, a.levelDb, b.levelDb, a.peakRatioDb, b.peakRatioDb,
                    AacQuality::channelConfiguration(asc), AacQuality::declaredChannels(asc));
        if (keep) {
            std::string name = m.label;
            for (char& ch : name)
                if (!std::isalnum(static_cast<unsigned char>(ch)) && ch != '.') ch = '-';
            std::filesystem::create_directories(keep);
            std::filesystem::copy_file(ours, std::string(keep) + "/" + name + ".m4a", std::filesystem::copy_options::overwrite_existing);
        }
    }
    std::printf("Goal: our SNR within 1 dB of FFmpeg's at gain 1 (ffm g1; equal when no headroom is needed); boosted rows keep level and peak (0 dB)\n");
    std::filesystem::remove_all(folder);
    return 0;
}
