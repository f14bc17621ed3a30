#include "Platform/Services/HttpGet.h"

#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/PlatformLog.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

#include <zlib.h>

#include <atomic>
#include <memory>

namespace Services {
namespace {

// How much the network layer may hold ahead of the reader: the body is read as it comes, so an
// answer past the cap is stopped after at most this much more.
constexpr qint64 kReadAhead = 64 * 1024;

// A compressed answer is inflated here rather than by Qt: Qt inflates all it has received at once
// and, past its own safety threshold, fails the reply without ever finishing it, so a small answer
// that inflates to gigabytes ended as a timeout. Here the inflated body is counted as it comes.
class BodyInflater {
public:
    enum class Outcome { Taken, TooLarge, Broken };

    BodyInflater() { valid_ = inflateInit2(&stream_, MAX_WBITS + 32) == Z_OK; } // gzip or zlib header
    ~BodyInflater() { inflateEnd(&stream_); }
    BodyInflater(const BodyInflater&) = delete;
    BodyInflater& operator=(const BodyInflater&) = delete;

    // Inflates `chunk` onto `body`; TooLarge the moment the body would pass `maxBody` bytes.
    Outcome take(const QByteArray& chunk, QByteArray& body, qint64 maxBody)
    {
        if (!valid_) return Outcome::Broken;
        if (ended_ || chunk.isEmpty()) return Outcome::Taken; // anything after the stream's end is ignored
        stream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(chunk.constData()));
        stream_.avail_in = static_cast<uInt>(chunk.size());
        char out[16 * 1024];
        for (;;) {
            stream_.next_out = reinterpret_cast<Bytef*>(out);
            stream_.avail_out = sizeof out;
            const int status = inflate(&stream_, Z_NO_FLUSH);
            if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) return Outcome::Broken;
            const qint64 produced = static_cast<qint64>(sizeof out - stream_.avail_out);
            if (body.size() + produced > maxBody) return Outcome::TooLarge;
            body.append(out, produced);
            if (status == Z_STREAM_END) {
                ended_ = true;
                return Outcome::Taken;
            }
            if (stream_.avail_out != 0) return Outcome::Taken; // all it was given is inflated
        }
    }

    bool ended() const { return ended_; }

private:
    z_stream stream_{};
    bool valid_ = false;
    bool ended_ = false;
};

// How an answer's body is encoded: Identity (as it is), Inflated (gzip or deflate) or Unknown.
enum class BodyEncoding { Identity, Inflated, Unknown };

BodyEncoding encodingOf(const QNetworkReply& reply)
{
    const QByteArray encoding = reply.rawHeader("Content-Encoding").trimmed().toLower();
    if (encoding.isEmpty() || encoding == "identity") return BodyEncoding::Identity;
    if (encoding == "gzip" || encoding == "x-gzip" || encoding == "deflate") return BodyEncoding::Inflated;
    return BodyEncoding::Unknown;
}

struct Pending {
    std::atomic<bool> finished{false};
    std::function<void(HttpResult)> done;
    std::uint64_t timeoutId = 0;
};

// Hands the answer over once; later answers (the request after its timeout) are dropped.
void finish(const std::shared_ptr<Pending>& pending, HttpResult result)
{
    if (pending->finished.exchange(true)) return;
    Foundation::DispatchQueue::main().async([pending, result = std::move(result)] {
        Foundation::MainLoop::instance().cancel(pending->timeoutId);
        auto done = std::move(pending->done);
        if (done) done(result);
    });
}

// The worker: runs the request in an event loop of its own thread until it ends, the pending
// request is given up (timeout) or a real-time backstop passes.
void runRequest(const QUrl& url, double timeoutSeconds, qint64 maxBody, const std::shared_ptr<Pending>& pending)
{
    QNetworkAccessManager manager;
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setRawHeader("Accept", "application/json");
    request.setRawHeader("Accept-Encoding", "gzip, deflate"); // asked for here, so Qt leaves it to us
    QNetworkReply* reply = manager.get(request);
    reply->setReadBufferSize(kReadAhead);
    QEventLoop loop;
    QByteArray body;
    bool tooLarge = false;
    bool unreadable = false; // compressed in a way that cannot be undone
    std::unique_ptr<BodyInflater> inflater;
    // Takes what has arrived; false once the body has passed the cap or cannot be read.
    auto take = [&] {
        const QByteArray chunk = reply->readAll();
        if (chunk.isEmpty()) return true;
        const BodyEncoding encoding = encodingOf(*reply);
        if (encoding == BodyEncoding::Unknown) {
            unreadable = true;
        } else if (encoding == BodyEncoding::Inflated) {
            if (!inflater) inflater = std::make_unique<BodyInflater>();
            const auto outcome = inflater->take(chunk, body, maxBody);
            tooLarge = outcome == BodyInflater::Outcome::TooLarge;
            unreadable = outcome == BodyInflater::Outcome::Broken;
        } else if (body.size() + chunk.size() > maxBody) {
            tooLarge = true;
        } else {
            body += chunk;
        }
        return !tooLarge && !unreadable;
    };
    QObject::connect(reply, &QNetworkReply::readyRead, &loop, [&] {
        if (!tooLarge && !unreadable && !take()) loop.quit();
    });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer poll; // gives up soon after the main loop's timeout has answered
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (pending->finished) loop.quit();
    });
    poll.start(20);
    QTimer backstop;
    backstop.setSingleShot(true);
    QObject::connect(&backstop, &QTimer::timeout, &loop, &QEventLoop::quit);
    backstop.start(static_cast<int>((timeoutSeconds + 5.0) * 1000));
    loop.exec();

    HttpResult result;
    if (!tooLarge && !unreadable && reply->isFinished()) take();
    const bool ok = reply->isFinished() && reply->error() == QNetworkReply::NoError;
    // A compressed answer that ends before its stream does is cut short.
    if (ok && inflater && !inflater->ended() && !tooLarge) unreadable = true;
    if (tooLarge) {
        reply->abort();
        Foundation::platformLog("http", "answer passed " + std::to_string(maxBody) + " bytes: request stopped");
        result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        result.error = "The answer is too large.";
    } else if (unreadable) {
        reply->abort();
        result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (result.status >= 200 && result.status < 300) {
            Foundation::platformLog("http", "answer compressed in a way that cannot be read: request stopped");
            result.error = "The answer cannot be read.";
        } else {
            result.error = "The server answered with HTTP status " + std::to_string(result.status) + ".";
        }
    } else if (!reply->isFinished()) {
        reply->abort();
        result.error = "The request timed out.";
        result.timedOut = true;
    } else {
        result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (reply->error() == QNetworkReply::NoError && result.status >= 200 && result.status < 300) {
            result.ok = true;
            result.body = body.toStdString();
        } else if (result.status != 0) {
            result.error = "The server answered with HTTP status " + std::to_string(result.status) + ".";
        } else {
            result.error = reply->errorString().toStdString();
        }
    }
    delete reply;
    finish(pending, std::move(result));
}

} // namespace

void httpGet(const std::string& url, double timeoutSeconds, std::function<void(HttpResult)> done,
             std::size_t maxAnswerBytes)
{
    auto pending = std::make_shared<Pending>();
    pending->done = std::move(done);
    const QUrl qurl(QString::fromStdString(url), QUrl::StrictMode);
    const QString scheme = qurl.scheme().toLower();
    if (!qurl.isValid() || (scheme != "http" && scheme != "https") || qurl.host().isEmpty()) {
        Foundation::platformLog("http", "refused address (only http and https are fetched)");
        finish(pending, HttpResult{false, 0, {}, "The address is not an http or https address.", false});
        return;
    }
    Foundation::platformLog("http", "GET " + qurl.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery).toStdString());
    pending->timeoutId = Foundation::MainLoop::instance().schedule(timeoutSeconds, [pending] {
        Foundation::platformLog("http", "timed out");
        finish(pending, HttpResult{false, 0, {}, "The request timed out.", true});
    });
    Foundation::DispatchQueue::global(Foundation::QualityOfService::UserInitiated).async([qurl, timeoutSeconds, maxAnswerBytes, pending] {
        runRequest(qurl, timeoutSeconds, static_cast<qint64>(maxAnswerBytes), pending);
    });
}

} // namespace Services
