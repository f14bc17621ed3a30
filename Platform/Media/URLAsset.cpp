/*
 * Probes a local media file once, on first demand, and serves its duration, track kinds and common
 * metadata from the cached result. probe() runs under std::call_once. It opens the file with
 * openLocalFile and reads the stream information. It collects attached pictures as artwork, marks
 * audio and video presence and keeps the longest finite video stream length. It then asks
 * AudioFile for the audio's exact length, falls back to the container's duration, and finally puts
 * title and artist ahead of the artwork. Each public getter goes through probe(), so whichever is
 * called first pays for the probe.
 */
#include "URLAsset.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
}

#include "Platform/Audio/LocalMediaFile.h"

#include "Platform/Audio/AudioFile.h"
#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/PlatformLog.h"

#include <algorithm>
#include <cmath>

namespace Media {

namespace {

// Timescale handed to Time::makeWithSeconds together with the probed seconds.
constexpr std::int32_t kDurationTimescale = 1'000'000;

std::optional<std::string> tag(const AVDictionary* dictionary, const char* key)
{
    const AVDictionaryEntry* entry = av_dict_get(dictionary, key, nullptr, 0);
    // An empty value counts as absent, so an empty title tag yields no metadata item rather than
    // an empty one.
    if (!entry || !entry->value || entry->value[0] == '\0') {
        return std::nullopt;
    }
    return std::string(entry->value);
}

// The container's tag, else the first stream's that carries it.
std::optional<std::string> firstTag(const AVFormatContext* context, const char* key)
{
    if (auto value = tag(context->metadata, key)) {
        return value;
    }
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        if (auto value = tag(context->streams[i]->metadata, key)) {
            return value;
        }
    }
    return std::nullopt;
}

double streamSeconds(const AVStream* stream)
{
    // NaN marks an unknown length; callers test it with std::isfinite. Example: duration 90000
    // with time base 1/90000 gives 1.0 second.
    if (stream->duration == AV_NOPTS_VALUE || stream->duration <= 0) {
        return NAN;
    }
    return static_cast<double>(stream->duration) * av_q2d(stream->time_base);
}

} // namespace

std::shared_ptr<URLAsset> URLAsset::make(const Foundation::URL& url) { return std::make_shared<URLAsset>(url); }

const URLAsset::Probe& URLAsset::probe() const
{
    // Concurrent first callers wait for the one probe. The early returns below still complete the
    // call_once, so a failed probe is not retried and probe_ keeps its default values.
    std::call_once(once_, [this] {
        if (!url_.isFileURL()) {
            Foundation::platformLog("Media", "asset: not a file URL: " + url_.absoluteString());
            return;
        }
        std::string error;
        Audio::detail::OpenedFile file = Audio::detail::openLocalFile(url_.path(), &error);
        if (!file) {
            Foundation::platformLog("Media", "asset: cannot open " + url_.path() + ": " + error);
            return;
        }
        AVFormatContext* context = file.get();
        // Not fatal: probing continues with whatever the container header already gave.
        if (avformat_find_stream_info(context, nullptr) < 0) {
            Foundation::platformLog("Media", "asset: no stream information in " + url_.path());
        }
        double seconds = NAN;
        for (unsigned i = 0; i < context->nb_streams; ++i) {
            const AVStream* stream = context->streams[i];
            const auto type = stream->codecpar->codec_type;
            // Cover art is carried as a video stream. Skipping it here keeps it from setting
            // hasVideo or contributing a duration.
            if (stream->disposition & AV_DISPOSITION_ATTACHED_PIC) {
                if (stream->attached_pic.size > 0) {
                    MetadataItem artwork{kMetadataCommonKeyArtwork, std::nullopt,
                                         std::vector<std::uint8_t>(stream->attached_pic.data,
                                                                   stream->attached_pic.data + stream->attached_pic.size)};
                    probe_.metadata.push_back(std::move(artwork));
                }
                continue;
            }
            if (type == AVMEDIA_TYPE_VIDEO) {
                probe_.hasVideo = true;
                const double videoSeconds = streamSeconds(stream);
                // Keeps the longest finite video length; streams of unknown length are ignored.
                if (std::isfinite(videoSeconds)) seconds = std::isfinite(seconds) ? std::max(seconds, videoSeconds) : videoSeconds;
            } else if (type == AVMEDIA_TYPE_AUDIO) {
                probe_.hasAudio = true;
            }
        }
        if (probe_.hasAudio) {
            // The audio's exact length, as the player will play it.
            try {
                // Opens the file again for audio. Its length in frames over the sample rate gives
                // seconds, e.g. 441000 frames at 44100 Hz is 10 seconds, and the longer of this
                // and the video length wins.
                Audio::AudioFile audio(url_);
                const double audioSeconds =
                    static_cast<double>(audio.length()) / audio.processingFormat().sampleRate();
                seconds = std::isfinite(seconds) ? std::max(seconds, audioSeconds) : audioSeconds;
            } catch (const Foundation::Error& e) {
                // Unreadable audio is reported as no audio; any video length found above is kept.
                probe_.hasAudio = false;
                Foundation::platformLog("Media", "asset: audio not readable: " + e.localizedDescription());
            }
        }
        // Last resort, used only when no track gave a finite length but some media exists. The
        // container duration is in AV_TIME_BASE units, e.g. 5000000 becomes 5 seconds.
        if (!std::isfinite(seconds) && (probe_.hasAudio || probe_.hasVideo) && context->duration != AV_NOPTS_VALUE &&
            context->duration > 0) {
            seconds = static_cast<double>(context->duration) / AV_TIME_BASE;
        }
        probe_.duration = Time::makeWithSeconds(seconds, kDurationTimescale);
        // Title and artist go before the artwork.
        std::vector<MetadataItem> texts;
        if (auto title = firstTag(context, "title")) texts.push_back({kMetadataCommonKeyTitle, title, std::nullopt});
        if (auto artist = firstTag(context, "artist")) texts.push_back({kMetadataCommonKeyArtist, artist, std::nullopt});
        // Inserting at the front keeps the order title, artist, artwork, whichever of them exist.
        probe_.metadata.insert(probe_.metadata.begin(), texts.begin(), texts.end());
    });
    // Once call_once has finished, probe_ is not written again, so the returned reference stays
    // unchanged.
    return probe_;
}

Time URLAsset::duration() const { return probe().duration; }
std::vector<MetadataItem> URLAsset::commonMetadata() const { return probe().metadata; }
bool URLAsset::hasAudio() const { return probe().hasAudio; }
bool URLAsset::hasVideo() const { return probe().hasVideo; }

} // namespace Media
