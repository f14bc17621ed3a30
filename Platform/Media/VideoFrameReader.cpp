/*
 * Decodes one video stream of a local file while holding two frames: `next`, decoded but not yet
 * due, and `shown`, the one on screen. frameAt seeks when the asked time lies behind the shown
 * frame or more than kSeekAheadSeconds ahead of it. Otherwise it decodes forward, promoting `next`
 * into `shown` while `next` starts at or before the time. The shown frame is turned into an RGB32
 * QImage lazily, at most once per frame, through a cached swscale context. Impl owns every libav
 * object and frees them in its destructor; open builds it and returns null at the first failing
 * step.
 */
#include "VideoFrameReader.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include "Platform/Audio/LocalMediaFile.h"

#include "Platform/Foundation/PlatformLog.h"

#include <cmath>

namespace Media::detail {

namespace {
// A frame this close after the asked time still counts as shown (timestamps are rounded).
constexpr double kEpsilon = 1e-6;
// Further ahead than this, seeking is cheaper than decoding forward.
constexpr double kSeekAheadSeconds = 2.0;
} // namespace

// Decoder state behind VideoFrameReader; frameAt is its only caller.
struct VideoFrameReader::Impl {
    Audio::detail::OpenedFile file;
    AVCodecContext* codec = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* next = nullptr;     // decoded, not yet shown
    bool hasNext = false;
    // Seconds from the stream's start, as computed by frameTime.
    double nextTime = 0;
    AVFrame* shown = nullptr;    // the frame on screen
    bool hasShown = false;
    double shownTime = 0;
    bool converted = false;      // `image` holds `shown`
    // Set once the demuxer has run out and a null packet has told the decoder to give up the
    // frames it still holds.
    bool draining = false;
    // No more frames until the next seek clears it.
    bool ended = false;
    int streamIndex = -1;
    double timeBase = 0;
    // The stream's first timestamp, subtracted so that times count from the stream's start.
    std::int64_t startPts = 0;
    SwsContext* scaler = nullptr;
    QImage image;

    ~Impl()
    {
        sws_freeContext(scaler);
        av_frame_free(&next);
        av_frame_free(&shown);
        av_packet_free(&packet);
        avcodec_free_context(&codec);
    }

    double frameTime(const AVFrame* frame) const
    {
        // Example: pts 3003, startPts 0 and time base 1/30000 give 0.1001 seconds. A frame with no
        // timestamp takes the shown frame's time (0 before any), so it is never placed before it.
        std::int64_t pts = frame->best_effort_timestamp;
        if (pts == AV_NOPTS_VALUE) pts = frame->pts;
        if (pts == AV_NOPTS_VALUE) return hasShown ? shownTime : 0.0;
        return static_cast<double>(pts - startPts) * timeBase;
    }

    // Decodes the next frame into `next`; false at the end of the track.
    bool decodeNext()
    {
        // Decoded frames are asked for first; only EAGAIN, meaning the decoder wants more input,
        // leads to reading another packet. Any other error ends the track.
        while (!ended) {
            int received = avcodec_receive_frame(codec, next);
            if (received == 0) {
                nextTime = frameTime(next);
                hasNext = true;
                return true;
            }
            if (received == AVERROR_EOF) {
                ended = true;
                break;
            }
            if (received != AVERROR(EAGAIN)) {
                ended = true;
                break;
            }
            // Once draining, no input can follow, so another EAGAIN means nothing more will come.
            if (draining) {
                ended = true;
                break;
            }
            int read = av_read_frame(file.get(), packet);
            // A read failure, end of file included, switches to draining so buffered frames still
            // come out.
            if (read < 0) {
                draining = true;
                avcodec_send_packet(codec, nullptr);
                continue;
            }
            if (packet->stream_index == streamIndex) {
                avcodec_send_packet(codec, packet); // a damaged packet is skipped
            }
            // Releasing each packet lets the next av_read_frame reuse the same AVPacket.
            av_packet_unref(packet);
        }
        return false;
    }

    void seekTo(double seconds)
    {
        // Target in stream units, e.g. 2.5 seconds at time base 1/1000 with startPts 0 gives 2500.
        // The backward flag lands on a key frame at or before it, from which decoding forward
        // reaches the time.
        const auto target = startPts + static_cast<std::int64_t>(std::floor(std::max(0.0, seconds) / timeBase));
        if (av_seek_frame(file.get(), streamIndex, target, AVSEEK_FLAG_BACKWARD) < 0) {
            av_seek_frame(file.get(), streamIndex, startPts, AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_ANY);
        }
        // Flushing drops frames from before the seek. The cleared flags let decodeNext read
        // packets again even if the track had ended.
        avcodec_flush_buffers(codec);
        hasNext = false;
        draining = false;
        ended = false;
    }

    void promoteNext()
    {
        // Swapping reuses the two AVFrame allocations; unref releases the old shown frame's data
        // held in `next`.
        std::swap(shown, next);
        av_frame_unref(next);
        shownTime = nextTime;
        hasShown = true;
        hasNext = false;
        converted = false;
    }

    bool convert()
    {
        const int width = shown->width;
        const int height = shown->height;
        if (width <= 0 || height <= 0) return false;
        // Square pixels on screen: a frame with wide or tall pixels is stretched to its display width.
        int displayWidth = width;
        const AVRational sar = shown->sample_aspect_ratio;
        if (sar.num > 0 && sar.den > 0 && sar.num != sar.den) {
            displayWidth = std::max(1, static_cast<int>(std::lround(width * av_q2d(sar))));
        }
        scaler = sws_getCachedContext(scaler, width, height, static_cast<AVPixelFormat>(shown->format), displayWidth,
                                      height, AV_PIX_FMT_RGB32, SWS_BILINEAR, nullptr, nullptr, nullptr);
        // On failure `converted` stays false and frameAt returns null.
        if (!scaler) return false;
        QImage out(displayWidth, height, QImage::Format_RGB32);
        // RGB32 is one packed plane, so only the first plane and stride are set.
        std::uint8_t* planes[4] = {out.bits(), nullptr, nullptr, nullptr};
        int strides[4] = {static_cast<int>(out.bytesPerLine()), 0, 0, 0};
        sws_scale(scaler, shown->data, shown->linesize, 0, height, planes, strides);
        image = std::move(out);
        converted = true;
        return true;
    }
};

VideoFrameReader::VideoFrameReader(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
VideoFrameReader::~VideoFrameReader() = default;

std::unique_ptr<VideoFrameReader> VideoFrameReader::open(const std::string& path)
{
    auto impl = std::make_unique<Impl>();
    std::string error;
    impl->file = Audio::detail::openLocalFile(path, &error);
    if (!impl->file) return nullptr;
    AVFormatContext* context = impl->file.get();
    // The result is not checked; the stream search below decides whether the file is usable.
    avformat_find_stream_info(context, nullptr);
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        const AVStream* stream = context->streams[i];
        // The first video stream that is not cover art is used.
        if (stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && !(stream->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
            impl->streamIndex = static_cast<int>(i);
            break;
        }
    }
    if (impl->streamIndex < 0) return nullptr;
    AVStream* stream = context->streams[impl->streamIndex];
    const AVCodec* decoder = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!decoder) {
        Foundation::platformLog("Media", "video: no decoder for the video of " + path);
        return nullptr;
    }
    impl->codec = avcodec_alloc_context3(decoder);
    if (!impl->codec || avcodec_parameters_to_context(impl->codec, stream->codecpar) < 0 ||
        avcodec_open2(impl->codec, decoder, nullptr) < 0) {
        Foundation::platformLog("Media", "video: cannot open the decoder for " + path);
        return nullptr;
    }
    impl->packet = av_packet_alloc();
    impl->next = av_frame_alloc();
    impl->shown = av_frame_alloc();
    if (!impl->packet || !impl->next || !impl->shown) return nullptr;
    impl->timeBase = av_q2d(stream->time_base);
    impl->startPts = stream->start_time == AV_NOPTS_VALUE ? 0 : stream->start_time;
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        // Discarding the other streams keeps av_read_frame from returning their packets.
        if (static_cast<int>(i) != impl->streamIndex) context->streams[i]->discard = AVDISCARD_ALL;
    }
    return std::unique_ptr<VideoFrameReader>(new VideoFrameReader(std::move(impl)));
}

const QImage* VideoFrameReader::frameAt(double seconds, bool* changed)
{
    Impl& d = *impl_;
    const bool hadShown = d.hasShown;
    const double before = d.shownTime;
    // With a frame shown at 4.0 s, asking for 3.9 or 6.5 seeks, while 5.0 decodes forward.
    // Clearing hasShown lets the loop take the first decoded frame even when it starts after the
    // time.
    if (d.hasShown && (seconds + kEpsilon < d.shownTime || seconds > d.shownTime + kSeekAheadSeconds)) {
        d.seekTo(seconds);
        d.hasShown = false;
    }
    while (true) {
        if (!d.hasNext && !d.decodeNext()) break;
        // A frame starting after the asked time stays in `next` for a later call. When decoding
        // ends, the last frame stays shown.
        if (d.hasShown && d.nextTime > seconds + kEpsilon) break;
        d.promoteNext();
    }
    if (!d.hasShown) return nullptr;
    const bool isNew = !d.converted;
    if (!d.converted && !d.convert()) return nullptr;
    // Compares with the state before this call: a newly converted image, a first frame or a moved
    // time all count as changed.
    if (changed) *changed = isNew || !hadShown || before != d.shownTime;
    return &d.image;
}

} // namespace Media::detail
