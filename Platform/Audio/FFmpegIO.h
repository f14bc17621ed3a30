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

// Opens `path` for reading without ever blocking on it: the file is opened non-blocking and
// anything but a regular file (a FIFO, a device, a socket, a folder) is refused before a byte is
// read. On failure returns an invalid descriptor and sets `reason` ("the file does not exist",
// "it is not a regular file", ...).
FileDescriptor openRegularFile(const std::string& path, std::string& reason);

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
    // First read error seen (errno value), 0 when none.
    int readError() const { return readError_; }

    // Bounds what reads may take until lifted: at most `bytes` bytes in all and nothing after
    // `seconds` of wall time from now. A read past either bound fails, and boundReached() tells.
    void limitReads(std::int64_t bytes, double seconds);
    void liftReadLimit() { limited_ = false; }
    bool boundReached() const { return boundReached_; }
    // Bytes read so far.
    std::int64_t bytesRead() const { return bytesRead_; }

private:
    static int readPacket(void* opaque, std::uint8_t* buf, int size);
    static int writePacket(void* opaque, std::uint8_t* buf, int size);
    static std::int64_t seek(void* opaque, std::int64_t offset, int whence);

    int fd_;
    std::int64_t position_ = 0;
    std::int64_t size_ = 0; // writing: furthest byte written
    int writeError_ = 0;
    int readError_ = 0;
    std::int64_t bytesRead_ = 0;
    bool limited_ = false;
    bool boundReached_ = false;
    std::int64_t readBudget_ = 0;          // bytes, while limited_
    std::int64_t readDeadlineNs_ = 0;      // steady clock, while limited_
    AVIOContext* io_ = nullptr;
};

// Refuses every nested open a (de)muxer asks for: playlists, data references, segment files.
int refuseNestedOpen(AVFormatContext* s, AVIOContext** pb, const char* url, int flags, AVDictionary** options);

// FFmpeg's text for an error code.
std::string errorText(int averror);

// Sets FFmpeg's console logging to errors that matter (once per process).
void quietFFmpegLogging();

} // namespace Audio::detail
