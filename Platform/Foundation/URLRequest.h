#pragma once
// A request to load an address: the URL, how the cache may answer it and how long to wait.
#include "Platform/Foundation/URL.h"

namespace Foundation {

enum class URLRequestCachePolicy {
    UseProtocolCachePolicy,      // the protocol's own rules (the default)
    ReloadIgnoringLocalCacheData,
    ReturnCacheDataElseLoad,
    ReturnCacheDataDontLoad,
};

struct URLRequest {
    static constexpr double kDefaultTimeout = 60;

    URLRequest() = default;
    explicit URLRequest(URL url, URLRequestCachePolicy cachePolicy = URLRequestCachePolicy::UseProtocolCachePolicy,
                        double timeoutInterval = kDefaultTimeout)
        : url(std::move(url)), cachePolicy(cachePolicy), timeoutInterval(timeoutInterval)
    {
    }

    URL url;
    URLRequestCachePolicy cachePolicy = URLRequestCachePolicy::UseProtocolCachePolicy;
    double timeoutInterval = kDefaultTimeout; // seconds

    bool operator==(const URLRequest& other) const = default;
};

} // namespace Foundation
