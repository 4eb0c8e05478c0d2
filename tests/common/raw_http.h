#pragma once

// A plain HTTP request written by hand, for tests of listeners that run in the test's own thread
// (the sign-in's redirect listener): what a browser sends, and every byte of what comes back.

#include "test_support.h"

#include <QByteArray>
#include <qcoroabstractsocket.h>
#include <QHostAddress>
#include <QTcpSocket>

namespace RawHttp {

// GET target from a listener; gives the whole answer once the listener closes the connection,
// empty when nothing listens there.
inline QByteArray request(const QHostAddress &address, quint16 port, const QByteArray &target) {
    return TestSupport::await(
        [](QHostAddress address, quint16 port, QByteArray target) -> QCoro::Task<QByteArray> {
            QTcpSocket socket;
            socket.connectToHost(address, port);
            if (!co_await qCoro(socket).waitForConnected(5000))
                co_return QByteArray();
            socket.write("GET " + target + " HTTP/1.1\r\nHost: localhost\r\n\r\n");
            QByteArray answer;
            while (socket.state() == QAbstractSocket::ConnectedState) {
                co_await qCoro(socket).waitForReadyRead(1000);
                answer += socket.readAll();
            }
            co_return answer + socket.readAll();
        }(address, port, target));
}

} // namespace RawHttp
