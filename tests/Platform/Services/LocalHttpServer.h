#pragma once
// A small HTTP server on 127.0.0.1 for the kits' tests, on a thread of its own (the main thread
// does not run Qt's event loop under the virtual clock). Each path answers with a fixed status and
// body; a path marked `hang` accepts the request and never answers. A `chunked` answer announces
// no length; an answer that `holdsOpen` sends its body and then neither ends nor closes (the
// announced length is one byte more, the closing chunk never comes). A `contentEncoding` is sent
// as the answer's Content-Encoding (the body is sent as it is given).
#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace TestHttp {

struct HttpAnswer {
    int status = 200;
    std::string body;
    bool hang = false;
    bool chunked = false;
    bool holdsOpen = false;
    std::string contentEncoding = {};
};

class LocalHttpServer {
public:
    explicit LocalHttpServer(std::map<std::string, HttpAnswer> answers);
    ~LocalHttpServer();
    // "http://127.0.0.1:<port><path>"
    std::string url(const std::string& path) const;
    int requestCount() const { return requests_; }

private:
    void run();
    std::map<std::string, HttpAnswer> answers_;
    std::atomic<bool> stop_{false};
    std::atomic<int> port_{0};
    std::atomic<int> requests_{0};
    std::thread thread_;
};

} // namespace TestHttp
