#pragma once
// One HTTP(S) GET through Qt Network for the stand-in kits. The request runs on a worker thread
// with its own event loop, so it progresses under both main-loop drivers; the answer comes back on
// the main queue. The timeout runs on the main loop's clock (virtual in tests): when it passes
// first, the request is abandoned and the answer is a timeout failure. The body is counted as it
// arrives: the moment it passes the answer cap the request is aborted and the answer is a failure.
// A compressed answer (gzip or deflate, the encodings asked for) is counted as it inflates; one
// that cannot be inflated, or in another encoding, fails as unreadable. Exactly one answer.
#include <cstddef>
#include <functional>
#include <string>

namespace Services {

inline constexpr std::size_t kHttpMaxAnswerBytes = 1024 * 1024;

struct HttpResult {
    bool ok = false;         // a 2xx answer arrived
    int status = 0;          // HTTP status (0 when none arrived)
    std::string body;        // the answer's body (at most the answer cap)
    std::string error;       // why it failed, for a person ("" when ok)
    bool timedOut = false;
};

// Only http and https addresses are fetched; anything else answers a failure at once (on a later
// pass). Must be called on the main thread.
void httpGet(const std::string& url, double timeoutSeconds, std::function<void(HttpResult)> done,
             std::size_t maxAnswerBytes = kHttpMaxAnswerBytes);

} // namespace Services
