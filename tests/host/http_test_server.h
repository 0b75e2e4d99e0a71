#pragma once

// A one-thread HTTP/1.1 server on 127.0.0.1 for the service tests: it records
// each request it reads and answers every one with the same canned response.

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QPair>
#include <QTcpServer>
#include <QTcpSocket>

#include <map>
#include <memory>
#include <vector>

namespace TavrinTest {

struct ReceivedRequest {
    QByteArray method;
    QByteArray target;
    QList<QPair<QByteArray, QByteArray>> headers;  // in wire order
    QByteArray body;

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
    TinyHttpServer()
    {
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] { accept(); });
    }

    bool listening() const { return server_.isListening(); }

    QByteArray url(const QByteArray& path = "/") const
    {
        return "http://127.0.0.1:" + QByteArray::number(server_.serverPort()) + path;
    }

    void respond(int status, const QByteArray& reason, const QByteArray& body,
                 const QByteArray& extra_headers = {})
    {
        response_ = "HTTP/1.1 " + QByteArray::number(status) + " " + reason + "\r\n" +
                    "Content-Length: " + QByteArray::number(body.size()) + "\r\n" +
                    "Connection: close\r\n" + extra_headers + "\r\n" + body;
    }

    const std::vector<ReceivedRequest>& requests() const { return requests_; }

private:
    void accept()
    {
        while (QTcpSocket* socket = server_.nextPendingConnection()) {
            QObject::connect(socket, &QTcpSocket::readyRead, socket,
                             [this, socket] { read_from(socket); });
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    }

    void read_from(QTcpSocket* socket)
    {
        QByteArray& buffer = pending_[socket];
        buffer += socket->readAll();
        const qsizetype head_end = buffer.indexOf("\r\n\r\n");
        if (head_end < 0) {
            return;
        }
        ReceivedRequest request;
        const QList<QByteArray> lines = buffer.left(head_end).split('\n');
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
        const qsizetype length = request.header("Content-Length").toLongLong();
        if (buffer.size() < head_end + 4 + length) {
            return;
        }
        request.body = buffer.mid(head_end + 4, length);
        pending_.erase(socket);
        requests_.push_back(request);
        socket->write(response_);
        socket->disconnectFromHost();
    }

    QTcpServer server_;
    std::map<QTcpSocket*, QByteArray> pending_;
    std::vector<ReceivedRequest> requests_;
    QByteArray response_ = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
};

// A loopback port where nothing listens: taken from the system, then released.
inline quint16 closed_loopback_port()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

}  // namespace TavrinTest
