#pragma once
// Test helpers for code that fetches pages: a tiny HTTP server on 127.0.0.1 served from the main
// thread's Qt events, and a pump that lets those events and the main queue run.
#include "Platform/Foundation/MainLoop.h"

#include <QEventLoop>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace TestSupport {

// A small HTTP/1.0 server on 127.0.0.1: each path answers with a status and a body; "/silent"
// keeps the connection open and never answers. A `chunked` page announces no length; a page that
// `holdsOpen` sends its body and then neither ends nor closes (one byte more is announced, or the
// closing chunk never comes). A `contentEncoding` is sent as the page's Content-Encoding (the body
// is sent as it is given).
class LocalPageServer {
public:
    struct Page {
        int status;
        std::string contentType;
        std::string body;
        bool chunked = false;
        bool holdsOpen = false;
        std::string contentEncoding = {};
    };
    std::map<std::string, Page> pages;
    std::vector<std::string> requested;

    LocalPageServer()
    {
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                auto buffer = std::make_shared<QByteArray>();
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
                    buffer->append(socket->readAll());
                    if (!buffer->contains("\r\n\r\n")) return;
                    std::string path = buffer->split(' ').value(1).toStdString();
                    requested.push_back(path);
                    if (path == "/silent") return;
                    auto it = pages.find(path);
                    Page page = it != pages.end() ? it->second : Page{404, "text/html", ""};
                    std::string head = "HTTP/1.1 " + std::to_string(page.status) + " X\r\nContent-Type: " +
                                       page.contentType + "\r\nConnection: close\r\n";
                    if (!page.contentEncoding.empty()) head += "Content-Encoding: " + page.contentEncoding + "\r\n";
                    std::string body = page.body;
                    if (page.chunked) {
                        char size[32];
                        std::snprintf(size, sizeof size, "%zx\r\n", body.size());
                        head += "Transfer-Encoding: chunked\r\n\r\n";
                        body = size + body + "\r\n" + (page.holdsOpen ? "" : "0\r\n\r\n");
                    } else {
                        head += "Content-Length: " + std::to_string(body.size() + (page.holdsOpen ? 1 : 0)) + "\r\n\r\n";
                    }
                    socket->write(QByteArray::fromStdString(head + body));
                    if (!page.holdsOpen) socket->disconnectFromHost();
                });
            }
        });
    }
    std::string url(const std::string& path) const
    {
        return "http://127.0.0.1:" + std::to_string(server_.serverPort()) + path;
    }

private:
    QTcpServer server_;
};

// Lets Qt's network events and the main queue run until `done` (real time bounded; the virtual
// clock does not move).
inline bool pumpUntil(const std::function<bool()>& done)
{
    for (int i = 0; i < 2000 && !done(); ++i) {
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
        Foundation::MainLoop::instance().runUntilIdle();
    }
    return done();
}

} // namespace TestSupport
