#include "TagReader.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
}

#include "LocalMediaFile.h"

#include <memory>

namespace Media {

namespace {

using detail::OpenedFile;
using detail::openLocalFile;

struct CodecContextFreer {
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct PacketFreer {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct FrameFreer {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};

std::optional<std::string> tag(const AVDictionary* dictionary, const char* key)
{
    const AVDictionaryEntry* entry = av_dict_get(dictionary, key, nullptr, 0);
    if (!entry || !entry->value || entry->value[0] == '\0') {
        return std::nullopt;
    }
    return std::string(entry->value);
}

std::optional<std::string> firstTag(const AVFormatContext* context, const AVStream* audio, const char* key)
{
    if (auto value = tag(context->metadata, key)) {
        return value;
    }
    return audio ? tag(audio->metadata, key) : std::nullopt;
}

const AVStream* attachedPicture(const AVFormatContext* context)
{
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        const AVStream* stream = context->streams[i];
        if ((stream->disposition & AV_DISPOSITION_ATTACHED_PIC) && stream->attached_pic.size > 0) {
            return stream;
        }
    }
    return nullptr;
}

// True when at least one frame of the stream decodes.
bool decodesFirstFrame(AVFormatContext* context, int streamIndex, const AVCodec* decoder)
{
    std::unique_ptr<AVCodecContext, CodecContextFreer> codec(avcodec_alloc_context3(decoder));
    if (!codec || avcodec_parameters_to_context(codec.get(), context->streams[streamIndex]->codecpar) < 0) {
        return false;
    }
    codec->thread_count = 1;
    if (avcodec_open2(codec.get(), decoder, nullptr) < 0) {
        return false;
    }
    std::unique_ptr<AVPacket, PacketFreer> packet(av_packet_alloc());
    std::unique_ptr<AVFrame, FrameFreer> frame(av_frame_alloc());
    if (!packet || !frame) {
        return false;
    }
    constexpr int maxPackets = 64;
    int packets = 0;
    bool draining = false;
    while (true) {
        if (!draining) {
            int read = av_read_frame(context, packet.get());
            if (read < 0) {
                draining = true;
                avcodec_send_packet(codec.get(), nullptr);
            } else if (packet->stream_index != streamIndex) {
                av_packet_unref(packet.get());
                continue;
            } else {
                int sent = avcodec_send_packet(codec.get(), packet.get());
                av_packet_unref(packet.get());
                ++packets;
                if (sent < 0 && sent != AVERROR(EAGAIN) && sent != AVERROR_INVALIDDATA) {
                    return false;
                }
            }
        }
        int received = avcodec_receive_frame(codec.get(), frame.get());
        if (received == 0 && frame->nb_samples > 0) {
            return true;
        }
        if (received == AVERROR_EOF || (draining && received != 0) || packets >= maxPackets) {
            return false;
        }
    }
}

} // namespace

ProbeResult probeAudioFile(const std::string& path)
{
    ProbeResult result;
    std::string error;
    OpenedFile context = openLocalFile(path, &error);
    if (!context) {
        result.failureReason = "not a readable audio file (" + error + ")";
        return result;
    }
    // The first audio stream. (Its rate and channels may be unknown until a packet is decoded, so
    // the stream is picked by type rather than by av_find_best_stream.)
    int audioIndex = -1;
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        if (context->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
            audioIndex = static_cast<int>(i);
            break;
        }
    }
    if (audioIndex < 0) {
        result.failureReason = "no audio in it";
        return result;
    }
    const AVCodec* decoder = avcodec_find_decoder(context->streams[audioIndex]->codecpar->codec_id);
    if (!decoder) {
        result.failureReason = "no decoder for its audio";
        return result;
    }
    const AVStream* audio = context->streams[audioIndex];
    result.tags.title = firstTag(context.get(), audio, "title");
    result.tags.artist = firstTag(context.get(), audio, "artist");
    result.tags.albumTitle = firstTag(context.get(), audio, "album");
    result.tags.hasEmbeddedPicture = attachedPicture(context.get()) != nullptr;
    if (!decodesFirstFrame(context.get(), audioIndex, decoder)) {
        result.failureReason = "its audio does not decode";
        return result;
    }
    result.isAudio = true;
    return result;
}

std::optional<std::vector<std::uint8_t>> readEmbeddedPicture(const std::string& path)
{
    OpenedFile context = openLocalFile(path, nullptr);
    if (!context) {
        return std::nullopt;
    }
    const AVStream* picture = attachedPicture(context.get());
    if (!picture) {
        return std::nullopt;
    }
    const AVPacket& packet = picture->attached_pic;
    return std::vector<std::uint8_t>(packet.data, packet.data + packet.size);
}

} // namespace Media
