#pragma once

// A loopback HTTP server for the image download tests: it holds every request
// until the test answers it, so tests decide the order of replies; a held
// request can also be answered with a body that never ends.

#include <map>
#include <vector>

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QTcpServer>
#include <QTcpSocket>

#include "tests/support/endless_stream.h"

namespace media_test {

class HoldingHttpServer {
public:
    HoldingHttpServer()
    {
        server.listen(QHostAddress::LocalHost);
        QObject::connect(&server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = server.nextPendingConnection())
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { read(socket); });
        });
    }

    bool listening() const { return server.isListening(); }

    QString url(const QString& path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(server.serverPort()).arg(path);
    }

    // Requests received for `path` so far, answered or not.
    int requests(const QString& path) const
    {
        const auto it = counts.find(path);
        return it == counts.end() ? 0 : it->second;
    }

    // Answers the oldest held request for `path`; false when none is held.
    bool respond(const QString& path, int status, const QByteArray& body)
    {
        for (auto it = held.begin(); it != held.end(); ++it) {
            if (it->path != path)
                continue;
            QTcpSocket* socket = it->socket;
            held.erase(it);
            const QByteArray reason = status == 200 ? "OK" : "Error";
            socket->write("HTTP/1.1 " + QByteArray::number(status) + " " + reason +
                          "\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
                          QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
            socket->disconnectFromHost();
            return true;
        }
        return false;
    }

    // Answers the oldest held request for `path` with a 200 whose body streams
    // without end as fast as the client reads; false when none is held.
    bool stream_endless(const QString& path)
    {
        for (auto it = held.begin(); it != held.end(); ++it) {
            if (it->path != path)
                continue;
            QTcpSocket* socket = it->socket;
            held.erase(it);
            TavrinTest::stream_without_end(
                socket, "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nConnection: close\r\n\r\n");
            return true;
        }
        return false;
    }

private:
    struct Held {
        QTcpSocket* socket;
        QString path;
    };

    void read(QTcpSocket* socket)
    {
        QByteArray& buffer = buffers[socket];
        buffer += socket->readAll();
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        const QList<QByteArray> request_line = buffer.left(buffer.indexOf("\r\n")).split(' ');
        const QString path = request_line.size() > 1 ? QString::fromUtf8(request_line[1]) : QString();
        buffer.remove(0, end + 4);
        ++counts[path];
        held.push_back({socket, path});
    }

    QTcpServer server;
    std::map<QTcpSocket*, QByteArray> buffers;
    std::map<QString, int> counts;
    std::vector<Held> held;
};

}  // namespace media_test
