#include "Mp3LengthScanner.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace Audio::detail {

namespace {

struct FrameHeader {
    int version = 0;    // 0: MPEG-1, 1: MPEG-2, 2: MPEG-2.5
    int sampleRate = 0;
    int size = 0;       // bytes
    int samples = 0;    // per frame
    bool mono = false;
};

// Parses a layer III frame header; false for anything else (other layers, free format, bad values).
bool parseHeader(std::uint32_t h, FrameHeader& out)
{
    if ((h & 0xFFE00000u) != 0xFFE00000u) return false;
    const int versionBits = (h >> 19) & 3;
    const int layerBits = (h >> 17) & 3;
    const int bitrateIndex = (h >> 12) & 15;
    const int rateIndex = (h >> 10) & 3;
    const int padding = (h >> 9) & 1;
    if (versionBits == 1 || layerBits != 1 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3) return false;
    static constexpr int kMpeg1Rates[] = {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
    static constexpr int kMpeg2Rates[] = {8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};
    static constexpr int kSampleRates[] = {44100, 48000, 32000};
    out.version = versionBits == 3 ? 0 : versionBits == 2 ? 1 : 2;
    out.sampleRate = kSampleRates[rateIndex] >> out.version;
    const int bitrate = (out.version == 0 ? kMpeg1Rates : kMpeg2Rates)[bitrateIndex - 1] * 1000;
    out.samples = out.version == 0 ? 1152 : 576;
    out.size = (out.version == 0 ? 144 : 72) * bitrate / out.sampleRate + padding;
    out.mono = ((h >> 6) & 3) == 3;
    return true;
}

std::uint32_t be32(const std::uint8_t* p)
{
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

bool readAt(int fd, std::int64_t offset, std::uint8_t* buffer, std::size_t size)
{
    std::size_t done = 0;
    while (done < size) {
        ssize_t n = ::pread(fd, buffer + done, size - done, offset + static_cast<std::int64_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Tags that may follow the last frame.
bool isTrailingTag(const std::uint8_t* p, std::size_t available)
{
    return (available >= 3 && std::memcmp(p, "TAG", 3) == 0) || (available >= 8 && std::memcmp(p, "APETAGEX", 8) == 0) ||
           (available >= 6 && std::memcmp(p, "LYRICS", 6) == 0) || (available >= 3 && std::memcmp(p, "ID3", 3) == 0);
}

struct InfoTag {
    std::int64_t frames = 0; // 0: not stated
    bool hasDelays = false;
    int startPad = 0;
    int endPad = 0;
};

// Reads the Xing/Info (and LAME extension) or VBRI tag of the frame at `frame`.
InfoTag readInfoTag(const std::uint8_t* frame, std::size_t size, const FrameHeader& header)
{
    InfoTag tag;
    const std::size_t sideInfo = header.version == 0 ? (header.mono ? 17 : 32) : (header.mono ? 9 : 17);
    std::size_t p = 4 + sideInfo;
    if (p + 8 <= size && (std::memcmp(frame + p, "Xing", 4) == 0 || std::memcmp(frame + p, "Info", 4) == 0)) {
        const std::uint32_t flags = be32(frame + p + 4);
        p += 8;
        if (flags & 1) {
            if (p + 4 > size) return tag;
            tag.frames = be32(frame + p);
            p += 4;
        }
        if (flags & 2) p += 4;
        if (flags & 4) p += 100;
        if (flags & 8) p += 4;
        if (p + 24 <= size &&
            (std::memcmp(frame + p, "LAME", 4) == 0 || std::memcmp(frame + p, "Lavf", 4) == 0 ||
             std::memcmp(frame + p, "Lavc", 4) == 0)) {
            const std::uint8_t* d = frame + p + 21;
            const std::uint32_t delays = (std::uint32_t(d[0]) << 16) | (std::uint32_t(d[1]) << 8) | d[2];
            tag.hasDelays = true;
            tag.startPad = static_cast<int>(delays >> 12);
            tag.endPad = static_cast<int>(delays & 4095);
        }
        return tag;
    }
    if (36 + 18 <= size && std::memcmp(frame + 36, "VBRI", 4) == 0) tag.frames = be32(frame + 36 + 14);
    return tag;
}

// Where the last frames start: a ring of the most recent offsets, enough for half a second of
// audio at any layer III rate and the priming before it.
constexpr std::size_t kRememberedFrames = 128;
// The check starts this far before the end, and primes the decoder with at least this many
// frames and this many bytes before that (a frame's main data may begin up to 511 bytes back).
constexpr double kTailSeconds = 0.5;
constexpr std::int64_t kPrimingFrames = 2;
constexpr std::int64_t kPrimingBytes = 1024;

} // namespace

std::optional<Mp3Length> scanMp3Length(int fd, std::int64_t firstFramePosition, std::int64_t startSkipSamples)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0) return std::nullopt;
    const std::int64_t fileSize = st.st_size;
    if (firstFramePosition < 0 || firstFramePosition >= fileSize) return std::nullopt;

    // Leading ID3v2 tags, then either the first audio frame or an info frame right before it.
    std::int64_t position = 0;
    std::uint8_t head[10];
    while (position + 10 <= fileSize && readAt(fd, position, head, 10) && std::memcmp(head, "ID3", 3) == 0) {
        const std::int64_t size = (std::int64_t(head[6] & 0x7f) << 21) | (std::int64_t(head[7] & 0x7f) << 14) |
                                  (std::int64_t(head[8] & 0x7f) << 7) | std::int64_t(head[9] & 0x7f);
        position += 10 + size + ((head[5] & 0x10) ? 10 : 0);
    }
    InfoTag tag;
    if (position != firstFramePosition) {
        std::uint8_t frame[2048];
        FrameHeader header;
        if (position + 4 > fileSize || !readAt(fd, position, frame, 4) || !parseHeader(be32(frame), header)) return std::nullopt;
        if (position + header.size != firstFramePosition || header.size > static_cast<int>(sizeof frame)) return std::nullopt;
        if (!readAt(fd, position, frame, static_cast<std::size_t>(header.size))) return std::nullopt;
        tag = readInfoTag(frame, static_cast<std::size_t>(header.size), header);
    }

    // Walk the audio frames.
    constexpr std::size_t kBlock = 1 << 20;
    std::vector<std::uint8_t> block(kBlock);
    std::int64_t blockStart = 0;
    std::size_t blockSize = 0;
    FrameHeader first;
    std::int64_t frames = 0;
    std::vector<std::int64_t> recent(kRememberedFrames); // recent[n % size]: where frame n starts
    position = firstFramePosition;
    while (position < fileSize) {
        if (position < blockStart || position + 8 > blockStart + static_cast<std::int64_t>(blockSize)) {
            blockStart = position;
            blockSize = static_cast<std::size_t>(std::min<std::int64_t>(kBlock, fileSize - position));
            if (!readAt(fd, blockStart, block.data(), blockSize)) return std::nullopt;
        }
        const std::uint8_t* p = block.data() + (position - blockStart);
        const std::size_t available = static_cast<std::size_t>(blockStart + static_cast<std::int64_t>(blockSize) - position);
        FrameHeader header;
        if (available < 4 || !parseHeader(be32(p), header)) {
            if (isTrailingTag(p, available)) break;
            return std::nullopt;
        }
        if (frames == 0) {
            first = header;
        } else if (header.sampleRate != first.sampleRate || header.version != first.version || header.mono != first.mono) {
            return std::nullopt;
        }
        if (position + header.size > fileSize) return std::nullopt; // truncated last frame
        recent[static_cast<std::size_t>(frames) % kRememberedFrames] = position;
        position += header.size;
        ++frames;
    }
    if (frames == 0) return std::nullopt;

    // Delay and padding, as FFmpeg applies them: the decoder's own 529-sample delay is added to
    // the stated start delay and taken off the stated padding; padding is counted from the frame
    // count the tag states.
    const std::int64_t spf = first.samples;
    const std::int64_t total = frames * spf;
    const std::int64_t startSkip = tag.hasDelays ? tag.startPad + 529 : 0;
    if (startSkip != startSkipSamples) return std::nullopt;
    std::int64_t endDiscard = 0;
    if (tag.hasDelays && tag.frames > 0) {
        const std::int64_t firstDiscard = tag.frames * spf - tag.endPad + 529;
        const std::int64_t lastDiscard = tag.frames * spf;
        if (firstDiscard < startSkip) return std::nullopt;
        endDiscard = std::max<std::int64_t>(0, std::min(total, lastDiscard) - firstDiscard);
    }
    if (total < startSkip + endDiscard) return std::nullopt;

    Mp3Length result;
    result.frames = total - startSkip - endDiscard;
    result.samplesPerFrame = first.samples;
    result.startSkip = startSkip;
    // The frame that holds the sample half a second before the stated end, then the priming.
    const std::int64_t remembered = std::min<std::int64_t>(frames, kRememberedFrames);
    const std::int64_t tailSample = std::max<std::int64_t>(0, result.frames - static_cast<std::int64_t>(kTailSeconds * first.sampleRate));
    const std::int64_t oldest = frames - remembered;
    const auto offsetOf = [&](std::int64_t n) { return recent[static_cast<std::size_t>(n) % kRememberedFrames]; };
    result.tailFrame = std::clamp<std::int64_t>((tailSample + startSkip) / spf, oldest, frames - 1);
    result.tailOffset = offsetOf(result.tailFrame);
    std::int64_t priming = result.tailFrame;
    while (priming > oldest && (result.tailFrame - priming < kPrimingFrames || result.tailOffset - offsetOf(priming) < kPrimingBytes))
        --priming;
    result.primingFrame = priming;
    for (std::int64_t n = priming; n < frames; ++n) result.frameBounds.push_back(offsetOf(n));
    result.frameBounds.push_back(position);
    return result;
}

} // namespace Audio::detail
