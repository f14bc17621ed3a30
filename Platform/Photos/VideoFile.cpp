/*
 * Opens video files through the audio layer's local file access and uses FFmpeg to read their
 * metadata or decode one frame. probeVideo reads stream parameters only: the display size after
 * the rotation matrix, the duration and the container's creation time. videoFrame seeks backward,
 * decodes up to the frame on show at a given time, converts it to RGBA with swscale and can turn
 * it upright. Helpers pick the first real video stream, read the rotation, and wrap FFmpeg objects
 * in unique_ptr deleters so every early return frees them.
 */
#include "VideoFile.h"

#include "Platform/Audio/FFmpegIO.h"
#include "Platform/Audio/LocalMediaFile.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <QDateTime>
#include <QTransform>

#include <cmath>
#include <memory>

namespace Photos::detail {

namespace {

// The FFmpeg free functions take a pointer to the pointer; these adapters let unique_ptr call
// them.
struct CodecFreer {
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct PacketFreer {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct FrameFreer {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct ScalerFreer {
    void operator()(SwsContext* context) const { sws_freeContext(context); }
};

using OpenedFile = Audio::detail::OpenedFile;

// Opens the file (a regular file only, never a name the container points to) and reads its
// streams' parameters.
bool openFile(const std::string& path, OpenedFile& file, std::string& error)
{
    file = Audio::detail::openLocalFile(path, &error);
    if (!file) return false;
    // Stream info is read because codec parameters such as width and height may only be known
    // after probing packets.
    const int result = avformat_find_stream_info(file.get(), nullptr);
    if (result < 0) {
        error = Audio::detail::errorText(result);
        return false;
    }
    return true;
}

int rotationOf(const AVStream* stream)
{
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    // Reads the display matrix side data, if any; without one the video is shown as stored.
    const std::uint8_t* matrix = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, nullptr);
#pragma GCC diagnostic pop
    if (!matrix) return 0;
    // av_display_rotation_get gives the counter-clockwise angle; we keep the clockwise turn.
    double angle = -av_display_rotation_get(reinterpret_cast<const std::int32_t*>(matrix));
    if (!std::isfinite(angle)) return 0;
    // Rounds to the nearest quarter turn and brings it into 0..359. A counter-clockwise 90 gives
    // angle -90, degrees -90, then 270; an angle of 89.6 rounds to 90.
    int degrees = static_cast<int>(std::lround(angle / 90.0)) * 90;
    return ((degrees % 360) + 360) % 360;
}

int videoStreamIndex(AVFormatContext* context)
{
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        const AVStream* stream = context->streams[i];
        // Cover art is stored as a video stream with the attached-picture disposition. Skipping it
        // finds the real video, the first in stream order.
        if (stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && !(stream->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// Converts the frame to RGBA at its own size, writing straight into the QImage's buffer with the
// image's row stride. The scaler is handed back through `scaler` for the caller to free. A null
// image means the image or the scaler could not be set up.
QImage toImage(const AVFrame* frame, SwsContext*& scaler)
{
    QImage image(frame->width, frame->height, QImage::Format_RGBA8888);
    if (image.isNull()) return {};
    scaler = sws_getCachedContext(scaler, frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
                                  frame->width, frame->height, AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!scaler) return {};
    std::uint8_t* planes[4] = {image.bits(), nullptr, nullptr, nullptr};
    int strides[4] = {static_cast<int>(image.bytesPerLine()), 0, 0, 0};
    sws_scale(scaler, frame->data, frame->linesize, 0, frame->height, planes, strides);
    return image;
}

} // namespace

VideoProbe probeVideo(const std::string& path)
{
    VideoProbe probe;
    OpenedFile file;
    std::string error;
    if (!openFile(path, file, error)) {
        probe.failureReason = "cannot be read as a video (" + error + ")";
        return probe;
    }
    AVFormatContext* context = file.context.get();
    int index = videoStreamIndex(context);
    if (index < 0) {
        probe.failureReason = "holds no video";
        return probe;
    }
    const AVStream* stream = context->streams[index];
    int width = stream->codecpar->width;
    int height = stream->codecpar->height;
    if (width <= 0 || height <= 0) {
        probe.failureReason = "video without a picture size";
        return probe;
    }
    probe.isVideo = true;
    probe.rotationDegrees = rotationOf(stream);
    bool sideways = probe.rotationDegrees == 90 || probe.rotationDegrees == 270;
    // A stored 1920×1080 video turned 90 or 270 degrees is listed as 1080×1920.
    probe.displayWidth = sideways ? height : width;
    probe.displayHeight = sideways ? width : height;
    // The container duration is in AV_TIME_BASE units (microseconds), so 12,500,000 gives 12.5 s.
    // Otherwise the stream's duration is used in its own time base: 375,000 at 1/30,000 gives 12.5
    // s. With neither, duration stays 0.
    if (context->duration > 0) {
        probe.duration = static_cast<double>(context->duration) / AV_TIME_BASE;
    } else if (stream->duration > 0) {
        probe.duration = static_cast<double>(stream->duration) * av_q2d(stream->time_base);
    }
    if (const AVDictionaryEntry* entry = av_dict_get(context->metadata, "creation_time", nullptr, 0)) {
        // Only ISO 8601 text, with or without milliseconds, is accepted; anything else leaves
        // creationTime empty.
        QDateTime time = QDateTime::fromString(QString::fromUtf8(entry->value), Qt::ISODateWithMs);
        if (time.isValid()) probe.creationTime = static_cast<double>(time.toMSecsSinceEpoch()) / 1000.0;
    }
    return probe;
}

QImage videoFrame(const std::string& path, double seconds, bool upright, std::string* error)
{
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return QImage();
    };
    OpenedFile file;
    std::string openError;
    if (!openFile(path, file, openError)) return fail("The file cannot be opened (" + openError + ").");
    AVFormatContext* context = file.context.get();
    int index = videoStreamIndex(context);
    if (index < 0) return fail("The file holds no video.");
    AVStream* stream = context->streams[index];
    const AVCodec* decoder = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!decoder) return fail("The video's format is not supported.");
    std::unique_ptr<AVCodecContext, CodecFreer> codec(avcodec_alloc_context3(decoder));
    if (!codec || avcodec_parameters_to_context(codec.get(), stream->codecpar) < 0 ||
        avcodec_open2(codec.get(), decoder, nullptr) < 0) {
        return fail("The video cannot be decoded.");
    }
    // Negative or non-finite times ask for the first frame.
    if (!std::isfinite(seconds) || seconds < 0) seconds = 0;
    const double base = av_q2d(stream->time_base);
    const double start = stream->start_time != AV_NOPTS_VALUE ? stream->start_time * base : 0.0;
    // The target is in stream time-base ticks, with the stream's start time added: 2.0 s, start
    // 0.1 s and base 1/1000 give 2100.
    const auto target = static_cast<std::int64_t>(std::floor((seconds + start) / base));
    // The backward flag lands on a keyframe at or before the target so decoding can start there.
    // At time 0 no seek is made, since reading starts at the beginning.
    if (seconds > 0) av_seek_frame(context, index, target, AVSEEK_FLAG_BACKWARD);

    std::unique_ptr<AVPacket, PacketFreer> packet(av_packet_alloc());
    std::unique_ptr<AVFrame, FrameFreer> frame(av_frame_alloc());
    std::unique_ptr<AVFrame, FrameFreer> kept(av_frame_alloc());
    bool haveKept = false;
    bool done = false;
    // Drains every frame the decoder has ready. A frame not past the target replaces the kept one,
    // and a frame at the target ends the search keeping that frame. With frames at 2000, 2066 and
    // 2133 and target 2100, 2066 is shown. Frames without a timestamp are kept but never end the
    // search.
    auto takeFrames = [&]() {
        while (!done) {
            int result = avcodec_receive_frame(codec.get(), frame.get());
            // A negative result means the decoder needs more input or is drained; the packet loop
            // below feeds it.
            if (result < 0) return;
            std::int64_t pts = frame->best_effort_timestamp;
            // A frame that starts after the target ends the search: the frame before it is shown
            // at the target (unless there is none yet).
            if (haveKept && pts != AV_NOPTS_VALUE && pts > target) {
                done = true;
                av_frame_unref(frame.get());
                return;
            }
            av_frame_unref(kept.get());
            av_frame_move_ref(kept.get(), frame.get());
            haveKept = true;
            if (pts != AV_NOPTS_VALUE && pts >= target) done = true;
        }
    };
    while (!done && av_read_frame(context, packet.get()) >= 0) {
        // Packets of other streams are ignored. Each packet is unreferenced after use so the same
        // AVPacket can be read into again.
        if (packet->stream_index == index && avcodec_send_packet(codec.get(), packet.get()) >= 0) takeFrames();
        av_packet_unref(packet.get());
    }
    if (!done) {
        // At end of file a null packet puts the decoder into drain mode, so frames it still holds
        // come out.
        avcodec_send_packet(codec.get(), nullptr);
        takeFrames();
    }
    if (!haveKept) return fail("The video holds no frame at that time.");
    SwsContext* raw = nullptr;
    QImage image = toImage(kept.get(), raw);
    // Taking ownership after toImage frees the scaler whichever way the conversion went.
    std::unique_ptr<SwsContext, ScalerFreer> scaler(raw);
    if (image.isNull()) return fail("The frame cannot be converted.");
    // rotationOf gives a clockwise turn, applied only when `upright` is set.
    int rotation = upright ? rotationOf(stream) : 0;
    if (rotation != 0) image = image.transformed(QTransform().rotate(rotation));
    return image;
}

} // namespace Photos::detail
