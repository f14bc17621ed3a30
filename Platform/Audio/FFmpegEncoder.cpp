/*
 * Encodes float audio into a file whose type follows its extension: AAC in an MP4 or M4A container
 * through AacHeadroomEncoder or AacStretchEncoder, or PCM in WAV, CAF or AIFF through an FFmpeg
 * encoder. The constructor validates the settings, creates the file, writes the container header
 * and only then starts a worker thread. write() copies samples into a bounded queue under mutex_,
 * and the worker converts and encodes the queued chunks and writes their packets through
 * DescriptorIO. finish(), which the destructor also runs, joins the worker once it has flushed the
 * encoder and written the trailer, frees everything, and rethrows the first failure the worker
 * recorded.
 */
#include "FFmpegEncoder.h"

#include "AudioFileErrors.h"
#include "ChannelLayouts.h"
#include "SamplePeak.h"

#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/PlatformLog.h"
#include "Platform/Foundation/UTF8.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace Audio::detail {

namespace {

// write() waits while this many frames are queued and not yet encoded. The check comes before a
// chunk is pushed, so the queue can exceed it by at most one chunk of 65536 frames.
constexpr std::int64_t kMaxQueuedFrames = 1 << 18; // about 6 s at 44.1 kHz
// The staging frame holds this many frames and is sent to the PCM encoder whenever it is full;
// only the last frame of a file can be shorter.
constexpr int kPCMFrameSize = 4096;

// Returns "" when there is no dot or the last dot lies in a folder name: "/a.b/c" has its dot at 2
// and its slash at 4, so it gives "", while "/x/Song.WAV" gives "wav".
std::string lowercaseExtension(const std::string& path)
{
    auto slash = path.find_last_of('/');
    auto dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    return Foundation::asciiLowercased(path.substr(dot + 1));
}

// Float32, and any value outside the listed cases, falls through to the 32-bit float codec of the
// chosen byte order.
AVCodecID pcmCodec(SampleFormat format, bool bigEndian)
{
    switch (format) {
    case SampleFormat::Int16: return bigEndian ? AV_CODEC_ID_PCM_S16BE : AV_CODEC_ID_PCM_S16LE;
    case SampleFormat::Int24: return bigEndian ? AV_CODEC_ID_PCM_S24BE : AV_CODEC_ID_PCM_S24LE;
    case SampleFormat::Int32: return bigEndian ? AV_CODEC_ID_PCM_S32BE : AV_CODEC_ID_PCM_S32LE;
    case SampleFormat::Float32: break;
    }
    return bigEndian ? AV_CODEC_ID_PCM_F32BE : AV_CODEC_ID_PCM_F32LE;
}

// Scales and rounds in double and clamps before the cast, so a full-scale sample cannot overflow
// the integer type: 1.0f at scale 32768 gives 32768, which clamps to 32767, while -1.0f gives
// -32768 exactly.
template <class T> T clampRound(float v, double scale, double lo, double hi)
{
    double x = std::nearbyint(static_cast<double>(v) * scale);
    return static_cast<T>(std::clamp(x, lo, hi));
}

} // namespace

// A constructor that throws never runs the destructor, so tearDown releases whatever setUp had
// allocated before it failed. The worker starts only after setUp succeeds, so run() always finds
// the contexts complete.
FFmpegEncoder::FFmpegEncoder(std::string path, const AudioSettings& settings)
    : path_(std::move(path)), settings_(settings)
{
    quietFFmpegLogging();
    try {
        setUp();
    } catch (...) {
        tearDown();
        throw;
    }
    worker_ = std::thread([this] { run(); });
}

// Finishes a file that was never closed. Destructors must not throw, so a failure here is logged
// and not raised.
FFmpegEncoder::~FFmpegEncoder()
{
    try {
        finish();
    } catch (const std::exception& e) {
        Foundation::log(e.what());
    }
}

void FFmpegEncoder::fail(int code, const std::string& reason) const
{
    throw audioFileError(static_cast<AudioFile::ErrorCode>(code), FileAction::Write, path_, reason);
}

// The sample rate must be a whole number: 44100.5 rounds to 44101, differs by 0.5 and is refused.
// The encoder's existence is checked before the file is opened, so an unsupported type leaves
// nothing on disk.
void FFmpegEncoder::setUp()
{
    if (settings_.channelCount < 1 || settings_.channelCount > 8)
        fail(AudioFile::UnsupportedType, "the channel count " + std::to_string(settings_.channelCount) + " is not supported");
    const int rate = static_cast<int>(std::lround(settings_.sampleRate));
    if (rate < 1000 || rate > 384000 || std::abs(settings_.sampleRate - rate) > 1e-6)
        fail(AudioFile::UnsupportedType, "the sample rate " + std::to_string(settings_.sampleRate) + " Hz is not supported");

    const std::string ext = lowercaseExtension(path_);
    const char* muxer = nullptr;
    AVCodecID codecId = AV_CODEC_ID_NONE;
    bool aac = false;
    if (ext == "m4a" || ext == "mp4") {
        muxer = ext == "m4a" ? "ipod" : "mp4";
        codecId = AV_CODEC_ID_AAC;
        aac = true;
    } else if (ext == "wav") {
        muxer = "wav";
        codecId = pcmCodec(settings_.sampleFormat, false);
    } else if (ext == "caf") {
        muxer = "caf";
        codecId = pcmCodec(settings_.sampleFormat, false);
    } else if (ext == "aif" || ext == "aiff" || ext == "aifc") {
        muxer = "aiff";
        codecId = pcmCodec(settings_.sampleFormat, true);
    } else {
        fail(AudioFile::UnsupportedType, "there is no writer for files named \"." + ext + "\" (use .m4a, .wav, .caf or .aiff)");
    }

    const AVOutputFormat* output = av_guess_format(muxer, nullptr, nullptr);
    // For AAC this FFmpeg encoder only supplies the list of sample rates it accepts; the samples
    // themselves are encoded by aac_ or stretches_, and codec_ stays null.
    const AVCodec* encoder = aac ? avcodec_find_encoder_by_name("aac") : avcodec_find_encoder(codecId);
    if (!output || !encoder) fail(AudioFile::UnsupportedType, "this FFmpeg has no writer for that type");
    if (aac && encoder->supported_samplerates) {
        bool supported = false;
        // The list ends with a zero entry.
        for (const int* r = encoder->supported_samplerates; *r; ++r) supported |= *r == rate;
        if (!supported) fail(AudioFile::UnsupportedType, "AAC does not support a sample rate of " + std::to_string(rate) + " Hz");
    }

    // The file exists from here on.
    fd_ = FileDescriptor(::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (!fd_.isValid()) {
        int err = errno;
        // ENOENT from O_CREAT means a folder in the path is missing.
        fail(AudioFile::CannotCreate, err == ENOENT ? "its folder does not exist" : std::strerror(err));
    }
    io_ = std::make_unique<DescriptorIO>(fd_.get(), true);
    if (!io_->context()) fail(AudioFile::CannotCreate, "out of memory");

    if (avformat_alloc_output_context2(&format_, output, nullptr, nullptr) < 0 || !format_)
        fail(AudioFile::CannotCreate, "out of memory");
    // The muxer writes through io_ instead of opening a file itself. AVFMT_FLAG_CUSTOM_IO keeps
    // avformat_free_context from closing pb, which io_ still owns until tearDown resets it.
    format_->pb = io_->context();
    format_->flags |= AVFMT_FLAG_CUSTOM_IO;
    format_->io_open = &refuseNestedOpen;

    stream_ = avformat_new_stream(format_, nullptr);
    if (!stream_) fail(AudioFile::CannotCreate, "out of memory");
    if (aac) {
        // Without a requested rate the default is 128000 per channel, so stereo is encoded at
        // 256000 bits per second.
        const std::int64_t bitRate = settings_.bitRate > 0 ? settings_.bitRate : 128000LL * settings_.channelCount;
        try {
            const int steps = AacHeadroomEncoder::headroomStepsFor(settings_.peakBound);
            // The parallel encoder is used only when the settings ask for it and more than one
            // core is available; otherwise the single encoder is. Any exception either constructor
            // throws is reported as UnsupportedType.
            if (settings_.encodeInParallel && AacStretchEncoder::availableCores() > 1)
                stretches_ = std::make_unique<AacStretchEncoder>(rate, settings_.channelCount, bitRate, steps);
            else
                aac_ = std::make_unique<AacHeadroomEncoder>(rate, settings_.channelCount, bitRate, steps);
        } catch (const std::exception& e) {
            fail(AudioFile::UnsupportedType, e.what());
        }
        AVCodecParameters* par = stream_->codecpar;
        par->codec_type = AVMEDIA_TYPE_AUDIO;
        par->codec_id = AV_CODEC_ID_AAC;
        par->profile = FF_PROFILE_AAC_LOW;
        par->sample_rate = rate;
        // The layout the decoder configuration declares (the channels go in in its order).
        setStandardChannelLayout(par->ch_layout, settings_.channelCount);
        par->frame_size = AacHeadroomEncoder::kFrameSize;
        // Exactly one of aac_ and stretches_ exists at this point, so each such choice reads from
        // the one that was built.
        par->initial_padding = aac_ ? aac_->initialPadding() : stretches_->initialPadding();
        par->bit_rate = bitRate;
        const auto& config = aac_ ? aac_->audioSpecificConfig() : stretches_->audioSpecificConfig();
        // FFmpeg expects extradata to be followed by AV_INPUT_BUFFER_PADDING_SIZE zero bytes,
        // which av_mallocz provides. The buffer belongs to codecpar and is freed with format_.
        par->extradata = static_cast<std::uint8_t*>(av_mallocz(config.size() + AV_INPUT_BUFFER_PADDING_SIZE));
        if (!par->extradata) fail(AudioFile::CannotCreate, "out of memory");
        std::memcpy(par->extradata, config.data(), config.size());
        par->extradata_size = static_cast<int>(config.size());
        // One tick per sample, so AAC packet timestamps count samples until they are rescaled to
        // whatever time base the muxer settles on in avformat_write_header.
        stream_->time_base = AVRational{1, rate};
    } else {
        codec_ = avcodec_alloc_context3(encoder);
        if (!codec_) fail(AudioFile::CannotCreate, "out of memory");
        codec_->sample_rate = rate;
        setStandardChannelLayout(codec_->ch_layout, settings_.channelCount);
        codec_->time_base = AVRational{1, rate};
        codec_->thread_count = 1;
        // The first format the encoder lists is taken, with interleaved float as the fallback;
        // convertInto handles only FLTP, FLT, S16 and S32.
        codec_->sample_fmt = encoder->sample_fmts ? encoder->sample_fmts[0] : AV_SAMPLE_FMT_FLT;
        if (output->flags & AVFMT_GLOBALHEADER) codec_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if (int r = avcodec_open2(codec_, encoder, nullptr); r < 0)
            fail(AudioFile::UnsupportedType, "the encoder refused these settings (" + errorText(r) + ")");
        if (avcodec_parameters_from_context(stream_->codecpar, codec_) < 0) fail(AudioFile::CannotCreate, "out of memory");
        stream_->time_base = codec_->time_base;
        staging_ = av_frame_alloc();
        if (!staging_) fail(AudioFile::CannotCreate, "out of memory");
        staging_->format = codec_->sample_fmt;
        staging_->sample_rate = rate;
        av_channel_layout_copy(&staging_->ch_layout, &codec_->ch_layout);
        staging_->nb_samples = kPCMFrameSize;
        if (av_frame_get_buffer(staging_, 0) < 0) fail(AudioFile::CannotCreate, "out of memory");
    }
    packet_ = av_packet_alloc();
    if (!packet_) fail(AudioFile::CannotCreate, "out of memory");

    // MP4 states the audio's start and end (encoder delay, last partial frame) in an edit list;
    // in the movie's own time scale it is exact to the sample.
    AVDictionary* muxerOptions = nullptr;
    // With the movie time scale equal to the sample rate, the edit list counts whole samples.
    if (aac) av_dict_set_int(&muxerOptions, "movie_timescale", rate, 0);
    const int headerResult = avformat_write_header(format_, &muxerOptions);
    av_dict_free(&muxerOptions);
    if (int r = headerResult; r < 0) {
        // A failure in the descriptor's own writes, when io_ recorded one, is reported in
        // preference to FFmpeg's code.
        const int err = io_->writeError();
        fail(AudioFile::CannotCreate, err ? std::strerror(err) : "the container header could not be written (" + errorText(r) + ")");
    }
    headerWritten_ = true;
}

// Frees in dependency order: the format context before io_, and io_ before the descriptor it
// writes to. Each step accepts null members, so it can follow a setUp that failed partway. It does
// not stop the worker, so finish() joins it first.
void FFmpegEncoder::tearDown()
{
    aac_.reset();
    stretches_.reset();
    av_packet_free(&packet_);
    av_frame_free(&staging_);
    avcodec_free_context(&codec_);
    if (format_) {
        avformat_free_context(format_);
        format_ = nullptr;
    }
    io_.reset();
    fd_ = FileDescriptor();
}

// A write of zero frames is ignored even after close. Otherwise a closed encoder or an earlier
// worker failure throws before anything is queued.
void FFmpegEncoder::write(const float* const* channels, std::int64_t frames)
{
    if (frames <= 0) return;
    std::unique_lock lock(mutex_);
    if (finished_ || ending_) fail(AudioFile::InvalidArgument, "the file was already closed");
    if (error_) throw *error_;
    const int count = settings_.channelCount;
    // Queue in pieces so one large write does not hold a second copy of itself.
    std::int64_t done = 0;
    while (done < frames) {
        // Waking on error_ as well keeps a writer from waiting forever on a full queue after the
        // worker has failed.
        changed_.wait(lock, [&] { return queuedFrames_ < kMaxQueuedFrames || error_.has_value(); });
        if (error_) throw *error_;
        // A write of 200000 frames is queued as chunks of 65536, 65536, 65536 and 3392. If a
        // failure appears partway, the chunks already queued stay queued and the call throws.
        const std::int64_t take = std::min<std::int64_t>(frames - done, 1 << 16);
        Chunk chunk;
        chunk.frames = take;
        chunk.channels.resize(static_cast<std::size_t>(count));
        // The copy touches only the local chunk, so the lock is released meanwhile and the worker
        // can keep taking chunks.
        lock.unlock();
        for (int c = 0; c < count; ++c)
            chunk.channels[static_cast<std::size_t>(c)].assign(channels[c] + done, channels[c] + done + take);
        lock.lock();
        queue_.push_back(std::move(chunk));
        queuedFrames_ += take;
        // framesQueued_ only ever grows; queuedFrames_ falls again as the worker takes chunks.
        framesQueued_ += take;
        done += take;
        changed_.notify_all();
    }
}

// A second call returns at once without rethrowing. ending_ tells run() to stop once the queue is
// empty, and the join happens outside the lock because the worker needs mutex_ to get there.
void FFmpegEncoder::finish()
{
    {
        std::lock_guard lock(mutex_);
        if (finished_) return;
        ending_ = true;
        changed_.notify_all();
    }
    if (worker_.joinable()) worker_.join();
    std::optional<Foundation::Error> error;
    {
        std::lock_guard lock(mutex_);
        finished_ = true;
        error = error_;
    }
    tearDown();
    if (error) throw *error;
}

// Encoding happens outside the lock, so write() can keep queueing meanwhile. After a failure
// chunks are still taken off the queue, so waiting writers get space and the loop can reach its
// end, but they are not encoded.
void FFmpegEncoder::run()
{
    for (;;) {
        Chunk chunk;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [&] { return !queue_.empty() || ending_; });
            // With ending_ set this breaks only once the queue is empty, so every chunk queued
            // before finish() is encoded before the encoder is flushed.
            if (queue_.empty()) break; // ending and nothing left
            chunk = std::move(queue_.front());
            queue_.pop_front();
            queuedFrames_ -= chunk.frames;
            changed_.notify_all();
            if (error_) continue; // drop the rest after a failure
        }
        try {
            encodeChunk(chunk);
        } catch (const std::exception& e) {
            std::lock_guard lock(mutex_);
            keepFailure(e);
            changed_.notify_all();
        }
    }
    bool failed;
    {
        std::lock_guard lock(mutex_);
        failed = error_.has_value();
    }
    // After a failure the file gets no trailer.
    if (failed) return;
    try {
        flushAndFinalise();
    } catch (const std::exception& e) {
        std::lock_guard lock(mutex_);
        keepFailure(e);
    }
}

// Callers hold mutex_. Only the first failure is kept; a Foundation::Error is kept as it is, and
// any other exception becomes EncodeFailed with its message.
void FFmpegEncoder::keepFailure(const std::exception& failure)
{
    if (error_) return;
    if (const auto* error = dynamic_cast<const Foundation::Error*>(&failure))
        error_ = *error;
    else
        error_ = audioFileError(AudioFile::EncodeFailed, FileAction::Write, path_, failure.what());
}

// Writes `count` frames of the chunk, starting at its frame `from`, into `frame` from sample `at`
// on. Planar output is one copy per channel; interleaved output starts at at * channels, so stereo
// S16 with at = 10 begins at element 20.
void FFmpegEncoder::convertInto(AVFrame* frame, const Chunk& chunk, std::int64_t from, int count, int at)
{
    const int channels = settings_.channelCount;
    switch (static_cast<AVSampleFormat>(frame->format)) {
    case AV_SAMPLE_FMT_FLTP:
        for (int c = 0; c < channels; ++c)
            std::memcpy(reinterpret_cast<float*>(frame->extended_data[c]) + at,
                        chunk.channels[static_cast<std::size_t>(c)].data() + from, static_cast<std::size_t>(count) * sizeof(float));
        break;
    case AV_SAMPLE_FMT_FLT: {
        float* out = reinterpret_cast<float*>(frame->data[0]) + static_cast<std::ptrdiff_t>(at) * channels;
        for (int i = 0; i < count; ++i)
            for (int c = 0; c < channels; ++c) *out++ = chunk.channels[static_cast<std::size_t>(c)][static_cast<std::size_t>(from + i)];
        break;
    }
    case AV_SAMPLE_FMT_S16: {
        auto* out = reinterpret_cast<std::int16_t*>(frame->data[0]) + static_cast<std::ptrdiff_t>(at) * channels;
        for (int i = 0; i < count; ++i)
            for (int c = 0; c < channels; ++c)
                *out++ = clampRound<std::int16_t>(chunk.channels[static_cast<std::size_t>(c)][static_cast<std::size_t>(from + i)], 32768.0, -32768.0, 32767.0);
        break;
    }
    case AV_SAMPLE_FMT_S32: {
        // 24-bit PCM takes the upper 24 bits of these.
        auto* out = reinterpret_cast<std::int32_t*>(frame->data[0]) + static_cast<std::ptrdiff_t>(at) * channels;
        for (int i = 0; i < count; ++i)
            for (int c = 0; c < channels; ++c)
                *out++ = clampRound<std::int32_t>(chunk.channels[static_cast<std::size_t>(c)][static_cast<std::size_t>(from + i)], 2147483648.0, -2147483648.0, 2147483647.0);
        break;
    }
    default:
        throw audioFileError(AudioFile::EncodeFailed, FileAction::Write, path_, "unsupported sample format");
    }
}

// In the PCM path stagingFill_ carries over between chunks: with 4000 frames staged and a chunk of
// 200, 96 frames complete and send the staging frame, and the other 104 start the next one.
void FFmpegEncoder::encodeChunk(const Chunk& chunk)
{
    if (isAac()) {
        std::vector<const float*> channels;
        for (const auto& c : chunk.channels) channels.push_back(c.data());
        if (settings_.peakBound && !beyondBoundReported_) {
            // A bound that is too low makes the encoder lower the loudest windows: say so once.
            float peak = 0;
            for (const auto& c : chunk.channels) peak = largestMagnitude(c.data(), c.size(), peak);
            // A peak counts as beyond the bound only when it exceeds the bound's magnitude by more
            // than a relative 1e-6 and also exceeds kClipLimit.
            if (peak > std::fabs(*settings_.peakBound) * (1 + 1e-6) && peak > AacHeadroomEncoder::kClipLimit) {
                beyondBoundReported_ = true;
                Foundation::platformLog("Audio", "AAC writer: a sample of " + std::to_string(peak) + " is beyond the announced peak " +
                                                     std::to_string(*settings_.peakBound) + " in " + path_);
            }
        }
        try {
            if (aac_)
                aac_->encode(channels.data(), chunk.frames);
            else
                stretches_->encode(channels.data(), chunk.frames);
        } catch (const std::runtime_error& e) {
            throw audioFileError(AudioFile::EncodeFailed, FileAction::Write, path_, e.what());
        }
        writeAacPackets();
        return;
    }
    std::int64_t done = 0;
    while (done < chunk.frames) {
        const int take = static_cast<int>(std::min<std::int64_t>(chunk.frames - done, kPCMFrameSize - stagingFill_));
        // The encoder may still hold a reference to the buffer it was last sent, so a fresh
        // writable buffer is made before a new frame is filled, and not while one is only partly
        // filled.
        if (stagingFill_ == 0 && av_frame_make_writable(staging_) < 0)
            throw audioFileError(AudioFile::EncodeFailed, FileAction::Write, path_, "out of memory");
        convertInto(staging_, chunk, done, take, stagingFill_);
        stagingFill_ += take;
        done += take;
        if (stagingFill_ == kPCMFrameSize) {
            staging_->nb_samples = stagingFill_;
            sendFrame(staging_);
            stagingFill_ = 0;
        }
    }
}

// Writes every packet the AAC encoder has ready. Their timestamps and durations count samples and
// are rescaled from 1/rate to the stream's time base, which the muxer may have changed while
// writing the header.
void FFmpegEncoder::writeAacPackets()
{
    AacHeadroomEncoder::Packet p;
    while (aac_ ? aac_->takePacket(p) : stretches_->takePacket(p)) {
        if (av_new_packet(packet_, static_cast<int>(p.data.size())) < 0)
            throw audioFileError(AudioFile::EncodeFailed, FileAction::Write, path_, "out of memory");
        std::memcpy(packet_->data, p.data.data(), p.data.size());
        packet_->pts = packet_->dts = p.pts;
        packet_->duration = p.duration;
        packet_->flags |= AV_PKT_FLAG_KEY;
        packet_->stream_index = stream_->index;
        av_packet_rescale_ts(packet_, AVRational{1, static_cast<int>(std::lround(settings_.sampleRate))}, stream_->time_base);
        writePacket(packet_);
    }
}

// The packet is unreferenced whether or not the write succeeded.
void FFmpegEncoder::writePacket(AVPacket* packet)
{
    const int r = av_write_frame(format_, packet);
    av_packet_unref(packet);
    if (r < 0) {
        const int err = io_->writeError();
        throw audioFileError(AudioFile::EncodeFailed, FileAction::Write, path_,
                             err ? std::strerror(err) : "the container refused the data (" + errorText(r) + ")");
    }
}

// The frame's pts is the number of samples sent before it. A null frame puts the encoder into
// draining, and a later AVERROR_EOF from sending is not an error.
void FFmpegEncoder::sendFrame(AVFrame* frame)
{
    if (frame) {
        frame->pts = samplesSent_;
        samplesSent_ += frame->nb_samples;
    }
    int r = avcodec_send_frame(codec_, frame);
    if (r < 0 && r != AVERROR_EOF)
        throw audioFileError(AudioFile::EncodeFailed, FileAction::Write, path_, "the encoder failed (" + errorText(r) + ")");
    drainPackets();
}

// Takes packets until the encoder needs more input (EAGAIN) or has nothing left after draining
// (EOF).
void FFmpegEncoder::drainPackets()
{
    for (;;) {
        int r = avcodec_receive_packet(codec_, packet_);
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return;
        if (r < 0) throw audioFileError(AudioFile::EncodeFailed, FileAction::Write, path_, "the encoder failed (" + errorText(r) + ")");
        packet_->stream_index = stream_->index;
        av_packet_rescale_ts(packet_, codec_->time_base, stream_->time_base);
        writePacket(packet_);
    }
}

void FFmpegEncoder::flushAndFinalise()
{
    if (isAac()) {
        try {
            if (aac_)
                aac_->finish();
            else
                stretches_->finish();
        } catch (const std::runtime_error& e) {
            throw audioFileError(AudioFile::EncodeFailed, FileAction::Write, path_, e.what());
        }
        writeAacPackets();
    } else {
        // The partly filled staging frame is sent shorter before the null frame drains the
        // encoder.
        if (stagingFill_ > 0) {
            staging_->nb_samples = stagingFill_;
            sendFrame(staging_);
            stagingFill_ = 0;
        }
        sendFrame(nullptr);
    }
    int r = av_write_trailer(format_);
    avio_flush(format_->pb);
    // A failed buffered write can surface only in io_ after avio_flush, so it is checked even when
    // the trailer reports success.
    const int err = io_->writeError();
    if (r < 0 || err)
        throw audioFileError(AudioFile::EncodeFailed, FileAction::Write, path_,
                             err ? std::strerror(err) : "the file could not be finalised (" + errorText(r) + ")");
}

} // namespace Audio::detail
