/*
 * Opens a file through the same FFmpeg decoder the audio file reader uses, then reads metadata
 * from its format context. probeAudioFile turns an open failure into a reason plus a verdict on
 * whether it will repeat. Otherwise it fills in title, artist, album and whether an attached
 * picture exists. readEmbeddedPicture copies the attached picture's packet bytes.
 */
#include "TagReader.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
}

#include "Platform/Audio/AudioFile.h"
#include "Platform/Audio/FFmpegDecoder.h"
#include "Platform/Foundation/Error.h"

#include <exception>
#include <memory>

namespace Media {

namespace {

using Audio::detail::FFmpegDecoder;

// The file opened the way the audio file reader opens it. Throws Foundation::Error.
std::unique_ptr<FFmpegDecoder> openDecoder(const std::string& path)
{
    return std::make_unique<FFmpegDecoder>(FFmpegDecoder::openFile(path), path);
}

std::optional<std::string> tag(const AVDictionary* dictionary, const char* key)
{
    const AVDictionaryEntry* entry = av_dict_get(dictionary, key, nullptr, 0);
    // A missing key and an empty value both count as no tag.
    if (!entry || !entry->value || entry->value[0] == '\0') {
        return std::nullopt;
    }
    return std::string(entry->value);
}

std::optional<std::string> firstTag(const AVFormatContext* context, const AVStream* audio, const char* key)
{
    // The container's metadata wins, and the audio stream's metadata is asked only when the
    // container has no value.
    if (auto value = tag(context->metadata, key)) {
        return value;
    }
    return audio ? tag(audio->metadata, key) : std::nullopt;
}

const AVStream* attachedPicture(const AVFormatContext* context)
{
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        const AVStream* stream = context->streams[i];
        // Only a stream flagged as an attached picture and holding a non-empty packet counts; the
        // first such stream is used.
        if ((stream->disposition & AV_DISPOSITION_ATTACHED_PIC) && stream->attached_pic.size > 0) {
            return stream;
        }
    }
    return nullptr;
}

// The reader's text without its "The audio file "..." could not be opened: " lead and final dot.
std::string reasonOf(const Foundation::Error& error)
{
    std::string text = error.localizedDescription();
    // Cuts at the first ": ", so "X could not be opened: not an audio file." becomes "not an audio
    // file".
    if (auto colon = text.find(": "); colon != std::string::npos) {
        text = text.substr(colon + 2);
    }
    if (!text.empty() && text.back() == '.') {
        text.pop_back();
    }
    return text;
}

} // namespace

ProbeResult probeAudioFile(const std::string& path)
{
    ProbeResult result;
    std::unique_ptr<FFmpegDecoder> decoder;
    try {
        decoder = openDecoder(path);
    } catch (const Foundation::Error& error) {
        result.failureReason = reasonOf(error);
        // A file that cannot be opened or read now may be readable at the next scan.
        result.failureFromContent = error.code() != Audio::AudioFile::CannotOpen;
        return result;
    } catch (const std::exception& error) {
        result.failureReason = error.what();
        return result;
    }
    const AVFormatContext* context = decoder->formatContext();
    // streamIndex names the decoded audio stream, so tag lookup falls back to that stream only.
    const AVStream* audio = context->streams[decoder->streamIndex()];
    result.tags.title = firstTag(context, audio, "title");
    result.tags.artist = firstTag(context, audio, "artist");
    result.tags.albumTitle = firstTag(context, audio, "album");
    result.tags.hasEmbeddedPicture = attachedPicture(context) != nullptr;
    result.isAudio = true;
    return result;
}

std::optional<std::vector<std::uint8_t>> readEmbeddedPicture(const std::string& path)
{
    std::unique_ptr<FFmpegDecoder> decoder;
    try {
        decoder = openDecoder(path);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    const AVStream* picture = attachedPicture(decoder->formatContext());
    if (!picture) {
        return std::nullopt;
    }
    const AVPacket& packet = picture->attached_pic;
    // Copies the packet's bytes, so the result does not depend on the decoder, which is destroyed
    // on return.
    return std::vector<std::uint8_t>(packet.data, packet.data + packet.size);
}

} // namespace Media
