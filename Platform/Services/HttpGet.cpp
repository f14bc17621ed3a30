/*
 * Fetches one address with Qt Network on a worker thread and hands exactly one result to the
 * caller on the main queue. httpGet checks the address, schedules the timeout on the main loop and
 * starts runRequest on a global queue. The two share a Pending record: whichever calls finish
 * first sets its atomic flag, and the other's result is dropped. The worker's event loop ends when
 * the reply finishes, the body reader gives up, a 20 ms poll sees the flag set, or a real-time
 * backstop passes. The state of the body and the reply then picks the result.
 */
#include "Platform/Services/HttpGet.h"

#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/HttpBodyReader.h"
#include "Platform/Foundation/PlatformLog.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

#include <atomic>
#include <memory>

namespace Services {
namespace {

// How much the network layer may hold ahead of the reader: the body is read as it comes, so an
// answer past the cap is stopped after at most this much more.
constexpr qint64 kReadAhead = 64 * 1024;

// Shared by the main-loop timeout and the worker thread, which is why finished is atomic. done is
// only touched on the main queue.
struct Pending {
    std::atomic<bool> finished{false};
    std::function<void(HttpResult)> done;
    std::uint64_t timeoutId = 0;
};

// Hands the answer over once; later answers (the request after its timeout) are dropped.
void finish(const std::shared_ptr<Pending>& pending, HttpResult result)
{
    // exchange returns the old value, so only the first caller passes; a later one returns without
    // posting anything.
    if (pending->finished.exchange(true)) return;
    Foundation::DispatchQueue::main().async([pending, result = std::move(result)] {
        // Runs on the main queue. Cancelling the timeout stops it from firing after a worker
        // answer, and moving done out releases the callback after its single call.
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
    // Redirects are followed unless they lead from https to http, under Qt's no-less-safe policy.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setRawHeader("Accept", "application/json");
    request.setRawHeader("Accept-Encoding", Foundation::HttpBodyReader::kAcceptEncoding);
    QNetworkReply* reply = manager.get(request);
    // A small read buffer makes Qt hold data back until readyRead takes it. The body reader
    // therefore counts bytes as they arrive instead of after the whole answer is buffered.
    reply->setReadBufferSize(kReadAhead);
    QEventLoop loop;
    using BodyState = Foundation::HttpBodyReader::State;
    Foundation::HttpBodyReader body(maxBody);
    // Takes what has arrived; false once the body has passed the cap or cannot be read.
    auto take = [&] { return body.take(reply->readAll(), reply->rawHeader("Content-Encoding")) == BodyState::Reading; };
    QObject::connect(reply, &QNetworkReply::readyRead, &loop, [&] {
        // Reading stops at the first chunk that takes the body past the cap or proves it
        // unreadable. The loop ends there without waiting for the rest of the answer.
        if (body.state() == BodyState::Reading && !take()) loop.quit();
    });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer poll; // gives up soon after the main loop's timeout has answered
    // The flag is set when the main loop's timeout answers first, and the worker then quits within
    // about 20 ms.
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (pending->finished) loop.quit();
    });
    poll.start(20);
    QTimer backstop;
    backstop.setSingleShot(true);
    QObject::connect(&backstop, &QTimer::timeout, &loop, &QEventLoop::quit);
    // The backstop runs on real time, five seconds past the timeout (10 seconds gives 15000 ms),
    // so the thread ends even if the main loop's clock does not advance.
    backstop.start(static_cast<int>((timeoutSeconds + 5.0) * 1000));
    loop.exec();

    HttpResult result;
    if (body.state() == BodyState::Reading && reply->isFinished()) {
        // If the reply finished while the body was still being read, the bytes that no readyRead
        // took are read now. The reader is told the body is complete only when the reply had no
        // error; otherwise the result falls to the last branch.
        take();
        if (reply->error() == QNetworkReply::NoError) body.finish();
    }
    if (body.state() == BodyState::TooLarge) {
        reply->abort();
        Foundation::platformLog("http", "answer passed " + std::to_string(maxBody) + " bytes: request stopped");
        result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        result.error = "The answer is too large.";
    } else if (body.state() == BodyState::Unreadable) {
        reply->abort();
        result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // An unreadable body on a non-2xx answer is reported by its status instead, so a 500 in an
        // unknown encoding gives "HTTP status 500".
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
            result.body = body.body().toStdString();
        } else if (result.status != 0) {
            result.error = "The server answered with HTTP status " + std::to_string(result.status) + ".";
        } else {
            result.error = reply->errorString().toStdString();
        }
    }
    // The reply is deleted here, before the manager on this stack frame is destroyed.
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
    // The address is parsed in strict mode, and an invalid address, another scheme or an empty
    // host is refused. finish still posts the failure, so done runs on a later pass rather than
    // inside this call.
    if (!qurl.isValid() || (scheme != "http" && scheme != "https") || qurl.host().isEmpty()) {
        Foundation::platformLog("http", "refused address (only http and https are fetched)");
        finish(pending, HttpResult{false, 0, {}, "The address is not an http or https address.", false});
        return;
    }
    // User info and the query are removed from the logged address.
    Foundation::platformLog("http", "GET " + qurl.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery).toStdString());
    // The timeout is scheduled before the worker starts, so timeoutId is already set before any
    // result can reach the cancel in finish.
    pending->timeoutId = Foundation::MainLoop::instance().schedule(timeoutSeconds, [pending] {
        Foundation::platformLog("http", "timed out");
        finish(pending, HttpResult{false, 0, {}, "The request timed out.", true});
    });
    // Both the worker and the timeout capture pending, which keeps it alive until both have run.
    Foundation::DispatchQueue::global(Foundation::QualityOfService::UserInitiated).async([qurl, timeoutSeconds, maxAnswerBytes, pending] {
        runRequest(qurl, timeoutSeconds, static_cast<qint64>(maxAnswerBytes), pending);
    });
}

} // namespace Services
