#pragma once

// The body of an answer that never ends, for the test servers: after `head`
// (status line and headers), filler as fast as the client reads it.

#include <QByteArray>
#include <QObject>
#include <QTcpSocket>

namespace TavrinTest {

inline void stream_without_end(QTcpSocket* socket, const QByteArray& head)
{
    socket->write(head);
    const QByteArray chunk(64 * 1024, 'x');
    // Topped up as it drains, so the server's own memory stays small.
    auto refill = [socket, chunk] {
        if (socket->bytesToWrite() < 4 * chunk.size())
            socket->write(chunk);
    };
    QObject::connect(socket, &QTcpSocket::bytesWritten, socket, refill);
    refill();
}

}  // namespace TavrinTest
