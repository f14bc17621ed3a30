/*
 * Decodes the single best audio stream of a file through FFmpeg into planar float channels,
 * accepting only listed container formats and bounding the work done while opening. openContexts
 * builds the I/O, demuxer and codec contexts and decodes the first frame to learn the rate, the
 * channels and the timestamp of sample 0. From then on, receiveFrame pumps packets,
 * decodeNextFrame assigns each frame its sample index and storeFrame converts it into pending_.
 * read, position, discardUntil and seek all work on that pending frame, and rewind reopens
 * everything. scanLength and decodesMp3Tail count the length through separate contexts, while
 * countRemainingFrames decodes the rest of the main stream to count it.
 */
#include "FFmpegDecoder.h"

#include "AudioFileErrors.h"
#include "Mp3LengthScanner.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/intreadwrite.h>
#include <libavutil/mathematics.h>
#include <libavutil/samplefmt.h>
}

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string_view>

#include <cerrno>
#include <unistd.h>

namespace Audio::detail {

namespace {

// Demuxers we read. Anything else (playlists, lists of other files, network and device formats,
// images, subtitles) is refused.
constexpr const char* kAllowedFormats[] = {
    "mp3", "mov", "mp4", "m4a", "3gp", "flac", "wav", "w64", "ogg", "aiff", "aac", "caf",
    "matroska", "webm", "wv", "ape", "asf", "ac3", "eac3", "dts", "tta", "amr", "au", "mpc", "mpc8", "dsf",
};

// Formats whose files point at other files or addresses.
constexpr const char* kReferencingFormats[] = {
    "hls", "applehttp", "concat", "dash", "webm_dash_manifest", "ffmetadata", "image2", "sdp", "rtsp", "rtp",
    "mpegtsraw", "imf", "tee", "segment",
};

// A demuxer name may be a comma-separated list, and one matching entry is enough: "a,b" is checked
// as "a" and then "b". A null name counts as empty.
bool nameListContains(const char* names, const char* const* list, std::size_t count)
{
    std::string_view all(names ? names : "");
    std::size_t start = 0;
    // The loop test is <= so that the last entry, or the whole string when there is no comma, is
    // checked; afterwards start is size + 1 and the loop stops.
    while (start <= all.size()) {
        std::size_t end = all.find(',', start);
        if (end == std::string_view::npos) end = all.size();
        std::string_view name = all.substr(start, end - start);
        for (std::size_t i = 0; i < count; ++i)
            if (name == list[i]) return true;
        start = end + 1;
    }
    return false;
}

bool isAllowedFormat(const AVInputFormat* format)
{
    return nameListContains(format->name, kAllowedFormats, std::size(kAllowedFormats));
}

bool isReferencingFormat(const AVInputFormat* format)
{
    return nameListContains(format->name, kReferencingFormats, std::size(kReferencingFormats));
}

// Codecs whose packets carry exact sample counts (durations), so that the sum over the packets,
// less the trimming the container asks for, equals what the decoder outputs.
bool packetsCountSamples(AVCodecID id)
{
    switch (id) {
    case AV_CODEC_ID_MP3:
    case AV_CODEC_ID_MP2:
    case AV_CODEC_ID_AAC:
    case AV_CODEC_ID_FLAC:
    case AV_CODEC_ID_VORBIS:
    case AV_CODEC_ID_OPUS:
    case AV_CODEC_ID_ALAC:
        return true;
    default:
        return false;
    }
}

bool isPCM(AVCodecID id)
{
    const AVCodecDescriptor* d = avcodec_descriptor_get(id);
    // Both the pcm_ prefix and a positive bit count are required, so only PCM codecs with a fixed
    // sample size count; scanLength and openContexts divide bytes by block size only for these.
    return d && d->name && std::strncmp(d->name, "pcm_", 4) == 0 && av_get_bits_per_sample(id) > 0;
}

// End padding a packet asks the decoder to drop (AV_PKT_DATA_SKIP_SAMPLES), in samples.
std::int64_t endPadding(const AVPacket* packet)
{
    std::size_t size = 0;
    const std::uint8_t* side = av_packet_get_side_data(packet, AV_PKT_DATA_SKIP_SAMPLES, &size);
    // The end padding is read from bytes 4 to 7 as a 32-bit little-endian number. Side data
    // shorter than 10 bytes counts as no padding.
    return side && size >= 10 ? AV_RL32(side + 4) : 0;
}

// Fills each of `channels` output channels with `fill(channel, output, samples)`; channels the
// frame does not have become silence.
template <class Fill>
void fillChannels(const AVFrame* f, int channels, std::vector<std::vector<float>>& out, Fill fill)
{
    // The frame's channels beyond `channels` are dropped. Each output vector must already hold
    // nb_samples floats, which storeFrame ensures.
    const int n = f->nb_samples;
    for (int c = 0; c < channels; ++c) {
        float* o = out[static_cast<std::size_t>(c)].data();
        if (c >= f->ch_layout.nb_channels)
            std::fill(o, o + n, 0.0f);
        else
            fill(c, o, n);
    }
}

template <class T, class F>
void deinterleave(const AVFrame* f, int channels, std::vector<std::vector<float>>& out, F convert)
{
    const int src = f->ch_layout.nb_channels;
    // Interleaved data keeps sample i of channel c at i * src + c, so in stereo the right sample
    // of frame 3 is element 7.
    const T* in = reinterpret_cast<const T*>(f->extended_data[0]);
    fillChannels(f, channels, out, [&](int c, float* o, int n) {
        for (int i = 0; i < n; ++i) o[i] = convert(in[static_cast<std::size_t>(i) * src + c]);
    });
}

template <class T, class F>
void copyPlanar(const AVFrame* f, int channels, std::vector<std::vector<float>>& out, F convert)
{
    fillChannels(f, channels, out, [&](int c, float* o, int n) {
        const T* in = reinterpret_cast<const T*>(f->extended_data[c]);
        for (int i = 0; i < n; ++i) o[i] = convert(in[i]);
    });
}

// Planar float (the format most decoders give): copied with non-finite samples made 0, on the
// samples' bits in blocks of a fixed size, which the compiler vectorises.
std::uint32_t finiteBits(std::uint32_t bits)
{
    return bits & ((bits & 0x7f800000u) == 0x7f800000u ? 0u : ~0u); // all exponent bits set: infinite or NaN
}

// Gives the same result as the `same` conversion, but on the raw bits. For n = 1000, 62 blocks
// cover 992 samples and the tail loop handles the last 8.
void copyPlanarFloat(const AVFrame* f, int channels, std::vector<std::vector<float>>& out)
{
    fillChannels(f, channels, out, [&](int c, float* o, int n) {
        const float* in = reinterpret_cast<const float*>(f->extended_data[c]);
        constexpr int kBlock = 16;
        int i = 0;
        for (; i + kBlock <= n; i += kBlock) {
            std::uint32_t bits[kBlock];
            std::memcpy(bits, in + i, sizeof bits);
            for (std::uint32_t& b : bits) b = finiteBits(b);
            std::memcpy(o + i, bits, sizeof bits);
        }
        for (; i < n; ++i) {
            std::uint32_t b;
            std::memcpy(&b, in + i, sizeof b);
            b = finiteBits(b);
            std::memcpy(o + i, &b, sizeof b);
        }
    });
}

bool convertFrame(const AVFrame* f, int channels, std::vector<std::vector<float>>& out)
{
    // Not-a-number and infinite samples (and doubles beyond float's range) become 0, so that no
    // effect unit, encoder or output ever receives them.
    auto same = [](float v) { return std::isfinite(v) ? v : 0.0f; };
    auto dbl = [](double v) {
        return std::isfinite(v) && std::fabs(v) <= static_cast<double>(std::numeric_limits<float>::max()) ? static_cast<float>(v)
                                                                                                           : 0.0f;
    };
    // Each integer format is scaled by its negative full scale, so the lowest value maps to -1.
    // For unsigned 8-bit, 128 is silence, 0 maps to -1 and 255 to about 0.992.
    auto s64 = [](std::int64_t v) { return static_cast<float>(static_cast<double>(v) * (1.0 / 9223372036854775808.0)); };
    auto s16 = [](std::int16_t v) { return static_cast<float>(v) * (1.0f / 32768.0f); };
    auto s32 = [](std::int32_t v) { return static_cast<float>(static_cast<double>(v) * (1.0 / 2147483648.0)); };
    auto u8 = [](std::uint8_t v) { return (static_cast<float>(v) - 128.0f) * (1.0f / 128.0f); };
    switch (static_cast<AVSampleFormat>(f->format)) {
    case AV_SAMPLE_FMT_FLTP: copyPlanarFloat(f, channels, out); return true;
    case AV_SAMPLE_FMT_FLT: deinterleave<float>(f, channels, out, same); return true;
    case AV_SAMPLE_FMT_DBLP: copyPlanar<double>(f, channels, out, dbl); return true;
    case AV_SAMPLE_FMT_DBL: deinterleave<double>(f, channels, out, dbl); return true;
    case AV_SAMPLE_FMT_S16P: copyPlanar<std::int16_t>(f, channels, out, s16); return true;
    case AV_SAMPLE_FMT_S16: deinterleave<std::int16_t>(f, channels, out, s16); return true;
    case AV_SAMPLE_FMT_S32P: copyPlanar<std::int32_t>(f, channels, out, s32); return true;
    case AV_SAMPLE_FMT_S32: deinterleave<std::int32_t>(f, channels, out, s32); return true;
    case AV_SAMPLE_FMT_U8P: copyPlanar<std::uint8_t>(f, channels, out, u8); return true;
    case AV_SAMPLE_FMT_U8: deinterleave<std::uint8_t>(f, channels, out, u8); return true;
    case AV_SAMPLE_FMT_S64P: copyPlanar<std::int64_t>(f, channels, out, s64); return true;
    case AV_SAMPLE_FMT_S64: deinterleave<std::int64_t>(f, channels, out, s64); return true;
    // storeFrame turns false into a NotAudio error that names the sample format.
    default: return false;
    }
}

// receiveFrame gives up after more than this many decode or send errors in a row; every good frame
// resets the run.
constexpr int kMaxConsecutiveErrors = 200;

// Opening (recognising the format, finding the audio stream and decoding its first frame) reads
// at most this much of the file and takes at most this long, so that a large file that is not
// audio is refused at once with bounded memory.
constexpr std::int64_t kOpeningByteLimit = 32 * 1024 * 1024;
// These limits are set on the DescriptorIO in openContexts and lifted once the first frame has
// decoded.
constexpr double kOpeningSecondsLimit = 10.0;
// Stream details are looked for in at most this much data and this much audio.
constexpr std::int64_t kStreamInfoProbeBytes = 4 * 1024 * 1024;
// Five seconds, in AV_TIME_BASE units.
constexpr std::int64_t kStreamInfoAnalyseMicroseconds = 5 * AV_TIME_BASE;
// No audio packet lasts longer than this; a longer stated duration is damage.
constexpr double kLongestPacketSeconds = 60.0;

// Opens a demuxer of `format` (probed when null) over `io`. Throws through `fail`.
struct OpenedDemuxer {
    // context is null on failure, with reason, code and FFmpeg's error describing why; on success
    // the caller owns the context and must close it.
    AVFormatContext* context = nullptr;
    int error = 0;
    std::string reason;
    AudioFile::ErrorCode code = AudioFile::NotAudio;
};

// Probing and the format lists apply only when format is null. scanLength passes the format the
// decoder already opened with, which skips both.
OpenedDemuxer openDemuxer(AVIOContext* io, const std::string& path, const AVInputFormat* format)
{
    OpenedDemuxer result;
    if (!io) {
        result.reason = "out of memory";
        result.code = AudioFile::CannotOpen;
        return result;
    }
    if (!format) {
        int r = av_probe_input_buffer2(io, &format, path.c_str(), nullptr, 0, 0);
        if (r < 0 || !format) {
            result.error = r;
            result.reason = r == AVERROR_EOF ? "the file is empty" : "it is not an audio file FFmpeg can decode";
            return result;
        }
        if (isReferencingFormat(format)) {
            result.code = AudioFile::RefusedReference;
            result.reason = std::string("it is a ") + format->name +
                            " list that refers to other files or addresses, which is not allowed";
            return result;
        }
        if (!isAllowedFormat(format)) {
            result.reason = std::string("its format (") + format->name + ") is not a supported audio format";
            return result;
        }
    }
    AVFormatContext* ctx = avformat_alloc_context();
    if (!ctx) {
        result.reason = "out of memory";
        result.code = AudioFile::CannotOpen;
        return result;
    }
    // With custom I/O, FFmpeg leaves io for the caller to free. Nested opens go through
    // refuseNestedOpen, and the whitelists admit only the file protocol and this one demuxer.
    ctx->pb = io;
    ctx->flags |= AVFMT_FLAG_CUSTOM_IO;
    ctx->io_open = &refuseNestedOpen;
    ctx->protocol_whitelist = av_strdup("file");
    ctx->format_whitelist = av_strdup(format->name);
    AVDictionary* options = nullptr;
    // Both options are meant to keep the MOV-family demuxer from resolving data references to
    // outside files.
    av_dict_set(&options, "enable_drefs", "0", 0);
    av_dict_set(&options, "use_absolute_path", "0", 0);
    int r = avformat_open_input(&ctx, path.c_str(), format, &options);
    av_dict_free(&options);
    if (r < 0) {
        result.error = r;
        result.reason = "it is damaged or not a complete audio file (" + errorText(r) + ")";
        return result; // avformat_open_input freed the context
    }
    // Some demuxers look for other codecs inside the data (DTS or AC-3 passed through WAV) by
    // buffering and probing up to `probesize` bytes on the first reads; look at one packet only.
    ctx->probesize = 32;
    result.context = ctx;
    return result;
}

} // namespace

FileDescriptor FFmpegDecoder::openFile(const std::string& path)
{
    std::string reason;
    FileDescriptor fd = openRegularFile(path, reason);
    // An empty reason from openRegularFile still yields a CannotOpen error naming the path.
    if (!fd.isValid()) throw audioFileError(AudioFile::CannotOpen, FileAction::Open, path, reason);
    return fd;
}

FFmpegDecoder::FFmpegDecoder(FileDescriptor fd, std::string path) : fd_(std::move(fd)), path_(std::move(path))
{
    quietFFmpegLogging();
    // Construction fails partway with contexts half built and no destructor to run, so
    // closeContexts releases them before rethrowing.
    try {
        openContexts();
    } catch (...) {
        closeContexts();
        throw;
    }
}

FFmpegDecoder::~FFmpegDecoder()
{
    closeContexts();
}

void FFmpegDecoder::fail(int code, const std::string& reason) const
{
    throw audioFileError(static_cast<AudioFile::ErrorCode>(code), FileAction::Open, path_, reason);
}

void FFmpegDecoder::failOpening(int code, const std::string& reason) const
{
    // What stopped the opening tells more than what FFmpeg made of it.
    if (io_ && io_->readError())
        fail(AudioFile::CannotOpen, std::string("it could not be read (") + std::strerror(io_->readError()) + ")");
    // A read limit reached during opening means the start of the file held no audio FFmpeg could
    // find within kOpeningByteLimit bytes or kOpeningSecondsLimit seconds.
    if (io_ && io_->boundReached())
        fail(AudioFile::NotAudio, "no audio was found at its start (it is not an audio file FFmpeg can decode)");
    // fail always throws, so a read error wins over the bound, and the bound wins over the code
    // passed in.
    fail(code, reason);
}

void FFmpegDecoder::openContexts()
{
    io_ = std::make_unique<DescriptorIO>(fd_.get(), false);
    // A null context skips the limit; openDemuxer then reports out of memory.
    if (io_->context()) io_->limitReads(kOpeningByteLimit, kOpeningSecondsLimit);
    OpenedDemuxer opened = openDemuxer(io_->context(), path_, nullptr);
    if (!opened.context) failOpening(opened.code, opened.reason);
    format_ = opened.context;

    const AVCodec* decoder = nullptr;
    // This returns the stream index or a negative error, and AVERROR_DECODER_NOT_FOUND means an
    // audio stream exists but no decoder does.
    int index = av_find_best_stream(format_, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
    if (index < 0) {
        // Some containers only describe their streams once packets were looked at.
        format_->probesize = kStreamInfoProbeBytes;
        format_->max_analyze_duration = kStreamInfoAnalyseMicroseconds;
        const bool found = avformat_find_stream_info(format_, nullptr) >= 0;
        // The 32-byte probe size is restored so that later reads do not buffer large amounts to
        // probe.
        format_->probesize = 32;
        if (found)
            index = av_find_best_stream(format_, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
    }
    if (index == AVERROR_DECODER_NOT_FOUND) failOpening(AudioFile::NotAudio, "its audio codec is not supported");
    if (index < 0 || !decoder) failOpening(AudioFile::NotAudio, "it contains no audio");
    streamIndex_ = index;
    // Every other stream is discarded so the demuxer drops its packets. receiveFrame still checks
    // stream_index.
    for (unsigned i = 0; i < format_->nb_streams; ++i)
        format_->streams[i]->discard = static_cast<int>(i) == index ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    AVStream* stream = format_->streams[index];
    const AVCodecDescriptor* descriptor = avcodec_descriptor_get(stream->codecpar->codec_id);
    // Only a codec marked lossless and not lossy skips the preroll in seek.
    lossless_ = descriptor && (descriptor->props & AV_CODEC_PROP_LOSSLESS) && !(descriptor->props & AV_CODEC_PROP_LOSSY);

    codec_ = avcodec_alloc_context3(decoder);
    if (!codec_) fail(AudioFile::CannotOpen, "out of memory");
    if (avcodec_parameters_to_context(codec_, stream->codecpar) < 0) fail(AudioFile::NotAudio, "its audio stream is damaged");
    codec_->pkt_timebase = stream->time_base;
    codec_->thread_count = 1;
    if (int r = avcodec_open2(codec_, decoder, nullptr); r < 0)
        fail(AudioFile::NotAudio, "its audio cannot be decoded (" + errorText(r) + ")");
    frame_ = av_frame_alloc();
    packet_ = av_packet_alloc();
    if (!frame_ || !packet_) fail(AudioFile::CannotOpen, "out of memory");

    // The first frame tells the decoded rate and channel count and the timestamp of frame 0.
    pendingCount_ = pendingOffset_ = pendingStart_ = nextIndex_ = 0;
    syncFromTimestamp_ = flushing_ = finished_ = false;
    consecutiveErrors_ = 0;
    // The origin of an earlier opening is kept aside and compared at the end.
    const std::optional<std::int64_t> previousOrigin = originPts_;
    originPts_.reset();
    // A file none of whose audio decodes is not played as silence of whatever length it states;
    // only an uncompressed file with no sample data at all is a valid empty file.
    const std::int64_t dataStart = avio_tell(format_->pb);
    if (!decodeNextFrame()) {
        if (consecutiveErrors_ > 0) failOpening(AudioFile::DecodeFailed, "its audio data is damaged");
        const AVCodecParameters* par = stream->codecpar;
        const std::int64_t size = avio_size(format_->pb);
        // For example, with block_align 4 (16-bit stereo), 0 to 3 data bytes hold no whole frame,
        // so the file counts as a valid empty file.
        const bool emptyPCM = isPCM(par->codec_id) && par->block_align > 0 && dataStart >= 0 && size >= 0 &&
                              size - dataStart < par->block_align && par->sample_rate > 0 && par->ch_layout.nb_channels > 0;
        if (!emptyPCM) failOpening(AudioFile::NotAudio, "it contains no audio that decodes");
        // When no frame decoded, the rate and channels come from the stream's codec parameters.
        if (sampleRate_ == 0) sampleRate_ = par->sample_rate;
        if (channels_ == 0) {
            channels_ = par->ch_layout.nb_channels;
            channelMask_ = par->ch_layout.order == AV_CHANNEL_ORDER_NATIVE ? par->ch_layout.u.mask : 0;
        }
    }
    // Playback after opening reads without the opening limits.
    io_->liftReadLimit();
    // If a rewind sees a first timestamp different from before, the origin is dropped, and from
    // then on seek only rewinds and scanLength skips the packet count.
    if (previousOrigin && originPts_ != previousOrigin) originPts_.reset();
}

void FFmpegDecoder::closeContexts()
{
    // Each free function takes a pointer to the pointer and accepts null, so this can follow a
    // partial open or run twice. io_ goes last because the format context reads through it.
    av_packet_free(&packet_);
    av_frame_free(&frame_);
    avcodec_free_context(&codec_);
    avformat_close_input(&format_);
    io_.reset();
}

bool FFmpegDecoder::receiveFrame()
{
    // Each pass tries to take a frame. On EAGAIN it reads and sends one packet; at end of input it
    // sends a null packet to drain; after draining, EAGAIN ends decoding.
    for (;;) {
        if (finished_) return false;
        int r = avcodec_receive_frame(codec_, frame_);
        if (r == 0) {
            // Frames with no samples are dropped without resetting the error run.
            if (frame_->nb_samples <= 0) {
                av_frame_unref(frame_);
                continue;
            }
            consecutiveErrors_ = 0;
            return true;
        }
        if (r == AVERROR_EOF) {
            finished_ = true;
            return false;
        }
        // Other receive errors are counted and retried until the run exceeds
        // kMaxConsecutiveErrors.
        if (r != AVERROR(EAGAIN)) {
            if (++consecutiveErrors_ > kMaxConsecutiveErrors) finished_ = true;
            continue;
        }
        if (flushing_) {
            finished_ = true;
            return false;
        }
        r = av_read_frame(format_, packet_);
        if (r < 0) {
            flushing_ = true;
            // A null packet puts the decoder into draining mode, so later receives return its
            // buffered frames and then EOF.
            avcodec_send_packet(codec_, nullptr);
            continue;
        }
        if (packet_->stream_index != streamIndex_) {
            av_packet_unref(packet_);
            continue;
        }
        r = avcodec_send_packet(codec_, packet_);
        av_packet_unref(packet_);
        // Send errors other than EAGAIN count toward the same limit, and the packet is released
        // either way.
        if (r < 0 && r != AVERROR(EAGAIN) && ++consecutiveErrors_ > kMaxConsecutiveErrors) finished_ = true;
    }
}

bool FFmpegDecoder::decodeNextFrame()
{
    if (!receiveFrame()) return false;
    // best_effort_timestamp stands in when the frame has no pts.
    std::int64_t pts = frame_->pts != AV_NOPTS_VALUE ? frame_->pts : frame_->best_effort_timestamp;
    // Only the first decoded frame sets the rate and the layout. channelMask_ is 0 for layouts not
    // in native channel order.
    if (sampleRate_ == 0) {
        sampleRate_ = frame_->sample_rate > 0 ? frame_->sample_rate : codec_->sample_rate;
        const AVChannelLayout& layout = frame_->ch_layout.nb_channels > 0 ? frame_->ch_layout : codec_->ch_layout;
        channels_ = layout.nb_channels;
        channelMask_ = layout.order == AV_CHANNEL_ORDER_NATIVE ? layout.u.mask : 0;
        if (sampleRate_ <= 0 || channels_ <= 0) fail(AudioFile::NotAudio, "its audio format is not supported");
    }
    std::int64_t index = nextIndex_;
    // The origin is the pts of the first frame decoded from the start, which is sample 0;
    // frameIndexFromTimestamp and seek measure from it.
    if (nextIndex_ == 0 && !syncFromTimestamp_ && !originPts_ && pts != AV_NOPTS_VALUE) originPts_ = pts;
    if (syncFromTimestamp_) {
        syncFromTimestamp_ = false;
        // After a seek, the frame's sample index comes from its timestamp instead of from
        // counting.
        index = frameIndexFromTimestamp(pts);
    }
    storeFrame(index);
    return true;
}

std::int64_t FFmpegDecoder::frameIndexFromTimestamp(std::int64_t pts) const
{
    if (pts == AV_NOPTS_VALUE || !originPts_) return nextIndex_;
    // For example, with a 1/1000 time base at 44100 Hz, a difference of 500 maps to 22050.
    // Rounding is to the nearest, with halves away from zero, and INT64_MIN and INT64_MAX pass
    // through unchanged.
    return av_rescale_q_rnd(pts - *originPts_, format_->streams[streamIndex_]->time_base, AVRational{1, sampleRate_},
                            static_cast<AVRounding>(AV_ROUND_NEAR_INF | AV_ROUND_PASS_MINMAX));
}

void FFmpegDecoder::storeFrame(std::int64_t index)
{
    const int n = frame_->nb_samples;
    // pending_ is reallocated only when the channel count differs; each channel then only grows.
    if (pending_.size() != static_cast<std::size_t>(channels_)) pending_.assign(static_cast<std::size_t>(channels_), {});
    for (auto& channel : pending_)
        if (channel.size() < static_cast<std::size_t>(n)) channel.resize(static_cast<std::size_t>(n));
    if (!convertFrame(frame_, channels_, pending_)) {
        const char* name = av_get_sample_fmt_name(static_cast<AVSampleFormat>(frame_->format));
        av_frame_unref(frame_);
        // The frame is unreferenced first because fail throws.
        fail(AudioFile::NotAudio, std::string("its sample format (") + (name ? name : "unknown") + ") is not supported");
    }
    av_frame_unref(frame_);
    pendingStart_ = index;
    pendingOffset_ = 0;
    pendingCount_ = n;
    nextIndex_ = index + n;
}

std::int64_t FFmpegDecoder::position() const
{
    // The next unread sample, or nextIndex_ once the pending frame is used up.
    return pendingOffset_ < pendingCount_ ? pendingStart_ + pendingOffset_ : nextIndex_;
}

// Writes to channels[c] + offset for channels_ channels, which the caller must provide. The count
// comes back short only when decoding has ended.
std::int64_t FFmpegDecoder::read(float* const* channels, std::int64_t offset, std::int64_t frames)
{
    std::int64_t done = 0;
    while (done < frames) {
        if (pendingOffset_ >= pendingCount_) {
            if (!decodeNextFrame()) break;
            continue;
        }
        std::int64_t take = std::min(frames - done, pendingCount_ - pendingOffset_);
        for (int c = 0; c < channels_; ++c)
            std::memcpy(channels[c] + offset + done, pending_[static_cast<std::size_t>(c)].data() + pendingOffset_,
                        static_cast<std::size_t>(take) * sizeof(float));
        pendingOffset_ += take;
        done += take;
    }
    return done;
}

// For example, with pendingStart_ 1000, a count of 1152 and a target of 1500, the offset becomes
// 500. A target before the current offset leaves it where it is, because of max.
void FFmpegDecoder::discardUntil(std::int64_t target)
{
    for (;;) {
        if (pendingOffset_ < pendingCount_) {
            if (pendingStart_ + pendingCount_ > target) {
                pendingOffset_ = std::max<std::int64_t>(pendingOffset_, target - pendingStart_);
                return;
            }
            pendingOffset_ = pendingCount_;
        }
        if (!decodeNextFrame()) return;
    }
}

void FFmpegDecoder::rewind()
{
    closeContexts();
    try {
        openContexts();
    } catch (...) {
        closeContexts();
        throw;
    }
}

void FFmpegDecoder::seek(std::int64_t target)
{
    if (target < 0) target = 0;
    const std::int64_t current = position();
    if (target == current) return;
    // The target lies in the pending frame, so only the offset moves.
    if (pendingCount_ > 0 && target >= pendingStart_ && target < pendingStart_ + pendingCount_) {
        pendingOffset_ = target - pendingStart_;
        return;
    }
    // Short forward jumps, up to half a second (24000 frames at 48 kHz), are decoded through
    // instead of seeking.
    if (target > current && target - current <= sampleRate_ / 2) {
        discardUntil(target);
        return;
    }
    // Seeking needs the origin timestamp and input that can seek normally.
    const bool seekable = originPts_ && format_ && (format_->pb->seekable & AVIO_SEEKABLE_NORMAL);
    if (seekable) {
        // Decode from a little before the target so lossy decoders have settled (overlap, bit
        // reservoir, prediction) by the time we reach it: a quarter of a second, and at least
        // sixteen of the codec's frames (at low rates a frame's bit reservoir reaches back over
        // many short frames).
        std::int64_t preroll = lossless_ ? 0 : std::max<std::int64_t>(sampleRate_ / 4, 16 * std::int64_t(codec_->frame_size));
        AVStream* stream = format_->streams[streamIndex_];
        for (int attempt = 0; attempt < 4; ++attempt, preroll = preroll * 4 + sampleRate_ / 10) {
            const std::int64_t from = target - preroll;
            // A start at or before 0 is reached most simply by rewinding.
            if (from <= 0) break;
            std::int64_t ts = *originPts_ + av_rescale_q(from, AVRational{1, sampleRate_}, stream->time_base);
            // With ts as both the target and the upper bound, the seek must land at or before ts.
            if (avformat_seek_file(format_, streamIndex_, INT64_MIN, ts, ts, 0) < 0) break;
            avcodec_flush_buffers(codec_);
            pendingCount_ = pendingOffset_ = 0;
            flushing_ = finished_ = false;
            syncFromTimestamp_ = true;
            if (!decodeNextFrame()) break;
            // A first frame past the target means the seek landed too late, so the next attempt
            // uses a longer preroll.
            if (pendingStart_ > target) continue;
            discardUntil(target);
            return;
        }
    }
    // This is the fallback when seeking failed or is unavailable: reopen and decode forward from
    // the start.
    rewind();
    discardUntil(target);
}

std::optional<FFmpegDecoder::ScannedLength> FFmpegDecoder::scanLength() const
{
    const AVStream* decodingStream = format_->streams[streamIndex_];
    const AVCodecParameters* par = decodingStream->codecpar;
    // The count is in stream samples, so a decoder that outputs another rate gets no result.
    if (par->sample_rate != sampleRate_) return std::nullopt;

    DescriptorIO io(fd_.get(), false);
    // The count uses its own I/O and demuxer on the same descriptor, leaving format_ and codec_
    // untouched.
    OpenedDemuxer opened = openDemuxer(io.context(), path_, format_->iformat);
    if (!opened.context) return std::nullopt;
    AVFormatContext* ctx = opened.context;
    std::optional<std::int64_t> result;
    // The reopened file is expected to number its streams the same way; an index past the end
    // gives no result.
    if (static_cast<unsigned>(streamIndex_) < ctx->nb_streams) {
        AVStream* stream = ctx->streams[streamIndex_];
        for (unsigned i = 0; i < ctx->nb_streams; ++i)
            ctx->streams[i]->discard = static_cast<int>(i) == streamIndex_ ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
        const AVCodecID id = stream->codecpar->codec_id;
        const int blockAlign = stream->codecpar->block_align;
        if (isPCM(id) && blockAlign > 0) {
            // Uncompressed: the frames are the data bytes over the block size; the header's count
            // may promise more than a truncated file holds.
            std::int64_t dataStart = avio_tell(ctx->pb);
            std::int64_t size = avio_size(ctx->pb);
            if (dataStart >= 0 && size >= dataStart) {
                // For example, 176400 data bytes with blockAlign 4 give 44100 frames. The header's
                // duration caps this only when the time base is 1/sampleRate, where it counts
                // frames.
                std::int64_t frames = (size - dataStart) / blockAlign;
                if (stream->duration > 0 && stream->time_base.num == 1 && stream->time_base.den == sampleRate_)
                    frames = std::min(frames, stream->duration);
                result = frames;
            }
        } else if (packetsCountSamples(id) && originPts_) {
            // The audio runs from the first sample the decoder outputs (frame 0) to the end of the
            // last packet, less the padding the container marks for removal. Ogg already states
            // trimmed durations (its padding marks repeat them).
            const bool durationsTrimmed = std::strcmp(ctx->iformat->name, "ogg") == 0;
            AVPacket* packet = av_packet_alloc();
            std::int64_t end = INT64_MIN;
            bool exact = packet != nullptr;
            bool havePacket = false;
            if (exact && id == AV_CODEC_ID_MP3) {
                // MP3 packets are found by parsing the whole stream; walking the frame headers
                // ourselves gives the same count many times faster.
                while (av_read_frame(ctx, packet) >= 0) {
                    if (packet->stream_index == streamIndex_) {
                        havePacket = true;
                        break;
                    }
                    av_packet_unref(packet);
                }
                if (havePacket && packet->pos >= 0 && packet->pts != AV_NOPTS_VALUE) {
                    // skip is the number of samples from the first packet's pts to the origin, in
                    // output samples; the scanner uses it to line its count up with frame 0.
                    const std::int64_t skip = av_rescale_q_rnd(*originPts_ - packet->pts, stream->time_base, AVRational{1, sampleRate_},
                                                               static_cast<AVRounding>(AV_ROUND_NEAR_INF | AV_ROUND_PASS_MINMAX));
                    if (auto scanned = scanMp3Length(fd_.get(), packet->pos, skip)) {
                        av_packet_free(&packet);
                        avformat_close_input(&ctx);
                        return ScannedLength{scanned->frames, std::move(scanned)};
                    }
                }
            }
            // A held MP3 packet whose scan failed skips the tail seek, so every packet from the
            // first one is counted.
            if (exact && !havePacket) {
                // Containers whose packets carry exact timestamps after a seek (MP4 from its
                // index, FLAC from its frame headers, Ogg from its granule positions): only the
                // last packets need reading for the end of the audio.
                const char* name = ctx->iformat->name;
                std::int64_t tail = AV_NOPTS_VALUE;
                // The prefix test matches the comma-separated mov family name. The last index
                // entry marks where the final packets start.
                if (std::strncmp(name, "mov", 3) == 0) {
                    const int entries = avformat_index_get_entries_count(stream);
                    if (const AVIndexEntry* last = entries > 0 ? avformat_index_get_entry(stream, entries - 1) : nullptr)
                        tail = last->timestamp;
                } else if ((std::strcmp(name, "flac") == 0 || std::strcmp(name, "ogg") == 0) && stream->duration > 0) {
                    const std::int64_t start = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
                    // The tail seek aims one second (in stream time base) before the stated end.
                    tail = start + stream->duration - av_rescale_q(1, AVRational{1, 1}, stream->time_base);
                    if (tail <= start) tail = AV_NOPTS_VALUE;
                }
                // If the tail seek fails, the demuxer is moved back to the start so that every
                // packet is read.
                if (tail != AV_NOPTS_VALUE && avformat_seek_file(ctx, streamIndex_, INT64_MIN, tail, tail, 0) < 0)
                    avformat_seek_file(ctx, streamIndex_, INT64_MIN, INT64_MIN, INT64_MIN, 0);
            }
            while (exact && (havePacket || av_read_frame(ctx, packet) >= 0)) {
                havePacket = false;
                if (packet->stream_index == streamIndex_) {
                    // When exact turns false the loop ends and the function returns no length.
                    if (packet->duration <= 0 || packet->pts == AV_NOPTS_VALUE ||
                        av_q2d(stream->time_base) * static_cast<double>(packet->duration) > kLongestPacketSeconds) {
                        // Missing or damaged (a wrapped duration): count by decoding instead.
                        exact = false;
                    } else if (!(packet->flags & AV_PKT_FLAG_DISCARD)) {
                        std::int64_t packetEnd = packet->pts + packet->duration;
                        const std::int64_t padding = durationsTrimmed ? 0 : endPadding(packet);
                        if (padding > 0) {
                            const std::int64_t paddingTs = av_rescale_q(padding, AVRational{1, sampleRate_}, stream->time_base);
                            // Padding longer than its own packet is ignored.
                            if (paddingTs <= packet->duration) packetEnd -= paddingTs;
                        }
                        // The end is the maximum over the packets, so packets out of order do not
                        // shorten it.
                        end = std::max(end, packetEnd);
                    }
                }
                av_packet_unref(packet);
            }
            av_packet_free(&packet);
            if (exact) {
                // No usable packet means length 0. For example, with a 1/44100 time base, an end
                // 441000 past the origin gives 441000 frames; the max keeps the result from going
                // negative.
                result = end == INT64_MIN ? 0
                                          : std::max<std::int64_t>(0, av_rescale_q_rnd(end - *originPts_, stream->time_base,
                                                                                      AVRational{1, sampleRate_},
                                                                                      static_cast<AVRounding>(AV_ROUND_NEAR_INF | AV_ROUND_PASS_MINMAX)));
            }
        }
    }
    avformat_close_input(&ctx);
    if (!result) return std::nullopt;
    return ScannedLength{*result, std::nullopt};
}

bool FFmpegDecoder::decodesMp3Tail(const Mp3Length& scan) const
{
    // Checks the scan by decoding its frames from primingFrame on and requiring that samples
    // continue up to the stated length.
    const std::vector<std::int64_t>& bounds = scan.frameBounds;
    if (scan.frames <= 0 || scan.samplesPerFrame <= 0 || bounds.size() < 2 || scan.tailFrame < scan.primingFrame) return false;
    const std::int64_t start = bounds.front();
    const std::int64_t size = bounds.back() - start;
    // At most 1 MiB of frames is read into memory.
    constexpr std::int64_t kLargestTail = 1 << 20;
    if (start < 0 || size <= 0 || size > kLargestTail) return false;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    for (std::int64_t done = 0; done < size;) {
        // pread leaves the descriptor's offset alone. EINTR is retried, and end of file before
        // `size` bytes is a failure.
        const ssize_t n = ::pread(fd_.get(), bytes.data() + done, static_cast<std::size_t>(size - done), start + done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += n;
    }

    const AVCodecParameters* par = format_->streams[streamIndex_]->codecpar;
    const AVCodec* codec = avcodec_find_decoder(par->codec_id);
    AVCodecContext* context = codec ? avcodec_alloc_context3(codec) : nullptr;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    // A separate codec context keeps codec_'s state untouched.
    bool decodes = context && packet && frame && avcodec_parameters_to_context(context, par) >= 0;
    if (decodes) {
        context->thread_count = 1;
        decodes = avcodec_open2(context, codec, nullptr) >= 0;
    }
    // Frame n of the stream holds samples [n * spf - startSkip, (n + 1) * spf - startSkip).
    for (std::size_t i = 0; decodes && i + 1 < bounds.size(); ++i) {
        const std::int64_t number = scan.primingFrame + static_cast<std::int64_t>(i);
        const int packetSize = static_cast<int>(bounds[i + 1] - bounds[i]);
        bool gotSamples = false;
        if (packetSize > 0 && av_new_packet(packet, packetSize) >= 0) {
            std::memcpy(packet->data, bytes.data() + (bounds[i] - start), static_cast<std::size_t>(packetSize));
            if (avcodec_send_packet(context, packet) >= 0) {
                while (avcodec_receive_frame(context, frame) >= 0) {
                    gotSamples = gotSamples || frame->nb_samples > 0;
                    av_frame_unref(frame);
                }
            }
            av_packet_unref(packet);
        }
        // Frames before tailFrame are decoded only to prime the decoder, so their output is not
        // checked.
        if (number < scan.tailFrame) continue; // priming
        if (!gotSamples) decodes = false;
        else if ((number + 1) * scan.samplesPerFrame - scan.startSkip >= scan.frames) break; // the stated end decoded
        else if (i + 2 == bounds.size()) decodes = false; // the frames end before the stated end
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&context);
    return decodes;
}

std::int64_t FFmpegDecoder::countRemainingFrames()
{
    // The pending frame is dropped and every remaining frame's nb_samples is added without
    // converting. Afterwards decoding is at its end, so read returns 0.
    std::int64_t count = nextIndex_;
    pendingCount_ = pendingOffset_ = 0;
    while (receiveFrame()) {
        count += frame_->nb_samples;
        av_frame_unref(frame_);
    }
    nextIndex_ = count;
    return count;
}

} // namespace Audio::detail
