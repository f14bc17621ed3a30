#pragma once
// Reads an HTTP answer's body as it arrives, undoing its Content-Encoding, and counts what it
// comes to against a cap. Requests that use it ask for the encodings it reads (kAcceptEncoding);
// setting that header also keeps Qt from inflating the body itself -- Qt inflates all it has
// received at once and, past its own safety threshold, fails the reply without ever finishing it,
// so a small answer that inflates to gigabytes would only end at the caller's timeout.
//
//   HttpBodyReader reader(cap);
//   on data:  if (reader.take(reply->readAll(), reply->rawHeader("Content-Encoding")) != Reading) stop;
//   at end:   if (reader.finish() == Reading) use reader.body();
#include <QByteArray>

#include <memory>

namespace Foundation {

class HttpBodyReader {
public:
    static constexpr const char* kAcceptEncoding = "gzip, deflate";

    enum class State {
        Reading,    // all so far is in body()
        TooLarge,   // the body (inflated, when compressed) passed the cap
        Unreadable, // compressed in an encoding not asked for, or in a way that cannot be undone
    };

    explicit HttpBodyReader(qint64 maxBytes);
    ~HttpBodyReader();
    HttpBodyReader(const HttpBodyReader&) = delete;
    HttpBodyReader& operator=(const HttpBodyReader&) = delete;

    // Adds a piece of the body, as sent with `contentEncoding` (the header's value, or empty).
    // Once the state is not Reading, later pieces are ignored.
    State take(const QByteArray& chunk, const QByteArray& contentEncoding);
    // The answer has ended: a compressed body whose stream did not end is Unreadable.
    State finish();
    State state() const { return state_; }
    const QByteArray& body() const { return body_; }

private:
    class Inflater;
    qint64 maxBytes_;
    State state_ = State::Reading;
    QByteArray body_;
    std::unique_ptr<Inflater> inflater_;
};

} // namespace Foundation
