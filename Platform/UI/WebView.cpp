/*
 * Shows a web page or local file inside a scroll view. WebView keeps a history of requests, and
 * start() fetches each one: local files are read directly, and http(s) pages go through a Qt
 * network manager whose body is counted against a cap as it arrives. Every outcome is posted to
 * the main queue tagged with the generation it was started under, and cancelFetch() bumps
 * generation_, so only the latest load reaches finishWithPage() or finishWithError(). Markup is
 * bounded by boundPageMarkup() before WebPageContent gives it to a WebPageDocument, which answers
 * every resource request itself. The limits and the record of loaded requests are process-wide
 * statics shared by all views, the record behind a mutex.
 */
#include "Platform/UI/WebView.h"

#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/HttpBodyReader.h"
#include "Platform/Foundation/PlatformLog.h"
#include "Platform/Foundation/RegularFile.h"
#include "Platform/Foundation/Timer.h"
#include "Platform/UI/Font.h"
#include "Platform/UI/GestureRecognizer.h"
#include "Platform/UI/GraphicsContext.h"
#include "Platform/UI/Image.h"
#include "Platform/UI/ScrollView.h"
#include "Platform/UI/SheetTheme.h"

#include <QAbstractTextDocumentLayout>
#include <QImage>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPainter>
#include <QStringDecoder>
#include <QTextDocument>
#include <QUrl>

#include <mutex>


namespace UI {

namespace {

// How much of a download the network layer may hold ahead of the view: a page is counted as it
// is read, so one past the cap is stopped after at most this much more.
constexpr qint64 kReadAhead = 64 * 1024;

// One WebPageLimits for the whole process. setLimitsForTesting() overwrites it, and each load,
// file read and bounding reads it afresh, so a change applies from the next one.
WebPageLimits& currentLimits()
{
    static WebPageLimits limits;
    return limits;
}

std::mutex& recordMutex()
{
    static std::mutex m;
    return m;
}

std::vector<Foundation::URLRequest>& records()
{
    static std::vector<Foundation::URLRequest> r;
    return r;
}

// Only load() calls this, so going back or forward through the history adds no entry.
void record(const Foundation::URLRequest& request)
{
    std::lock_guard lock(recordMutex());
    records().push_back(request);
}

// The only schemes fetched over the network. Anything else that is not a file URL ends in an error
// page or a refused link.
bool isWebScheme(const std::string& scheme) { return scheme == "http" || scheme == "https"; }

// A local file for a local page or its images: a regular file (a FIFO or a device is refused
// without being opened for reading, so nothing waits) no larger than the page cap. None otherwise,
// with the reason in the platform log.
std::optional<QByteArray> readLocalFile(const std::string& path)
{
    // The same cap is named in the log message, so the reported size matches the one applied.
    const std::size_t cap = currentLimits().maxPageBytes;
    const Foundation::RegularFileContents contents = Foundation::readRegularFile(path, cap);
    if (contents.read()) return QByteArray::fromStdString(contents.bytes);
    // notRegular is checked before tooLarge, so a device or FIFO is always reported as not a
    // regular file, whatever its size.
    const std::string refusal = contents.notRegular ? "not a regular file"
                                : contents.tooLarge ? "larger than " + std::to_string(cap) + " bytes"
                                                    : "cannot be read";
    Foundation::platformLog("UI.WebView", "local file refused (" + refusal + "): " + path);
    return std::nullopt;
}

// Applied at construction and again after every clear() in setPage(), so each page starts from
// these colours.
QString styleSheet()
{
    return QStringLiteral("body { color: #FFFFFF; } a { color: #27DAFB; text-decoration: none; } "
                          "h1, h2, h3, h4 { color: #FFFFFF; } code, pre { color: #54FF94; } "
                          "th { color: #A1A1AA; }");
}

// Maps each cache policy onto the nearest Qt load control. The return after the switch covers any
// value outside the four cases.
QNetworkRequest::CacheLoadControl cacheControl(Foundation::URLRequestCachePolicy policy)
{
    switch (policy) {
    case Foundation::URLRequestCachePolicy::UseProtocolCachePolicy: return QNetworkRequest::PreferNetwork;
    case Foundation::URLRequestCachePolicy::ReloadIgnoringLocalCacheData: return QNetworkRequest::AlwaysNetwork;
    case Foundation::URLRequestCachePolicy::ReturnCacheDataElseLoad: return QNetworkRequest::PreferCache;
    case Foundation::URLRequestCachePolicy::ReturnCacheDataDontLoad: return QNetworkRequest::AlwaysCache;
    }
    return QNetworkRequest::PreferNetwork;
}

// Only these codes have names. Any other, including 2xx and 3xx, yields "Error". The result is
// used both in error text and in error_.
std::string reasonFor(int status)
{
    switch (status) {
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 410: return "Gone";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    default: return "Error";
    }
}

// Tries three sources in turn: the charset parameter of the Content-Type, if it names a codec Qt
// knows; then Qt's HTML sniffing of the bytes; then UTF-8. For example, `text/html;
// charset="ISO-8859-1"; x=y` gives `"ISO-8859-1"` after the 8 characters of "charset=", and this
// becomes ISO-8859-1 once quotes are removed. Local files pass an empty type, so they go straight
// to sniffing.
QString decodeBody(const QByteArray& bytes, const QString& contentType)
{
    QString charset;
    int at = contentType.indexOf(QStringLiteral("charset="), 0, Qt::CaseInsensitive);
    if (at >= 0) charset = contentType.mid(at + 8).section(';', 0, 0).trimmed().remove('"');
    if (!charset.isEmpty()) {
        QStringDecoder decoder(charset.toUtf8().constData());
        if (decoder.isValid()) return decoder.decode(bytes);
    }
    QStringDecoder html = QStringDecoder::decoderForHtml(bytes);
    if (html.isValid()) return html.decode(bytes);
    return QString::fromUtf8(bytes);
}

} // namespace

// The page's document. The rich-text engine would read any local file a page names (and, for an
// image it could not get, try the name as a file path itself); here every resource it asks for
// goes through the page's own rules and always answers, so it never reads on its own. A refused
// or unreadable image is an empty pixel.
class WebPageDocument : public QTextDocument {
protected:
    // Qt checks resources registered with addResource() first, so the offline icon is found
    // without coming here. Everything else the markup names arrives here.
    QVariant loadResource(int type, const QUrl& name) override
    {
        // A data URL carries its own bytes, so no file or network access is involved.
        if (name.scheme().compare(QStringLiteral("data"), Qt::CaseInsensitive) == 0) {
            return QTextDocument::loadResource(type, name); // part of the page itself
        }
        // Relative names resolve against the page's base URL, which setPage() sets before the
        // text.
        const QUrl page = baseUrl();
        const QUrl target = page.resolved(name);
        std::optional<QByteArray> bytes;
        // Only a local page may read local files. Anything from a web page, and any remote target,
        // is refused, so resources are never fetched over the network.
        if (page.isLocalFile() && target.isLocalFile()) {
            bytes = readLocalFile(target.toLocalFile().toStdString());
        } else {
            // User info and query are stripped so credentials or tokens in a URL do not reach the
            // log.
            Foundation::platformLog("UI.WebView", "resource refused: " +
                                                      target.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery).toStdString());
        }
        // Non-image resources, such as style sheets, get the file's bytes or an empty array when
        // refused.
        if (type != ImageResource) return bytes.value_or(QByteArray());
        QImage image;
        if (bytes) image.loadFromData(*bytes);
        // A 1×1 transparent image stands in for anything missing or undecodable, so the layout
        // always gets an image.
        if (image.isNull()) {
            image = QImage(1, 1, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
        }
        return image;
    }
};

// The page itself: a rich-text document drawn at the scroll view's width.
class WebPageContent : public View {
public:
    WebPageContent()
    {
        doc_.setDocumentMargin(SheetTheme::kMargin);
        doc_.setDefaultFont(Font::systemFont(17).qfont());
        doc_.setDefaultStyleSheet(styleSheet());
        setBackgroundColor(std::nullopt);
    }

    // The base URL is set before the text, because the engine asks for resources while reading the
    // text. Resetting width_ to -1 makes the next layoutAt() set the text width on the new
    // content.
    void setPage(const QString& text, bool plain, const std::string& baseUrl)
    {
        doc_.clear();
        doc_.setDefaultStyleSheet(styleSheet());
        doc_.setBaseUrl(QUrl(QString::fromStdString(baseUrl)));
        // Registered under the URL that finishWithError()'s markup uses for its image, so the
        // error page shows the icon without any file access.
        if (auto icon = Image::named("web-offline")) {
            doc_.addResource(QTextDocument::ImageResource, QUrl(QStringLiteral("thrumbelt:web-offline")), icon->qimage());
        }
        if (plain) {
            doc_.setPlainText(text);
        } else {
            doc_.setHtml(text);
        }
        width_ = -1;
        setNeedsDisplay();
    }

    // The height of the page at `width`.
    double layoutAt(double width)
    {
        // setTextWidth() relays out the whole document, so it runs only when the width changes.
        // layoutSubviews() calls this on every layout pass.
        if (width != width_) {
            doc_.setTextWidth(width);
            width_ = width;
        }
        return doc_.size().height();
    }

    std::string title() const { return doc_.metaInformation(QTextDocument::DocumentTitle).toStdString(); }
    std::string plainText() const { return doc_.toPlainText().toStdString(); }
    // `p` is in the content view's own coordinates. The result is an empty string when no link is
    // there.
    QString anchorAt(const Point& p) const { return doc_.documentLayout()->anchorAt(QPointF(p.x, p.y)); }

    // Drawing is clipped to the dirty rectangle, and save()/restore() keep the clip and painter
    // state from leaking into later drawing.
    void draw(const Rect& dirty, GraphicsContext& ctx) override
    {
        QPainter& p = ctx.painter();
        p.save();
        QAbstractTextDocumentLayout::PaintContext paint;
        // These palette colours apply only to text and links the style sheet or markup leaves
        // uncoloured.
        paint.palette.setColor(QPalette::Text, SheetTheme::primaryText().toQColor());
        paint.palette.setColor(QPalette::Link, SheetTheme::accentText().toQColor());
        paint.clip = QRectF(dirty.x(), dirty.y(), dirty.width(), dirty.height());
        p.setClipRect(paint.clip);
        doc_.documentLayout()->draw(&p, paint);
        p.restore();
    }

private:
    WebPageDocument doc_;
    double width_ = -1;
};

// Owns the network manager and the reply in flight. Dropping the last shared pointer to it
// (cancelFetch(), or a delivered result) stops the download and the timeout.
struct WebView::Fetch {
    std::unique_ptr<QNetworkAccessManager> manager;
    QNetworkReply* reply = nullptr;
    std::shared_ptr<Foundation::Timer> timeout;

    ~Fetch() { stop(); }
    // The reply is disconnected before abort(), so the finished signal that abort() raises reaches
    // no handler and posts no result. deleteLater() leaves the actual deletion to the event loop.
    void stop()
    {
        if (timeout) timeout->invalidate();
        timeout.reset();
        if (reply) {
            QObject::disconnect(reply, nullptr, nullptr, nullptr);
            reply->abort();
            reply->deleteLater();
            reply = nullptr;
        }
    }
};

WebView::WebView() { build(); }
WebView::WebView(const Rect& frame) : View(frame) { build(); }
// Bumping the generation here means any result already posted for this view is ignored.
WebView::~WebView() { cancelFetch(); }

void WebView::build()
{
    setBackgroundColor(SheetTheme::background());
    setClipsToBounds(true);
    scroll_ = std::make_shared<ScrollView>();
    scroll_->setBackgroundColor(std::nullopt);
    scroll_->setAccessibilityIdentifier("webView.scroll");
    addSubview(scroll_);
    content_ = std::make_shared<WebPageContent>();
    content_->setAccessibilityIdentifier("webView.page");
    scroll_->addSubview(content_);

    // Acts only when the tap ends. Because cancelsTouchesInView is false, the content still gets
    // the touches. The location is in WebView coordinates, which linkAt() converts.
    auto tap = std::make_shared<TapGestureRecognizer>([this](GestureRecognizer& g) {
        if (g.state() != GestureState::Ended) return;
        activateLinkAt(g.locationIn(this));
    });
    tap->cancelsTouchesInView = false;
    content_->addGestureRecognizer(tap);

    // A right swipe goes back and a left swipe goes forward, but only while gestures_ is set. The
    // swipes may be recognized alongside the tap and the scroll view.
    for (auto direction : {SwipeGestureRecognizer::Right, SwipeGestureRecognizer::Left}) {
        auto swipe = std::make_shared<SwipeGestureRecognizer>([this, direction](GestureRecognizer& g) {
            if (g.state() != GestureState::Ended || !gestures_) return;
            if (direction == SwipeGestureRecognizer::Right) {
                goBack();
            } else {
                goForward();
            }
        });
        swipe->direction = direction;
        swipe->shouldRecognizeSimultaneously = [](GestureRecognizer&, GestureRecognizer&) { return true; };
        addGestureRecognizer(swipe);
    }
}

// The content frame is at least as tall as the view, so a short page still fills it. The scroll
// content size uses the page's own height. For example, a page 300 tall in a view 800 tall gets an
// 800 frame and a content height of 300.
void WebView::layoutSubviews()
{
    View::layoutSubviews();
    Rect b = bounds();
    scroll_->setFrame(b);
    double h = content_->layoutAt(b.width());
    content_->setFrame({0, 0, b.width(), std::max(h, b.height())});
    scroll_->setContentSize({b.width(), h});
}

// index_ is -1 until something is loaded.
std::optional<Foundation::URL> WebView::url() const
{
    if (index_ < 0) return std::nullopt;
    return history_[static_cast<std::size_t>(index_)].url;
}

std::string WebView::plainText() const { return content_->plainText(); }

// Returns a copy made under the lock, so callers never touch the shared vector.
std::vector<Foundation::URLRequest> WebView::recordedRequests()
{
    std::lock_guard lock(recordMutex());
    return records();
}

void WebView::clearRecordedRequests()
{
    std::lock_guard lock(recordMutex());
    records().clear();
}

const WebPageLimits& WebView::limits() { return currentLimits(); }

void WebView::setLimitsForTesting(const WebPageLimits& limits) { currentLimits() = limits; }

// Loading from the middle of the history drops the forward entries first. For example, with three
// entries at index 1, the history is cut to two, the request is appended, and index_ becomes 2.
void WebView::load(const Foundation::URLRequest& request)
{
    record(request);
    if (index_ + 1 < static_cast<int>(history_.size())) history_.resize(static_cast<std::size_t>(index_ + 1));
    history_.push_back(request);
    index_ = static_cast<int>(history_.size()) - 1;
    start(request);
}

void WebView::goBack()
{
    if (!canGoBack()) return;
    --index_;
    start(history_[static_cast<std::size_t>(index_)]);
}

void WebView::goForward()
{
    if (!canGoForward()) return;
    ++index_;
    start(history_[static_cast<std::size_t>(index_)]);
}

// The generation bump makes every posted result and timer callback from earlier loads return
// early. Resetting fetch_ runs ~Fetch(), which aborts the reply.
void WebView::cancelFetch()
{
    ++generation_;
    fetch_.reset();
}

// Every path below finishes asynchronously through the main queue, even a file read done at once,
// so callers always see the result after load() returns.
void WebView::start(const Foundation::URLRequest& request)
{
    cancelFetch();
    state_ = State::Loading;
    status_ = 0;
    error_.clear();
    const Foundation::URL& url = request.url;
    Foundation::platformLog("UI.WebView", "load " + url.absoluteString());
    std::uint64_t generation = generation_;
    // A weak pointer lets a posted result or timer find the view gone and do nothing, instead of
    // keeping it alive.
    std::weak_ptr<WebView> weak = std::static_pointer_cast<WebView>(shared_from_this());

    if (url.isFileURL()) {
        const std::optional<QByteArray> file = readLocalFile(url.path());
        const bool ok = file.has_value();
        const QByteArray bytes = file.value_or(QByteArray());
        // The extension is compared exactly: only "html" or "htm" gives markup, and any other file
        // is shown as plain text.
        bool plain = !(url.pathExtension() == "html" || url.pathExtension() == "htm");
        QString text = decodeBody(bytes, {});
        Foundation::DispatchQueue::main().async([weak, generation, ok, text, plain] {
            auto self = weak.lock();
            if (!self || self->generation_ != generation) return;
            if (!ok) {
                self->finishWithError("Cannot Open Page", "The file couldn't be opened.");
            } else {
                self->finishWithPage(text.toStdString(), plain, 0);
            }
        });
        return;
    }
    if (!isWebScheme(url.scheme())) {
        Foundation::DispatchQueue::main().async([weak, generation, scheme = url.scheme()] {
            auto self = weak.lock();
            if (!self || self->generation_ != generation) return;
            self->finishWithError("Cannot Open Page",
                                  scheme.empty() ? "The address is not valid."
                                                 : "The address uses \"" + scheme + ":\", which this page cannot open.");
        });
        return;
    }

    fetch_ = std::make_shared<Fetch>();
    fetch_->manager = std::make_unique<QNetworkAccessManager>();
    QNetworkRequest q(QUrl(QString::fromStdString(url.absoluteString())));
    q.setAttribute(QNetworkRequest::CacheLoadControlAttribute, cacheControl(request.cachePolicy));
    // Redirects are followed unless they go from https to http.
    q.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    q.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Thrumbelt WebView"));
    // Because Accept-Encoding is set by hand, Qt leaves the body compressed, and HttpBodyReader
    // inflates it using the reply's Content-Encoding.
    q.setRawHeader("Accept-Encoding", Foundation::HttpBodyReader::kAcceptEncoding);
    QNetworkReply* reply = fetch_->manager->get(q);
    fetch_->reply = reply;
    // The page is counted as it arrives (inflated, when compressed) and the download stopped the
    // moment it passes the cap.
    reply->setReadBufferSize(kReadAhead);
    using BodyState = Foundation::HttpBodyReader::State;
    const auto cap = static_cast<qint64>(currentLimits().maxPageBytes);
    auto download = std::make_shared<Foundation::HttpBodyReader>(cap);
    // Once the reader has left Reading, later calls do nothing. Any other state after a take(),
    // whether TooLarge or Unreadable, aborts the reply, which then finishes with
    // OperationCanceledError.
    auto take = [reply, download, cap] {
        if (download->state() != BodyState::Reading) return;
        if (download->take(reply->readAll(), reply->rawHeader("Content-Encoding")) == BodyState::Reading) return;
        if (download->state() == BodyState::TooLarge)
            Foundation::platformLog("UI.WebView", "page passed " + std::to_string(cap) + " bytes: download stopped");
        reply->abort();
    };
    // The reply is the context object of these connections, so they end with it.
    QObject::connect(reply, &QNetworkReply::readyRead, reply, take);
    // Reads whatever is left, then copies everything needed out of the reply before posting, since
    // Fetch::stop() deletes the reply later.
    QObject::connect(reply, &QNetworkReply::finished, reply, [weak, generation, reply, download, take] {
        take();
        if (download->state() == BodyState::Reading && reply->error() == QNetworkReply::NoError) download->finish();
        int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        QNetworkReply::NetworkError error = reply->error();
        QString errorText = reply->errorString();
        QString contentType = reply->header(QNetworkRequest::ContentTypeHeader).toString();
        const bool tooLarge = download->state() == BodyState::TooLarge;
        const bool unreadable = download->state() == BodyState::Unreadable;
        QByteArray body = download->body();
        Foundation::DispatchQueue::main().async([weak, generation, status, error, errorText, contentType, body, tooLarge,
                                                 unreadable] {
            auto self = weak.lock();
            if (!self || self->generation_ != generation) return;
            self->fetch_.reset();
            // Only a download stopped for its size or its unreadable encoding is cancelled here (a
            // timeout drops the reply).
            if (tooLarge || (!unreadable && error == QNetworkReply::OperationCanceledError)) {
                self->finishWithError("Cannot Open Page", "The page is too large to show.", status);
                return;
            }
            // With an error status, an unreadable body falls through to the status checks instead
            // of this message.
            if (unreadable && status < 400) {
                Foundation::platformLog("UI.WebView", "page compressed in a way that cannot be read");
                self->finishWithError("Cannot Open Page", "The page cannot be read.", status);
                return;
            }
            // Status 0 means no HTTP response was received at all.
            if (status == 0) {
                std::string message = "The connection failed: " + errorText.toStdString() + ".";
                if (error == QNetworkReply::HostNotFoundError)
                    message = "A server with the specified hostname could not be found.";
                self->finishWithError("Cannot Open Page", message);
                return;
            }
            // An empty Content-Type is taken as HTML, as is any type containing "html", such as
            // application/xhtml+xml. text/plain is shown as plain text. Other types, such as
            // images, are refused below.
            bool html = contentType.isEmpty() || contentType.contains(QStringLiteral("html"), Qt::CaseInsensitive);
            bool text = contentType.startsWith(QStringLiteral("text/"), Qt::CaseInsensitive);
            // An error status with a body shows that body, with finishWithPage() marking the state
            // Failed. Only an empty body gets this generic message.
            if (status >= 400 && body.trimmed().isEmpty()) {
                self->finishWithError("Cannot Open Page", "The server answered " + std::to_string(status) + " " +
                                                              reasonFor(status) + ".", status);
                return;
            }
            if (!html && !text) {
                self->finishWithError("Cannot Open Page", "This kind of content cannot be shown here.", status);
                return;
            }
            self->finishWithPage(decodeBody(body, contentType).toStdString(), !html, status);
        });
    });
    if (request.timeoutInterval > 0) {
        // The timer's cancelFetch() also invalidates the timer itself through Fetch::stop(). Since
        // the reply is disconnected first, no network result competes with this error.
        fetch_->timeout = Foundation::Timer::scheduled(request.timeoutInterval, false, [weak, generation](Foundation::Timer&) {
            auto self = weak.lock();
            if (!self || self->generation_ != generation) return;
            self->cancelFetch();
            self->finishWithError("Cannot Open Page", "The request timed out.");
        });
    }
}

// status is 0 for local files. Any status of 400 or above still shows the page but leaves the
// state Failed, with error_ set to the code and its name.
void WebView::finishWithPage(const std::string& page, bool isPlainText, int status)
{
    status_ = status;
    state_ = status >= 400 ? State::Failed : State::Loaded;
    if (status >= 400) error_ = std::to_string(status) + " " + reasonFor(status);
    auto u = url();
    if (isPlainText) {
        content_->setPage(QString::fromStdString(page), true, u ? u->absoluteString() : "");
    } else {
        const WebPageLimits& limits = currentLimits();
        // Only markup is bounded. Plain text is shown as text, and the engine adds no nesting for
        // it.
        BoundedMarkup bounded = boundPageMarkup(page, limits);
        if (bounded.flattened) {
            Foundation::platformLog("UI.WebView", "page nested deeper than " + std::to_string(limits.maxDepth) +
                                                      " levels: deeper content flattened");
        }
        if (bounded.cut) {
            Foundation::platformLog("UI.WebView", "page has more than " + std::to_string(limits.maxElements) +
                                                      " elements: the rest is left out");
        }
        content_->setPage(QString::fromStdString(bounded.html), false, u ? u->absoluteString() : "");
    }
    // The title comes from the document's own <title> after the page is set.
    title_ = content_->title();
    scroll_->setContentOffset({0, 0});
    setNeedsLayout();
    Foundation::platformLog("UI.WebView", "loaded " + std::to_string(status) + " " + title_);
}

// The title, message and URL are HTML-escaped before being inserted into the markup. The empty
// base URL means the only image this page can get is the registered offline icon.
void WebView::finishWithError(const std::string& title, const std::string& message, int status)
{
    status_ = status;
    state_ = State::Failed;
    error_ = message;
    QString html = QStringLiteral(
                       "<html><head><title>%1</title></head><body>"
                       "<p align=\"center\"><br><br><br><img src=\"thrumbelt:web-offline\" width=\"64\" height=\"64\"></p>"
                       "<p align=\"center\" style=\"font-size: 22px; font-weight: 600;\">%1</p>"
                       "<p align=\"center\" style=\"color: #A1A1AA; font-size: 15px;\">%2</p>"
                       "<p align=\"center\" style=\"color: #A1A1AA; font-size: 13px;\">%3</p></body></html>")
                       .arg(QString::fromStdString(title).toHtmlEscaped(), QString::fromStdString(message).toHtmlEscaped(),
                            url() ? QString::fromStdString(url()->absoluteString()).toHtmlEscaped() : QString());
    content_->setPage(html, false, "");
    title_ = title;
    scroll_->setContentOffset({0, 0});
    setNeedsLayout();
    Foundation::platformLog("UI.WebView", "failed: " + message);
}

// The point is converted into content coordinates. A relative href is resolved against the current
// URL, or taken as it stands when nothing is loaded.
std::optional<std::string> WebView::linkAt(const Point& point) const
{
    Point p = content_->convertPointFrom(point, this);
    QString href = content_->anchorAt(p);
    if (href.isEmpty()) return std::nullopt;
    auto base = url();
    QUrl resolved = base ? QUrl(QString::fromStdString(base->absoluteString())).resolved(QUrl(href)) : QUrl(href);
    return resolved.toString(QUrl::FullyEncoded).toStdString();
}

bool WebView::activateLinkAt(const Point& point)
{
    auto link = linkAt(point);
    if (!link) return false;
    navigateToLink(*link);
    return true;
}

// A link is refused if it does not parse, if it leads from a web page to a local file, or if its
// scheme is neither file nor http(s). An accepted link inherits the cache policy and timeout of
// the current history entry.
void WebView::navigateToLink(const std::string& href)
{
    auto target = Foundation::URL::parse(href);
    if (!target) {
        Foundation::platformLog("UI.WebView", "link refused: " + href);
        return;
    }
    // A page from the web never leads to a local file.
    auto current = url();
    if (target->isFileURL() && current && !current->isFileURL()) {
        Foundation::platformLog("UI.WebView", "link refused: " + href);
        return;
    }
    if (!target->isFileURL() && !isWebScheme(target->scheme())) {
        Foundation::platformLog("UI.WebView", "link refused: " + href);
        return;
    }
    Foundation::URLRequest request(*target);
    if (current && index_ >= 0) {
        request.cachePolicy = history_[static_cast<std::size_t>(index_)].cachePolicy;
        request.timeoutInterval = history_[static_cast<std::size_t>(index_)].timeoutInterval;
    }
    load(request);
}

} // namespace UI
