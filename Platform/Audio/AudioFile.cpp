/*
 * Implements AudioFile over FFmpegDecoder and FFmpegEncoder. Impl holds either a decoder and read
 * position or an encoder, depending on which constructor ran. Opening for reading fixes the length
 * once: from a process-wide cache keyed by the file's identity and version, else from a packet
 * scan checked by decoding near its end, else by counting what decodes. Reads are then clamped to
 * that length. Writes go to the encoder, and close() finalises it and records the written length.
 */
#include "AudioFile.h"

#include "AudioFileErrors.h"
#include "FFmpegDecoder.h"
#include "FFmpegEncoder.h"

#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/LogText.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace Audio {

using detail::audioFileError;
using detail::FileAction;
using detail::FileDescriptor;

namespace {

// Exact lengths of files already opened, by identity and version of the file.
struct LengthKey {
    // The path is part of the key, so one file reached by two paths is cached once per path.
    std::string path;
    dev_t device;
    ino_t inode;
    // Size and modification time make a rewritten file a new key, so a stale length is not reused.
    off_t size;
    std::int64_t modifiedNs;
    // Lexicographic order over all five fields, as std::map needs.
    auto tie() const { return std::tie(path, device, inode, size, modifiedNs); }
    bool operator<(const LengthKey& o) const { return tie() < o.tie(); }
};

// Process-wide map from a file version to its exact length; one mutex lets readers opened on
// different threads share it.
class LengthCache {
public:
    std::optional<FrameCount> find(const LengthKey& key)
    {
        std::lock_guard lock(mutex_);
        auto it = lengths_.find(key);
        return it == lengths_.end() ? std::nullopt : std::optional<FrameCount>(it->second);
    }
    void store(const LengthKey& key, FrameCount length)
    {
        std::lock_guard lock(mutex_);
        // At 4096 entries the whole map is dropped rather than one entry evicted, which bounds
        // memory at the cost of rescans.
        if (lengths_.size() >= 4096) lengths_.clear();
        lengths_[key] = length;
    }
    void clear()
    {
        std::lock_guard lock(mutex_);
        lengths_.clear();
    }

private:
    std::mutex mutex_;
    std::map<LengthKey, FrameCount> lengths_;
};

// A function-local static: it is built on first use, and C++ makes that initialisation
// thread-safe.
LengthCache& lengthCache()
{
    static LengthCache cache;
    return cache;
}

std::string pathOf(const Foundation::URL& url, FileAction action)
{
    if (!url.isFileURL())
        throw audioFileError(AudioFile::CannotOpen, action, url.absoluteString(), "only local files can be used");
    return url.path();
}

// A length the packets state is trusted only when the audio decodes up to it: a decoder of its
// own goes to a little before the stated end and must decode on from there. When it cannot get
// there (damaged data that decodes to nothing, timestamps that run past the audio) the result is
// none, and the caller counts what decodes.
std::optional<FrameCount> decodableLength(const detail::FFmpegDecoder& decoder, FrameCount stated)
{
    // A stated length of zero or less is never trusted, so such files are counted.
    if (stated <= 0) return std::nullopt;
    // The check uses a decoder of its own on a duplicated descriptor, so the caller's decoder
    // keeps its position.
    detail::FFmpegDecoder checker(decoder.descriptor().duplicate(), decoder.path());
    // Example: at 44100 Hz the window is max(22050, 4096) = 22050, so a stated 1000000 is checked
    // from 977950; a stated 3000 is checked from 0.
    const FrameCount window = std::min<FrameCount>(stated, std::max(checker.sampleRate() / 2, 4096));
    const FrameCount from = stated - window;
    checker.seek(from);
    // A seek that does not land exactly on `from` means the stated timeline cannot be relied on.
    if (checker.position() != from) return std::nullopt;
    std::vector<std::vector<float>> scratch(static_cast<std::size_t>(checker.channelCount()), std::vector<float>(256));
    std::vector<float*> channels;
    for (auto& channel : scratch) channels.push_back(channel.data());
    // At least one of up to 256 frames must decode from `from`.
    if (checker.read(channels.data(), 0, 256) <= 0) return std::nullopt;
    return stated;
}

} // namespace

// `writing` says which half is in use; `closed` makes close() act once.
struct AudioFile::Impl {
    Foundation::URL url;
    std::string path;
    bool writing = false;
    AudioFormat format;
    AudioSettings settings;
    bool closed = false;

    // Reading.
    std::unique_ptr<detail::FFmpegDecoder> decoder;
    FrameCount length = 0;
    FramePosition position = 0;

    // Writing.
    std::unique_ptr<detail::FFmpegEncoder> encoder;
};

AudioFile::AudioFile(PrivateTag, std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

AudioFile::AudioFile(const Foundation::URL& url) : impl_(std::make_unique<Impl>())
{
    impl_->url = url;
    impl_->path = pathOf(url, FileAction::Open);
    const std::string& path = impl_->path;

    // The opened descriptor is stat-ed, so the key describes exactly the file that the decoder
    // reads.
    FileDescriptor fd = detail::FFmpegDecoder::openFile(path);
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0)
        throw audioFileError(CannotOpen, FileAction::Open, path, std::strerror(errno));
    const LengthKey key{path, st.st_dev, st.st_ino, st.st_size,
                        static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec};

    impl_->decoder = std::make_unique<detail::FFmpegDecoder>(std::move(fd), path);
    const auto& decoder = *impl_->decoder;
    impl_->format = AudioFormat(decoder.sampleRate(), decoder.channelCount());
    impl_->settings = impl_->format.settings();

    // A hit skips the scan and checks; the length was settled when it was stored.
    if (auto cached = lengthCache().find(key)) {
        impl_->length = *cached;
    } else {
        std::optional<FrameCount> length;
        if (auto scanned = decoder.scanLength()) {
            // An MP3 whose frame headers were walked is checked from where its last frames lie;
            // a check that seeks by time would read the whole stream from its start to get there.
            if (scanned->mp3)
                length = scanned->frames > 0 && decoder.decodesMp3Tail(*scanned->mp3) ? std::optional(scanned->frames) : std::nullopt;
            else
                length = decodableLength(decoder, scanned->frames);
        }
        // No scanned length passed its check: a separate decoder on a duplicated descriptor counts
        // what decodes, and the main decoder is left untouched.
        if (!length) {
            detail::FFmpegDecoder counter(decoder.descriptor().duplicate(), path);
            length = counter.countRemainingFrames();
        }
        impl_->length = *length;
        // Counted lengths are cached as well, so reopening an unchanged file needs no decode.
        lengthCache().store(key, *length);
    }
}

AudioFile::AudioFile(const Foundation::URL& url, const AudioSettings& settings) : impl_(std::make_unique<Impl>())
{
    impl_->url = url;
    impl_->path = pathOf(url, FileAction::Write);
    impl_->writing = true;
    impl_->settings = settings;
    impl_->format = AudioFormat(settings.sampleRate, settings.channelCount);
    impl_->encoder = std::make_unique<detail::FFmpegEncoder>(impl_->path, settings);
}

AudioFile::~AudioFile()
{
    if (!impl_) return;
    // A destructor must not throw, so close() failures are only logged; call close() directly to
    // see them.
    try {
        close();
    } catch (const std::exception& e) {
        Foundation::logEscaped(e.what());
    }
}

std::shared_ptr<AudioFile> AudioFile::openForReading(const Foundation::URL& url)
{
    return std::make_shared<AudioFile>(url);
}

std::shared_ptr<AudioFile> AudioFile::createForWriting(const Foundation::URL& url, const AudioSettings& settings)
{
    return std::make_shared<AudioFile>(url, settings);
}

std::shared_ptr<AudioFile> AudioFile::openReaderCopy() const
{
    if (impl_->writing || !impl_->decoder)
        throw audioFileError(InvalidArgument, FileAction::Open, impl_->path,
                             impl_->writing ? "a file being written cannot be read" : "the file was closed");
    auto impl = std::make_unique<Impl>();
    impl->url = impl_->url;
    impl->path = impl_->path;
    impl->format = impl_->format;
    impl->settings = impl_->settings;
    // The length is copied, so the copy neither rescans nor consults the cache.
    impl->length = impl_->length;
    impl->decoder = std::make_unique<detail::FFmpegDecoder>(impl_->decoder->descriptor().duplicate(), impl_->path);
    // make_shared cannot reach the private constructor, hence the plain new.
    return std::shared_ptr<AudioFile>(new AudioFile(PrivateTag{}, std::move(impl)));
}

const Foundation::URL& AudioFile::url() const { return impl_->url; }
bool AudioFile::isForWriting() const { return impl_->writing; }
const AudioFormat& AudioFile::processingFormat() const { return impl_->format; }
AudioSettings AudioFile::fileSettings() const { return impl_->settings; }
std::uint64_t AudioFile::channelMask() const { return impl_->decoder ? impl_->decoder->channelMask() : 0; }

FrameCount AudioFile::length() const
{
    // While open, the encoder's count is live; close() copies it into length before moving the
    // encoder out.
    return impl_->writing ? (impl_->encoder ? impl_->encoder->framesWritten() : impl_->length) : impl_->length;
}

FramePosition AudioFile::framePosition() const
{
    // A writer always stands at its end.
    return impl_->writing ? length() : impl_->position;
}

void AudioFile::setFramePosition(FramePosition position)
{
    if (impl_->writing) return;
    // Only the position moves; the decoder seeks on the next read.
    impl_->position = std::clamp<FramePosition>(position, 0, impl_->length);
}

void AudioFile::read(PCMBuffer& buffer)
{
    read(buffer, buffer.frameCapacity());
}

void AudioFile::read(PCMBuffer& buffer, FrameCount frames)
{
    if (buffer.channelCount() != impl_->format.channelCount())
        throw audioFileError(InvalidArgument, FileAction::Read, impl_->path,
                             "the buffer has " + std::to_string(buffer.channelCount()) + " channels, the file " +
                                 std::to_string(impl_->format.channelCount()));
    // A negative request, or one beyond the buffer's capacity, is clamped.
    frames = std::clamp<FrameCount>(frames, 0, buffer.frameCapacity());
    std::vector<float*> channels(static_cast<std::size_t>(buffer.channelCount()));
    for (int c = 0; c < buffer.channelCount(); ++c) channels[static_cast<std::size_t>(c)] = buffer.channelData(c);
    buffer.setFrameLength(readFrames(channels.data(), frames));
}

FrameCount AudioFile::readFrames(float* const* channels, FrameCount frames)
{
    if (impl_->writing) throw audioFileError(InvalidArgument, FileAction::Read, impl_->path, "it is open for writing");
    if (!impl_->decoder) throw audioFileError(InvalidArgument, FileAction::Read, impl_->path, "the file was closed");
    // Reads never pass the fixed length; at the end this is 0.
    frames = std::min(frames, impl_->length - impl_->position);
    if (frames <= 0) return 0;
    auto& decoder = *impl_->decoder;
    FrameCount got = 0;
    // When the decoder has finished and the position is at or past where it stopped, no seek is
    // tried and the frames read as silence.
    const bool pastDecoderEnd = decoder.isFinished() && impl_->position >= decoder.position();
    if (!pastDecoderEnd) {
        // Sequential reads find the decoder in place and do not seek; a seek that misses leaves
        // got at 0, so those frames are silence.
        if (decoder.position() != impl_->position) decoder.seek(impl_->position);
        if (decoder.position() == impl_->position) got = decoder.read(channels, 0, frames);
    }
    // The decoder gave out early (damaged data): the rest of the stated length is silence.
    if (got < frames)
        for (int c = 0; c < impl_->format.channelCount(); ++c) std::fill(channels[c] + got, channels[c] + frames, 0.0f);
    // The position advances by all requested frames, silence included, so a reader always reaches
    // length().
    impl_->position += frames;
    return frames;
}

void AudioFile::write(const PCMBuffer& buffer)
{
    if (buffer.channelCount() != impl_->format.channelCount())
        throw audioFileError(InvalidArgument, FileAction::Write, impl_->path,
                             "the buffer has " + std::to_string(buffer.channelCount()) + " channels, the file " +
                                 std::to_string(impl_->format.channelCount()));
    std::vector<const float*> channels(static_cast<std::size_t>(buffer.channelCount()));
    for (int c = 0; c < buffer.channelCount(); ++c) channels[static_cast<std::size_t>(c)] = buffer.channelData(c);
    writeFrames(channels.data(), buffer.frameLength());
}

void AudioFile::writeFrames(const float* const* channels, FrameCount frames)
{
    if (!impl_->writing) throw audioFileError(InvalidArgument, FileAction::Write, impl_->path, "it is open for reading");
    // After close() the encoder has been moved out, so either test catches a closed writer.
    if (!impl_->encoder || impl_->closed)
        throw audioFileError(InvalidArgument, FileAction::Write, impl_->path, "the file was already closed");
    impl_->encoder->write(channels, frames);
}

void AudioFile::close()
{
    if (impl_->closed) return;
    // Set before finishing, so a throwing finish() is not retried by a second close() or the
    // destructor.
    impl_->closed = true;
    if (impl_->writing) {
        // Taken first because the encoder is released below, and length() then reads
        // impl_->length.
        impl_->length = impl_->encoder->framesWritten();
        // Held in a local, so the encoder is destroyed when this block ends, even when finish()
        // throws.
        std::unique_ptr<detail::FFmpegEncoder> encoder = std::move(impl_->encoder);
        encoder->finish();
    } else {
        // Without a decoder, later reads throw and openReaderCopy() refuses.
        impl_->decoder.reset();
    }
}

void AudioFile::clearLengthCacheForTesting()
{
    lengthCache().clear();
}

} // namespace Audio
