/*
 * Wraps POSIX descriptors for FFmpeg. An owning descriptor type and a regular-file opener supply
 * the descriptor, and DescriptorIO builds an AVIOContext whose read, write and seek callbacks use
 * pread/pwrite at a private position_, so several contexts on one descriptor never move each
 * other's offset. Callers bracket an open with limitReads and liftReadLimit so probing stays
 * bounded. The helpers give error text, refuse nested opens and lower FFmpeg's log level.
 */
#include "FFmpegIO.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
}

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace Audio::detail {

FileDescriptor::~FileDescriptor()
{
    if (fd_ >= 0) ::close(fd_);
}

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept
{
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = other.release();
    }
    return *this;
}

int FileDescriptor::release()
{
    int fd = fd_;
    fd_ = -1;
    return fd;
}

FileDescriptor FileDescriptor::duplicate() const
{
    // F_DUPFD_CLOEXEC takes the lowest free descriptor and sets close-on-exec; when fcntl fails it
    // returns -1, which yields an invalid FileDescriptor.
    return FileDescriptor(fd_ >= 0 ? ::fcntl(fd_, F_DUPFD_CLOEXEC, 0) : -1);
}

namespace {
constexpr int kIOBufferSize = 64 * 1024;

std::int64_t steadyNanoseconds()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
} // namespace

FileDescriptor openRegularFile(const std::string& path, std::string& reason)
{
    // A look at the name first, so that a device is not even opened; then the opened file itself
    // (the name may have been replaced in between).
    constexpr int kNotRegular = -1;
    struct stat st {};
    auto refuse = [&](int err) {
        reason = err == ENOENT ? "the file does not exist"
                 : err == EACCES || err == EPERM ? "permission denied"
                 : err == EISDIR ? "it is a folder"
                 : err == kNotRegular ? "it is not a regular file"
                                  : std::strerror(err);
        return FileDescriptor();
    };
    if (::stat(path.c_str(), &st) != 0) return refuse(errno);
    if (S_ISDIR(st.st_mode)) return refuse(EISDIR);
    if (!S_ISREG(st.st_mode)) return refuse(kNotRegular);
    // O_NONBLOCK keeps open() from waiting on a FIFO that has no writer.
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (!fd.isValid()) return refuse(errno);
    if (::fstat(fd.get(), &st) != 0) return refuse(errno);
    if (S_ISDIR(st.st_mode)) return refuse(EISDIR);
    if (!S_ISREG(st.st_mode)) return refuse(kNotRegular);
    const int flags = ::fcntl(fd.get(), F_GETFL);
    // Once the file is known to be regular, blocking mode is restored for the reads that follow.
    if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) return refuse(errno);
    return fd;
}

DescriptorIO::DescriptorIO(int fd, bool writable) : fd_(fd)
{
    auto* buffer = static_cast<unsigned char*>(av_malloc(kIOBufferSize));
    if (!buffer) return;
    // Only the callback for the chosen direction is installed; seek is installed in both
    // directions.
    io_ = avio_alloc_context(buffer, kIOBufferSize, writable ? 1 : 0, this, writable ? nullptr : &DescriptorIO::readPacket,
                             writable ? &DescriptorIO::writePacket : nullptr, &DescriptorIO::seek);
    if (!io_) {
        av_free(buffer);
        return;
    }
    // Marks the stream as seekable, so FFmpeg may move back in it through seek().
    io_->seekable = AVIO_SEEKABLE_NORMAL;
}

DescriptorIO::~DescriptorIO()
{
    if (io_) {
        // The buffer is freed through the context's field, because FFmpeg may have replaced the
        // one allocated above.
        av_freep(&io_->buffer);
        avio_context_free(&io_);
    }
}

void DescriptorIO::limitReads(std::int64_t bytes, double seconds)
{
    limited_ = true;
    boundReached_ = false;
    // The budget counts from what was already read: with 1000 bytes read and a 32 MiB limit, reads
    // stop at 1000 + 32 MiB.
    readBudget_ = bytesRead_ + bytes;
    readDeadlineNs_ = steadyNanoseconds() + static_cast<std::int64_t>(seconds * 1e9);
}

int DescriptorIO::readPacket(void* opaque, std::uint8_t* buf, int size)
{
    auto* self = static_cast<DescriptorIO*>(opaque);
    if (self->limited_) {
        if (self->bytesRead_ >= self->readBudget_ || steadyNanoseconds() > self->readDeadlineNs_) {
            self->boundReached_ = true;
            // AVERROR_EXIT makes FFmpeg abandon the operation rather than treat it as end of file.
            return AVERROR_EXIT;
        }
        // A read is cut down to the budget left: with 100 bytes left and size 65536, at most 100
        // bytes are asked for.
        size = static_cast<int>(std::min<std::int64_t>(size, self->readBudget_ - self->bytesRead_));
    }
    for (;;) {
        ssize_t n = ::pread(self->fd_, buf, static_cast<size_t>(size), self->position_);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // Only the first errno is kept; later failures return their own code but do not
            // overwrite it.
            if (!self->readError_) self->readError_ = errno;
            return AVERROR(self->readError_);
        }
        if (n == 0) return AVERROR_EOF;
        self->position_ += n;
        self->bytesRead_ += n;
        return static_cast<int>(n);
    }
}

int DescriptorIO::writePacket(void* opaque, std::uint8_t* buf, int size)
{
    auto* self = static_cast<DescriptorIO*>(opaque);
    int done = 0;
    while (done < size) {
        ssize_t n = ::pwrite(self->fd_, buf + done, static_cast<size_t>(size - done), self->position_);
        if (n < 0 && errno == EINTR) continue;
        // A write of zero bytes is turned into EIO, so the loop cannot spin forever.
        if (n <= 0) {
            int err = n < 0 ? errno : EIO;
            if (!self->writeError_) self->writeError_ = err;
            return AVERROR(err);
        }
        done += static_cast<int>(n);
        self->position_ += n;
        // size_ records the furthest byte written; seek() uses the larger of it and fstat's size.
        if (self->position_ > self->size_) self->size_ = self->position_;
    }
    return done;
}

std::int64_t DescriptorIO::seek(void* opaque, std::int64_t offset, int whence)
{
    auto* self = static_cast<DescriptorIO*>(opaque);
    // AVSEEK_FORCE is dropped, because moving position_ costs nothing.
    whence &= ~AVSEEK_FORCE;
    std::int64_t size = self->size_;
    struct stat st {};
    if (::fstat(self->fd_, &st) == 0 && st.st_size > size) size = st.st_size;
    switch (whence) {
    // AVSEEK_SIZE asks for the size without moving the position.
    case AVSEEK_SIZE: return size;
    case SEEK_SET: break;
    case SEEK_CUR: offset += self->position_; break;
    case SEEK_END: offset += size; break;
    default: return AVERROR(EINVAL);
    }
    // A negative target is refused, while a position past the end is allowed.
    if (offset < 0) return AVERROR(EINVAL);
    self->position_ = offset;
    return offset;
}

int refuseNestedOpen(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**)
{
    return AVERROR(EPERM);
}

std::string errorText(int averror)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {0};
    av_strerror(averror, text, sizeof text);
    return text;
}

void quietFFmpegLogging()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // The level is lowered only while it is still AV_LOG_INFO, so a level set elsewhere is
        // kept.
        if (av_log_get_level() == AV_LOG_INFO) av_log_set_level(AV_LOG_FATAL);
    });
}

} // namespace Audio::detail
