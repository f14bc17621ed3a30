#pragma once
// A web page in a view: load(request) fetches http, https and file addresses through Qt Network
// and shows the page with Qt's rich-text HTML subset (headings, paragraphs, lists, tables, links,
// no scripts) in a vertical scroll view, in the app's dark look. Tapping a link loads it (a web
// page may not lead to a local file); with allowsBackForwardNavigationGestures a swipe right goes
// back and a swipe left forward through the history.
//
// A request that cannot be loaded -- another scheme, no connection, a server that does not answer
// within the request's timeout (a main-loop timer, so the virtual clock drives it in tests), an
// error status with no page of its own, content that is not text -- shows an error page instead.
// The page appears on a later pass of the main loop. Every request is recorded for tests.
//
// What a page may cost is bounded: a page (or a local file) larger than the page cap is refused --
// a download is counted as it arrives and stopped the moment it passes the cap, announced length or
// not -- and the markup kept is bounded in nesting depth and element count (WebPageMarkup.h).
// Images and style sheets come only from the page's own kind of origin: a local page reads local
// regular files under the page cap (never a FIFO or a device), a web page reads no local file, and
// nothing is fetched from the network.
#include "Platform/Foundation/URLRequest.h"
#include "Platform/UI/View.h"
#include "Platform/UI/WebPageMarkup.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace UI {

class ScrollView;
class WebPageContent;

class WebView : public View {
public:
    WebView();
    explicit WebView(const Rect& frame);
    ~WebView() override;

    // Starts loading `request` (a load in progress is dropped) and puts it on the history.
    void load(const Foundation::URLRequest& request);

    bool allowsBackForwardNavigationGestures() const { return gestures_; }
    void setAllowsBackForwardNavigationGestures(bool allows) { gestures_ = allows; }
    bool canGoBack() const { return index_ > 0; }
    bool canGoForward() const { return index_ + 1 < static_cast<int>(history_.size()); }
    void goBack();
    void goForward();

    enum class State { Idle, Loading, Loaded, Failed };
    State state() const { return state_; }
    bool isLoading() const { return state_ == State::Loading; }
    // The address of the page shown or loading (none before the first load).
    std::optional<Foundation::URL> url() const;
    // The page's <title>, or the error page's title.
    const std::string& title() const { return title_; }
    // The HTTP status of the last answer (0 when there was none: files, failures).
    int httpStatusCode() const { return status_; }
    // Why the last load failed (empty when it did not).
    const std::string& errorDescription() const { return error_; }
    // The page as plain text (what a reader of the screen would get).
    std::string plainText() const;
    // The address a link at `point` (this view's coordinates) leads to, resolved; none when no link.
    std::optional<std::string> linkAt(const Point& point) const;
    // Follows the link at `point` as a tap does; false when there is none.
    bool activateLinkAt(const Point& point);
    ScrollView& scrollView() const { return *scroll_; }

    void layoutSubviews() override;

    // Test hooks: every request handed to load (and every link followed), in order.
    static std::vector<Foundation::URLRequest> recordedRequests();
    static void clearRecordedRequests();
    // The bounds every web view applies (lowered by tests).
    static const WebPageLimits& limits();
    static void setLimitsForTesting(const WebPageLimits& limits);

private:
    struct Fetch;
    void build();
    void start(const Foundation::URLRequest& request);
    void finishWithPage(const std::string& html, bool isPlainText, int status);
    void finishWithError(const std::string& title, const std::string& message, int status = 0);
    void navigateToLink(const std::string& href);
    void cancelFetch();

    std::shared_ptr<ScrollView> scroll_;
    std::shared_ptr<WebPageContent> content_;
    std::vector<Foundation::URLRequest> history_;
    int index_ = -1;
    bool gestures_ = false;
    State state_ = State::Idle;
    std::string title_;
    std::string error_;
    int status_ = 0;
    std::shared_ptr<Fetch> fetch_;
    std::uint64_t generation_ = 0;
};

} // namespace UI
