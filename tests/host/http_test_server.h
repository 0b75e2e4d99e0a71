/*
 * Hands a test a real socket peer whose answers are chosen beforehand and whose received requests
 * can be inspected afterwards. An accepted connection feeds its bytes to a per-socket buffer; once
 * the head and the announced body are there, the request is parsed, stored and passed to the route
 * for its path, or else answered with the canned response. All of this is driven by signals, so
 * the test must spin the Qt event loop for requests to be read. Routes and the response are looked
 * up when a request completes, so set them before the client sends.
 */
#pragma once

// A one-thread HTTP/1.1 (or https) server on 127.0.0.1 for the service tests: it records
// each request it reads and answers it with the canned response, or with the
// route set for its path: a redirect, no answer at all, a slow drip or an
// endless stream.

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QPair>
#include <QSslConfiguration>
#include <QSslServer>
#include <QTcpServer>
#include <QTcpSocket>

#include <QTimer>

#include "tests/support/endless_stream.h"

#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace TavrinTest {

struct ReceivedRequest {
    QByteArray method;
    QByteArray target;
    QList<QPair<QByteArray, QByteArray>> headers;  // in wire order
    QByteArray body;

    // Returns the first match in wire order, ignoring case. An absent header and one with an empty
    // value both give an empty result; count() or position() tells them apart.
    QByteArray header(const QByteArray& name) const
    {
        for (const auto& [key, value] : headers) {
            if (key.compare(name, Qt::CaseInsensitive) == 0) {
                return value;
            }
        }
        return {};
    }

    int count(const QByteArray& name) const
    {
        int n = 0;
        for (const auto& pair : headers) {
            n += pair.first.compare(name, Qt::CaseInsensitive) == 0 ? 1 : 0;
        }
        return n;
    }

    // The parts of a multipart body, split at the boundary its Content-Type names.
    struct FormPart {
        QList<QPair<QByteArray, QByteArray>> headers;  // in wire order
        QByteArray body;
    };
    std::vector<FormPart> form_parts() const
    {
        const QByteArray type = header("Content-Type");
        // The 9 is the length of "boundary=". The value is taken to the end of the header, so the
        // boundary has to be the last parameter.
        QByteArray boundary = type.mid(type.indexOf("boundary=") + 9);
        // Quotes belong to the header syntax only; the delimiters in the body are written without
        // them.
        if (boundary.startsWith('"') && boundary.endsWith('"')) {
            boundary = boundary.mid(1, boundary.size() - 2);
        }
        std::vector<FormPart> parts;
        const QByteArray delimiter = "--" + boundary;
        qsizetype at = body.indexOf(delimiter);
        // CRLF after a delimiter means another part follows. The closing delimiter is followed by
        // "--", which ends the loop.
        while (at >= 0 && body.mid(at + delimiter.size(), 2) == "\r\n") {
            const qsizetype start = at + delimiter.size() + 2;
            // The CRLF before a delimiter belongs to the delimiter, so content "hi\n" sent as
            // "hi\n\r\n--b" comes back as "hi\n". A part with no delimiter after it is dropped.
            const qsizetype next = body.indexOf("\r\n" + delimiter, start);
            if (next < 0) {
                break;
            }
            const QByteArray whole = body.mid(start, next - start);
            const qsizetype head_end = whole.indexOf("\r\n\r\n");
            FormPart part;
            for (const QByteArray& line : whole.left(head_end).split('\n')) {
                const qsizetype colon = line.indexOf(':');
                if (colon > 0) {
                    part.headers.append({line.left(colon), line.mid(colon + 1).trimmed()});
                }
            }
            part.body = head_end < 0 ? QByteArray() : whole.mid(head_end + 4);
            parts.push_back(part);
            // Skips that CRLF, so `at` again points at the "--" of a delimiter, as the loop
            // condition expects.
            at = next + 2;
        }
        return parts;
    }

    // Index in wire order, or -1 when absent. As -1 sorts before every real index, check that a
    // header is present before comparing positions.
    int position(const QByteArray& name) const
    {
        for (int i = 0; i < headers.size(); ++i) {
            if (headers[i].first.compare(name, Qt::CaseInsensitive) == 0) {
                return i;
            }
        }
        return -1;
    }
};

class TinyHttpServer {
public:
    TinyHttpServer() : TinyHttpServer(std::make_unique<QTcpServer>(), "http") {}

    // Serves https with the certificate and key of `tls`.
    explicit TinyHttpServer(const QSslConfiguration& tls)
        : TinyHttpServer(tls_server(tls), "https")
    {
    }

    // Listening is tried once, in the constructor, and a failure shows up only here.
    bool listening() const { return server_->isListening(); }

    QByteArray url(const QByteArray& path = "/") const
    {
        return scheme_ + "://127.0.0.1:" + QByteArray::number(server_->serverPort()) + path;
    }

    // Replaces the answer for every path without a route. Each line in `extra_headers` must end
    // with its own CRLF, because the blank line that ends the head follows directly.
    void respond(int status, const QByteArray& reason, const QByteArray& body,
                 const QByteArray& extra_headers = {})
    {
        response_ = "HTTP/1.1 " + QByteArray::number(status) + " " + reason + "\r\n" +
                    "Content-Length: " + QByteArray::number(body.size()) + "\r\n" +
                    "Connection: close\r\n" + extra_headers + "\r\n" + body;
    }

    const std::vector<ReceivedRequest>& requests() const { return requests_; }

    // Answers requests for `path` (the target without its query) with a redirect to `location`.
    void redirect(const QByteArray& path, int status, const QByteArray& location)
    {
        routes_[path] = [status, location](QTcpSocket* socket) {
            socket->write("HTTP/1.1 " + QByteArray::number(status) + " Redirect\r\nLocation: " + location +
                          "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            // Qt sends what is still waiting to be written before it closes, so the answer is not
            // cut off.
            socket->disconnectFromHost();
        };
    }

    // Reads requests for `path` and never answers them.
    void silent(const QByteArray& path)
    {
        // An empty route still counts as a route: it keeps the canned response from being sent and
        // leaves the connection open.
        routes_[path] = [](QTcpSocket*) {};
    }

    // Answers `path` with a 200 whose body arrives one byte every `interval_ms`, without end.
    void drip(const QByteArray& path, int interval_ms)
    {
        routes_[path] = [interval_ms](QTcpSocket* socket) {
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nConnection: close\r\n\r\n");
            // The timer is a child of the socket, so it stops when the socket is deleted after the
            // client disconnects.
            auto* tick = new QTimer(socket);
            QObject::connect(tick, &QTimer::timeout, socket, [socket] { socket->write("."); });
            tick->start(interval_ms);
        };
    }

    // Answers `path` with a 200 that streams without end as fast as the client reads;
    // `announced` > 0 sends that Content-Length first (a lie about an endless body).
    void endless(const QByteArray& path, qint64 announced = 0)
    {
        routes_[path] = [announced](QTcpSocket* socket) {
            const QByteArray length =
                announced > 0 ? "Content-Length: " + QByteArray::number(announced) + "\r\n" : QByteArray();
            TavrinTest::stream_without_end(socket, "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n" +
                                                       length + "Connection: close\r\n\r\n");
        };
    }

private:
    // The signal handlers keep `this`, so the object has to stay where it was constructed.
    TinyHttpServer(std::unique_ptr<QTcpServer> server, QByteArray scheme)
        : server_(std::move(server)), scheme_(std::move(scheme))
    {
        // Port 0 lets the system pick a free port, which url() then reads back; several servers
        // can run side by side.
        server_->listen(QHostAddress::LocalHost, 0);
        // Emitted once a connection is ready, after the handshake for https.
        QObject::connect(server_.get(), &QTcpServer::pendingConnectionAvailable, server_.get(),
                         [this] { accept(); });
    }

    static std::unique_ptr<QTcpServer> tls_server(const QSslConfiguration& tls)
    {
        auto server = std::make_unique<QSslServer>();
        server->setSslConfiguration(tls);
        return server;
    }

    void accept()
    {
        // Takes connections until none is pending, since more than one may be waiting when the
        // slot runs.
        while (QTcpSocket* socket = server_->nextPendingConnection()) {
            QObject::connect(socket, &QTcpSocket::readyRead, socket,
                             [this, socket] { read_from(socket); });
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    }

    void read_from(QTcpSocket* socket)
    {
        // A request may arrive in several chunks, so its bytes gather here between calls. The
        // reference is valid only until the erase below, which is why the body is copied out
        // first.
        QByteArray& buffer = pending_[socket];
        buffer += socket->readAll();
        const qsizetype head_end = buffer.indexOf("\r\n\r\n");
        if (head_end < 0) {
            return;
        }
        ReceivedRequest request;
        const QList<QByteArray> lines = buffer.left(head_end).split('\n');
        // "PUT /upload HTTP/1.1" gives method "PUT" and target "/upload"; value() yields an empty
        // string for a missing word.
        const QList<QByteArray> start = lines.value(0).trimmed().split(' ');
        request.method = start.value(0);
        request.target = start.value(1);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon > 0) {
                request.headers.append({line.left(colon), line.mid(colon + 1).trimmed()});
            }
        }
        // Without a Content-Length this is 0, and the request counts as complete at the end of its
        // head.
        const qsizetype length = request.header("Content-Length").toLongLong();
        // With the blank line found at 100 and a length of 20, the request is complete at 124
        // bytes.
        if (buffer.size() < head_end + 4 + length) {
            return;
        }
        request.body = buffer.mid(head_end + 4, length);
        pending_.erase(socket);
        requests_.push_back(request);
        // "/a?x=1" finds the route "/a", while the recorded target keeps its query.
        const qsizetype query = request.target.indexOf('?');
        const auto route = routes_.find(query < 0 ? request.target : request.target.left(query));
        if (route != routes_.end()) {
            route->second(socket);
            return;
        }
        socket->write(response_);
        socket->disconnectFromHost();
    }

    std::unique_ptr<QTcpServer> server_;
    QByteArray scheme_;
    std::map<QTcpSocket*, QByteArray> pending_;
    std::vector<ReceivedRequest> requests_;
    std::map<QByteArray, std::function<void(QTcpSocket*)>> routes_;
    QByteArray response_ = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
};

// A loopback port where nothing listens: taken from the system, then released.
inline quint16 closed_loopback_port()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    // Read before close(), because a server that is not listening reports port 0.
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

}  // namespace TavrinTest
