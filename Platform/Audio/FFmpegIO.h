#pragma once
// FFmpeg I/O over a file descriptor we opened ourselves, so a demuxer or muxer never opens a file
// or address by name (nested opens are refused), plus shared FFmpeg helpers.
#include <cstdint>
#include <memory>
#include <string>

struct AVIOContext;
struct AVFormatContext;
struct AVDictionary;

namespace Audio::detail {

// An open file descriptor, closed on destruction.
class FileDescriptor {
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor();
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.release()) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept;
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int get() const { return fd_; }
    bool isValid() const { return fd_ >= 0; }
    int release();
    // A second descriptor of the same open file (same inode even if the path changes).
    FileDescriptor duplicate() const;

private:
    int fd_ = -1;
};

// An AVIOContext reading (or writing) a file descriptor with positioned I/O, independent of any
// other context on the same file.
class DescriptorIO {
public:
    DescriptorIO(int fd, bool writable);
    ~DescriptorIO();
    DescriptorIO(const DescriptorIO&) = delete;
    DescriptorIO& operator=(const DescriptorIO&) = delete;

    AVIOContext* context() const { return io_; }
    // First write error seen (errno value), 0 when none.
    int writeError() const { return writeError_; }

private:
    static int readPacket(void* opaque, std::uint8_t* buf, int size);
    static int writePacket(void* opaque, std::uint8_t* buf, int size);
    static std::int64_t seek(void* opaque, std::int64_t offset, int whence);

    int fd_;
    std::int64_t position_ = 0;
    std::int64_t size_ = 0; // writing: furthest byte written
    int writeError_ = 0;
    AVIOContext* io_ = nullptr;
};

// Refuses every nested open a (de)muxer asks for: playlists, data references, segment files.
int refuseNestedOpen(AVFormatContext* s, AVIOContext** pb, const char* url, int flags, AVDictionary** options);

// FFmpeg's text for an error code.
std::string errorText(int averror);

// Sets FFmpeg's console logging to errors that matter (once per process).
void quietFFmpegLogging();

} // namespace Audio::detail
