#include "LocalMediaFile.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <cstdint>

namespace Audio::detail {

namespace {
constexpr std::int64_t kOpenByteLimit = 32 * 1024 * 1024;
constexpr double kOpenSecondsLimit = 10.0;
} // namespace

void FormatContextCloser::operator()(AVFormatContext* context) const { avformat_close_input(&context); }

OpenedFile openLocalFile(const std::string& path, std::string* error)
{
    Audio::detail::quietFFmpegLogging();
    OpenedFile file;
    // Never blocks on a FIFO or a device: anything but a regular file is refused before a read.
    std::string reason;
    file.descriptor = Audio::detail::openRegularFile(path, reason);
    if (!file.descriptor.isValid()) {
        if (error) *error = reason;
        return file;
    }
    file.io = std::make_unique<Audio::detail::DescriptorIO>(file.descriptor.get(), false);
    AVFormatContext* raw = avformat_alloc_context();
    if (!file.io->context() || !raw) {
        avformat_free_context(raw);
        if (error) *error = "out of memory";
        return file;
    }
    raw->pb = file.io->context();
    raw->flags |= AVFMT_FLAG_CUSTOM_IO;
    raw->io_open = &Audio::detail::refuseNestedOpen;
    raw->protocol_whitelist = av_strdup("file");
    AVDictionary* options = nullptr;
    av_dict_set(&options, "enable_drefs", "0", 0);
    av_dict_set(&options, "use_absolute_path", "0", 0);
    // Opening reads a bounded amount, so junk under a media name is refused quickly.
    file.io->limitReads(kOpenByteLimit, kOpenSecondsLimit);
    int result = avformat_open_input(&raw, path.c_str(), nullptr, &options);
    av_dict_free(&options);
    file.io->liftReadLimit();
    if (result < 0) {
        if (error) *error = Audio::detail::errorText(result);
        return file; // avformat_open_input freed the context
    }
    file.context.reset(raw);
    return file;
}

} // namespace Audio::detail
