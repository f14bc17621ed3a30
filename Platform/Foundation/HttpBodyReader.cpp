/*
 * Collects an HTTP body chunk by chunk under a byte cap, passing identity bodies through and
 * inflating gzip or deflate bodies with a zlib stream that is created on the first compressed
 * chunk. take() picks the path from the encoding each time. Once the state leaves Reading it stays
 * there, and the body is emptied. finish() has to be called at the end so that a compressed stream
 * which never reached its end is reported as Unreadable.
 */
#include "Platform/Foundation/HttpBodyReader.h"

#include <zlib.h>

namespace Foundation {

// A zlib inflate stream for a gzip or zlib-wrapped (HTTP "deflate") body.
class HttpBodyReader::Inflater {
public:
    // MAX_WBITS + 32 lets zlib detect a gzip or a zlib header by itself; if set-up fails, every
    // take() reports Unreadable.
    Inflater() { valid_ = inflateInit2(&stream_, MAX_WBITS + 32) == Z_OK; } // either header
    ~Inflater() { inflateEnd(&stream_); }
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;

    // Inflates `chunk` onto `body`, in pieces, so that no more than a piece past `maxBytes` is
    // ever made.
    State take(const QByteArray& chunk, QByteArray& body, qint64 maxBytes)
    {
        if (!valid_) return State::Unreadable;
        if (ended_) return State::Reading; // anything after the stream's end is ignored
        stream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(chunk.constData()));
        stream_.avail_in = static_cast<uInt>(chunk.size());
        char out[16 * 1024];
        for (;;) {
            stream_.next_out = reinterpret_cast<Bytef*>(out);
            stream_.avail_out = sizeof out;
            const int status = inflate(&stream_, Z_NO_FLUSH);
            // Z_BUF_ERROR only means no progress was possible with the buffers as they stand, so
            // it ends this round instead of failing.
            if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) return State::Unreadable;
            const qint64 produced = static_cast<qint64>(sizeof out - stream_.avail_out);
            // Checked before appending, so nothing past the cap is kept: with cap 20000 and 10000
            // bytes held, a full 16384-byte piece gives 26384 and stops here.
            if (body.size() + produced > maxBytes) return State::TooLarge;
            body.append(out, produced);
            if (status == Z_STREAM_END) {
                ended_ = true;
                return State::Reading;
            }
            // A full output buffer may leave more output pending, so the loop inflates again.
            if (stream_.avail_out != 0) return State::Reading; // all it was given is inflated
        }
    }

    bool ended() const { return ended_; }

private:
    z_stream stream_{};
    bool valid_ = false;
    bool ended_ = false;
};

HttpBodyReader::HttpBodyReader(qint64 maxBytes) : maxBytes_(maxBytes) {}

HttpBodyReader::~HttpBodyReader() = default;

HttpBodyReader::State HttpBodyReader::take(const QByteArray& chunk, const QByteArray& contentEncoding)
{
    if (state_ != State::Reading || chunk.isEmpty()) return state_;
    const QByteArray encoding = contentEncoding.trimmed().toLower();
    if (encoding == "gzip" || encoding == "x-gzip" || encoding == "deflate") {
        // Kept across calls because the stream's state spans chunks.
        if (!inflater_) inflater_ = std::make_unique<Inflater>();
        state_ = inflater_->take(chunk, body_, maxBytes_);
    } else if (!encoding.isEmpty() && encoding != "identity") {
        state_ = State::Unreadable;
    } else if (body_.size() + chunk.size() > maxBytes_) {
        state_ = State::TooLarge;
    } else {
        body_.append(chunk);
    }
    // Emptied on any failure so body() never holds a partial result.
    if (state_ != State::Reading) body_.clear();
    return state_;
}

HttpBodyReader::State HttpBodyReader::finish()
{
    if (state_ == State::Reading && inflater_ && !inflater_->ended()) {
        state_ = State::Unreadable;
        body_.clear();
    }
    return state_;
}

} // namespace Foundation
