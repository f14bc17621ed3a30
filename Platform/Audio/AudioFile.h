#pragma once
// Audio files read and written through FFmpeg.
//
// Reading: any audio file FFmpeg decodes (mp3, m4a/aac, flac, wav, ogg/vorbis, opus, aiff, caf).
// The file is decoded to the processing format: deinterleaved 32-bit float at the file's own sample
// rate and channel count. `length()` is exact: it equals the number of frames a full decode gives
// (encoder delay and padding removed as the container reports them). Seeking is sample-accurate.
// Opening is cheap: the length comes from a fast packet scan (or, where the codec does not report
// per-packet sample counts, from a full decode) and is cached by path, size and modification time.
// Only the file itself is ever opened: no network protocols, and formats that refer to other files
// or addresses (playlists such as m3u8, concat lists) are refused. Only regular files are opened
// (a FIFO or a device is refused before it is read, so opening never blocks). Opening reads at
// most 32 MB and takes at most 10 s before the first audio frame decodes, so a large file that is
// not audio is refused at once; a file none of whose audio decodes is refused too (an
// uncompressed file with no sample data is a valid empty file). A length the container states is
// used only when the audio decodes up to it; otherwise the length is what decodes. Samples that
// are not finite numbers (NaN, infinities) read as 0; integer PCM of 8 to 64 bits is converted.
//
// Writing: the extension picks the container.
//  - ".m4a" (also ".mp4"): AAC-LC in an MP4 container at the settings' rate and channel count;
//    bit rate AudioSettings::bitRate, or by default 128 kbit/s per channel (256 kbit/s stereo).
//    Float input is passed to the encoder as it is: samples beyond +-1.0 are not clipped.
//    AudioSettings::peakBound (the largest sample the writer will get, when known; see
//    measureFilePeak in AudioFilePeak.h) lets the writer keep only the headroom that needs, which
//    sounds better. Up to eight channels; a decoder returns them in the order they were given,
//    boosted or not: 1 to 6 and 8 channels in the standard channel configurations (mono; stereo
//    as one channel pair; 3.0, 4.0, 5.0, 5.1, 7.1, each in FFmpeg's channel order for that
//    layout), 7 with a program configuration that decoders name 7.0 (see AacHeadroomEncoder.h).
//  - ".wav", ".caf", ".aif"/".aiff": PCM in the settings' sample format (Float32 by default).
// The file exists on disk once the writer is created. Writes stream in chunks of any size; close()
// (or the destructor) finalises the container.
//
// Threads: one AudioFile object must be used by one thread at a time. To read the same file from
// another thread, or without moving this object's read position (a player scheduling a file or a
// segment of it), take an independent reader with openReaderCopy(); that call only reads what
// never changes after opening (the file, its format and length), so it may be made from any
// thread while the object itself is in use elsewhere. Writing encodes on a thread of the
// writer's own; write() and close() are still called from one thread.
//
// Errors: everything that fails throws Foundation::Error in `errorDomain` with a localized
// description naming the file and the reason.
#include "AudioFormat.h"
#include "PCMBuffer.h"

#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/URL.h"

#include <memory>
#include <string>

namespace Audio {

class AudioFile {
public:
    static constexpr const char* errorDomain = "ThrumbeltAudioFileErrorDomain";
    enum ErrorCode {
        CannotOpen = 1,        // missing or unreadable file
        NotAudio = 2,          // not a decodable audio file, or no audio stream in it
        RefusedReference = 3,  // a playlist or list that refers to other files or addresses
        DecodeFailed = 4,      // the file opened but its audio could not be decoded
        CannotCreate = 5,      // the output file could not be created
        UnsupportedType = 6,   // no writer for that extension or those settings
        EncodeFailed = 7,      // writing or finalising failed
        InvalidArgument = 8,   // a buffer whose channel count does not match, a closed file, ...
    };

    // Opens `url` (a file URL) for reading. Throws Foundation::Error.
    explicit AudioFile(const Foundation::URL& url);
    // Creates `url` for writing with `settings` (rate, channels; sample format for PCM files; bit
    // rate for AAC). The file exists once this returns. Throws Foundation::Error.
    AudioFile(const Foundation::URL& url, const AudioSettings& settings);
    // Closes the file; a written file is finalised (errors are logged, not thrown).
    ~AudioFile();

    AudioFile(const AudioFile&) = delete;
    AudioFile& operator=(const AudioFile&) = delete;

    // Shared-pointer forms of the two constructors.
    static std::shared_ptr<AudioFile> openForReading(const Foundation::URL& url);
    static std::shared_ptr<AudioFile> createForWriting(const Foundation::URL& url, const AudioSettings& settings);

    // An independent reader of the same file: own decoder, own position (starting at 0), same
    // length and format. This object's position does not move. Reading files only; throws.
    std::shared_ptr<AudioFile> openReaderCopy() const;

    const Foundation::URL& url() const;
    bool isForWriting() const;

    // Deinterleaved float at the file's rate and channel count (writing: the settings' rate and
    // channel count).
    const AudioFormat& processingFormat() const;
    // The settings the file was created with (writing), or the file's own rate and channel count
    // (reading).
    AudioSettings fileSettings() const;
    // Reading: where the file's channels stand, as a speaker mask in the bit order of WAVE's
    // channel mask (front left 0x1, front right 0x2, front centre 0x4, LFE 0x8, ...); 0 when the
    // file does not say. Writing: 0.
    std::uint64_t channelMask() const;

    // Reading: the exact number of frames. Writing: the frames written so far.
    FrameCount length() const;
    // Reading: the frame the next read starts at. Writing: equals length().
    FramePosition framePosition() const;
    // Reading: moves the read position (clamped to 0...length()); sample-accurate.
    void setFramePosition(FramePosition position);

    // Reads min(frames, buffer.frameCapacity()) frames from framePosition() into the buffer
    // (starting at its frame 0) and advances the position. The buffer's frameLength becomes the
    // number of frames read: fewer at the end of the file, 0 at the end. The buffer must have the
    // file's channel count. Throws Foundation::Error on a decode failure.
    void read(PCMBuffer& buffer);
    void read(PCMBuffer& buffer, FrameCount frames);
    // The same into raw channel pointers (channelCount() pointers of at least `frames` floats each).
    // Returns the frames read (0 at the end).
    FrameCount readFrames(float* const* channels, FrameCount frames);

    // Appends the buffer's frameLength frames (writing only; channel count must match). Throws.
    void write(const PCMBuffer& buffer);
    void writeFrames(const float* const* channels, FrameCount frames);
    // Finalises a written file (idempotent); later writes throw. Throws when finalising failed.
    // For a reading file it only releases the decoder.
    void close();

    // Test hook: forgets every cached length.
    static void clearLengthCacheForTesting();

private:
    struct Impl;
    struct PrivateTag {};
    AudioFile(PrivateTag, std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

} // namespace Audio
