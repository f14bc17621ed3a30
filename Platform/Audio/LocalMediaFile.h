#pragma once
// A local media file opened for FFmpeg's demuxers through our own descriptor: a demuxer can never
// open another file or address by name (playlists, data references and segment lists are refused).
// Internal to the platform: the media layer and the photo layer's videos open files with it.
#include "FFmpegIO.h"

#include <memory>
#include <string>

struct AVFormatContext;

namespace Audio::detail {

struct FormatContextCloser {
    void operator()(AVFormatContext* context) const;
};
using FormatContext = std::unique_ptr<AVFormatContext, FormatContextCloser>;

struct OpenedFile {
    FileDescriptor descriptor;
    std::unique_ptr<DescriptorIO> io;
    FormatContext context; // closed first: it reads through io

    AVFormatContext* get() const { return context.get(); }
    AVFormatContext* operator->() const { return context.get(); }
    explicit operator bool() const { return context != nullptr; }
};

// Opens `path` read-only and its container; an empty result (with the reason in `error`) when
// the file cannot be opened or is no container FFmpeg knows.
OpenedFile openLocalFile(const std::string& path, std::string* error);

} // namespace Audio::detail
