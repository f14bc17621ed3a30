/*
 * Runs the server on its own thread using blocking Qt socket calls. The constructor starts run()
 * and waits until it publishes a port. run() serves one connection at a time until the destructor
 * sets stop_, and url() builds addresses from the published port. Each request is read up to the
 * blank line that ends its headers, then counted, matched on its path and answered; a path with no
 * entry gets 404. Sockets for hanging or held-open answers go into a list that run() owns, so they
 * stay open until the loop ends.
 */
#include "LocalHttpServer.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <chrono>
#include <memory>
#include <vector>

namespace TestHttp {

LocalHttpServer::LocalHttpServer(std::map<std::string, HttpAnswer> answers) : answers_(std::move(answers))
{
    // The loop below spins until run() stores the bound port, or -1 if listening failed, so url()
    // is never built from 0.
    thread_ = std::thread([this] { run(); });
    while (port_ == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1)); // listening starts at once
}

LocalHttpServer::~LocalHttpServer()
{
    // run() checks stop_ between short waits, so the join returns soon; held sockets are destroyed
    // as run() returns.
    stop_ = true;
    thread_.join();
}

std::string LocalHttpServer::url(const std::string& path) const
{
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

void LocalHttpServer::run()
{
    QTcpServer server;
    // Port 0 lets the system pick a free port; a failure is published as -1 so the constructor
    // stops waiting.
    if (!server.listen(QHostAddress::LocalHost, 0)) {
        port_ = -1;
        return;
    }
    port_ = server.serverPort();
    std::vector<std::unique_ptr<QTcpSocket>> held; // hanging requests stay open until the end
    while (!stop_) {
        if (!server.waitForNewConnection(20)) continue;
        std::unique_ptr<QTcpSocket> socket(server.nextPendingConnection());
        if (!socket) continue;
        QByteArray request;
        // Only the header block is read and any request body is ignored; if stop_ is set before
        // the headers are complete, the partial request is still counted and answered.
        while (!request.contains("\r\n\r\n") && !stop_) {
            if (!socket->waitForReadyRead(20)) continue;
            request += socket->readAll();
        }
        ++requests_;
        // For a request line such as "GET /config.json HTTP/1.1" the second word is the path,
        // query included, and must match a key exactly; a line without one falls back to "/".
        const QList<QByteArray> words = request.left(request.indexOf("\r\n")).split(' ');
        const std::string path = words.size() > 1 ? words[1].toStdString() : "/";
        auto it = answers_.find(path);
        const HttpAnswer answer = it == answers_.end() ? HttpAnswer{404, "not found"} : it->second;
        if (answer.hang) {
            held.push_back(std::move(socket));
            continue;
        }
        const QByteArray body = QByteArray::fromStdString(answer.body);
        // The reason phrase is a fixed placeholder, and every answer claims JSON content whatever
        // its body.
        QByteArray response = "HTTP/1.1 " + QByteArray::number(answer.status) + " X\r\nContent-Type: application/json\r\n";
        if (!answer.contentEncoding.empty())
            response += "Content-Encoding: " + QByteArray::fromStdString(answer.contentEncoding) + "\r\n";
        if (answer.chunked) {
            // One chunk carries the whole body, its size in hex (a 42-byte body gives "2a").
            response += "Transfer-Encoding: chunked\r\nConnection: close\r\n\r\n" + QByteArray::number(body.size(), 16) +
                        "\r\n" + body + "\r\n";
            if (!answer.holdsOpen) response += "0\r\n\r\n";
        } else {
            // With holdsOpen the announced length is one more than the bytes sent, so the client
            // keeps waiting for a byte that never comes.
            response += "Content-Length: " + QByteArray::number(body.size() + (answer.holdsOpen ? 1 : 0)) +
                        "\r\nConnection: close\r\n\r\n" + body;
        }
        socket->write(response);
        socket->waitForBytesWritten(1000);
        if (answer.holdsOpen) {
            held.push_back(std::move(socket));
            continue;
        }
        socket->disconnectFromHost();
        if (socket->state() != QAbstractSocket::UnconnectedState) socket->waitForDisconnected(200);
    }
}

} // namespace TestHttp
