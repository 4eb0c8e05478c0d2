#pragma once

// A misbehaving HTTP server on a loopback address, for tests where the exact bytes or the timing
// of an answer matter: it reads each request's head and then answers as told (at once, in a
// trickle, with an endless body, or never).

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <memory>

class ScriptedHttpPeer : public QObject {
public:
    enum class Behaviour {
        answer,  // writes `answer` and closes
        silent,  // accepts and never answers
        trickle, // writes `answer`'s head, then one body byte every `trickleIntervalMs`, forever
        endless, // writes `answer`'s head, then body bytes as fast as the client reads, forever
    };

    explicit ScriptedHttpPeer(const QHostAddress &address = QHostAddress::LocalHost) {
        if (!_server.listen(address, 0))
            qFatal("the scripted peer cannot listen on %s", qPrintable(address.toString()));
        connect(&_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = _server.nextPendingConnection())
                take(socket);
        });
    }

    quint16 port() const { return _server.serverPort(); }
    QString url(const QString &path = QStringLiteral("/")) const {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(path);
    }

    Behaviour behaviour = Behaviour::answer;
    QByteArray answer = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}";
    int trickleIntervalMs = 20;
    int requests = 0;

private:
    void take(QTcpSocket *socket) {
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        auto head = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket, head] {
            if (head->endsWith("\r\n\r\n")) {
                socket->readAll();
                return;
            }
            *head += socket->readAll();
            if (!head->contains("\r\n\r\n"))
                return;
            head->append("\r\n\r\n"); // answered once per connection
            ++requests;
            respond(socket);
        });
    }

    void respond(QTcpSocket *socket) {
        const qsizetype split = answer.indexOf("\r\n\r\n") + 4;
        switch (behaviour) {
        case Behaviour::answer:
            socket->write(answer);
            socket->disconnectFromHost();
            return;
        case Behaviour::silent:
            return;
        case Behaviour::trickle: {
            socket->write(answer.left(split));
            auto *timer = new QTimer(socket);
            connect(timer, &QTimer::timeout, socket, [socket] { socket->write("x"); });
            timer->start(trickleIntervalMs);
            return;
        }
        case Behaviour::endless: {
            socket->write(answer.left(split));
            const QByteArray block(64 * 1024, 'x');
            socket->write(block);
            connect(socket, &QTcpSocket::bytesWritten, socket, [socket, block] {
                if (socket->bytesToWrite() < block.size())
                    socket->write(block);
            });
            return;
        }
        }
    }

    QTcpServer _server;
};
