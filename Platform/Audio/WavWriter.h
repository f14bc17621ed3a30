#pragma once
// A streaming WAV writer of interleaved 32-bit float frames, with the header standard readers
// take for float samples (an 18-byte fmt chunk and a fact chunk). The header is rewritten on
// flush(), so the file is a valid WAV of everything written up to the last flush while writing
// goes on.
#include <cstdint>
#include <cstdio>
#include <string>

namespace Audio {

class WavWriter {
public:
    // Creates (or truncates) `path`. Throws Foundation::Error when it cannot be created.
    WavWriter(const std::string& path, int sampleRate, int channels);
    ~WavWriter(); // flushes and closes

    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;

    void write(const float* interleaved, std::int64_t frames);
    // Writes the header for the frames so far and flushes the file.
    void flush();
    std::int64_t framesWritten() const { return frames_; }
    const std::string& path() const { return path_; }

private:
    void writeHeader();

    std::string path_;
    std::FILE* file_ = nullptr;
    int sampleRate_;
    int channels_;
    std::int64_t frames_ = 0;
};

} // namespace Audio
