#pragma once
// Listening to what is played (header only: the test program links platform_audio): while one of
// these lives, the output device writes everything it plays to a WAV file under the temporary data
// root; the level of any stretch of it can be read back. The output goes back to "null" (silent)
// when it ends.
#include "TestSupport.h"

#include "Platform/Audio/AudioFile.h"
#include "Platform/Audio/OutputDevice.h"
#include "Platform/Audio/PCMBuffer.h"
#include "Platform/Foundation/URL.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace TestSupport {

class CapturedOutput {
public:
    explicit CapturedOutput(const std::string& name) : path_(temporaryRoot() + "/" + name + ".wav")
    {
        Audio::OutputDevice::shared().setKindForTesting("capture:" + path_);
    }
    ~CapturedOutput() { Audio::OutputDevice::shared().setKindForTesting("null"); }
    CapturedOutput(const CapturedOutput&) = delete;
    CapturedOutput& operator=(const CapturedOutput&) = delete;

    // Frames written so far.
    Audio::FrameCount frames() const
    {
        Audio::OutputDevice::shared().flushCapture();
        return Audio::AudioFile::openForReading(Foundation::URL::fileURL(path_))->length();
    }

    // Root mean square of every sample of every channel between two frame counts.
    double level(Audio::FrameCount from, Audio::FrameCount to) const
    {
        Audio::OutputDevice::shared().flushCapture();
        auto file = Audio::AudioFile::openForReading(Foundation::URL::fileURL(path_));
        Audio::PCMBuffer buffer(file->processingFormat(), file->length());
        file->read(buffer);
        to = std::min(to, buffer.frameLength());
        double sum = 0;
        double count = 0;
        for (int c = 0; c < buffer.channelCount(); ++c) {
            for (Audio::FrameCount i = from; i < to; ++i) {
                const double v = buffer.channelData(c)[i];
                sum += v * v;
                count += 1;
            }
        }
        return count > 0 ? std::sqrt(sum / count) : 0.0;
    }

    // The level of what is played while `advance` moves the clock on.
    template <class Advance> double listen(Advance&& advance) const
    {
        const Audio::FrameCount from = frames();
        advance();
        return level(from, frames());
    }

private:
    std::string path_;
};

} // namespace TestSupport
