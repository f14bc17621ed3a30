#include "WavWriter.h"

#include "Platform/Foundation/Error.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace Audio {

namespace {

void put16(unsigned char* p, std::uint32_t v)
{
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}

void put32(unsigned char* p, std::uint32_t v)
{
    put16(p, v & 0xffff);
    put16(p + 2, v >> 16);
}

// RIFF header, an 18-byte fmt chunk (IEEE float with an empty extension, as readers expect of
// any format but integer PCM), the fact chunk such a format needs (its frame count) and the
// data chunk's header.
constexpr int kFmtSize = 18;
constexpr int kDataOffset = 12 + (8 + kFmtSize) + (8 + 4) + 8;

} // namespace

WavWriter::WavWriter(const std::string& path, int sampleRate, int channels)
    : path_(path), sampleRate_(sampleRate), channels_(channels)
{
    file_ = std::fopen(path.c_str(), "wb");
    if (!file_)
        throw Foundation::Error("ThrumbeltAudioFileErrorDomain", 5,
                                "The audio file \"" + path + "\" could not be written: " + std::strerror(errno) + ".");
    writeHeader();
}

WavWriter::~WavWriter()
{
    if (file_) {
        writeHeader();
        std::fclose(file_);
    }
}

void WavWriter::writeHeader()
{
    // RIFF sizes are 32-bit: beyond 4 GiB the header keeps the largest size it can state.
    const std::uint64_t frameBytes = static_cast<std::uint64_t>(std::max(channels_, 1)) * 4u;
    const std::uint64_t largest = (0xFFFFFFFFull - (kDataOffset - 8)) / frameBytes * frameBytes;
    const std::uint64_t dataBytes = std::min(static_cast<std::uint64_t>(frames_) * frameBytes, largest);
    unsigned char h[kDataOffset];
    std::memcpy(h, "RIFF", 4);
    put32(h + 4, static_cast<std::uint32_t>(kDataOffset - 8 + dataBytes));
    std::memcpy(h + 8, "WAVEfmt ", 8);
    put32(h + 16, kFmtSize);
    put16(h + 20, 3); // IEEE float
    put16(h + 22, static_cast<std::uint32_t>(channels_));
    put32(h + 24, static_cast<std::uint32_t>(sampleRate_));
    put32(h + 28, static_cast<std::uint32_t>(sampleRate_ * channels_ * 4));
    put16(h + 32, static_cast<std::uint32_t>(channels_ * 4));
    put16(h + 34, 32);
    put16(h + 36, 0); // no extension bytes
    std::memcpy(h + 38, "fact", 4);
    put32(h + 42, 4);
    put32(h + 46, static_cast<std::uint32_t>(dataBytes / frameBytes));
    std::memcpy(h + 50, "data", 4);
    put32(h + 54, static_cast<std::uint32_t>(dataBytes));
    const long end = std::ftell(file_);
    std::fseek(file_, 0, SEEK_SET);
    std::fwrite(h, 1, sizeof h, file_);
    if (end > kDataOffset) std::fseek(file_, end, SEEK_SET);
}

void WavWriter::write(const float* interleaved, std::int64_t frames)
{
    if (!file_ || frames <= 0) return;
    // Little-endian hosts only (x86-64, ARM64): the floats go out as they are.
    const std::size_t count = static_cast<std::size_t>(frames) * static_cast<std::size_t>(channels_);
    if (std::fwrite(interleaved, sizeof(float), count, file_) == count) frames_ += frames;
}

void WavWriter::flush()
{
    if (!file_) return;
    writeHeader();
    std::fflush(file_);
}

} // namespace Audio
