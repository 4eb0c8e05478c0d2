/*
 * Serves a one-shot HTTP exchange on each accepted TCP connection: collect bytes until the blank
 * line that ends the request head, answer, hang up, then report the target. The handlers of one
 * connection share its buffer, target and answered flag, while the open count and the waiting list
 * are shared by all connections. A socket's disconnected signal drives the bookkeeping, whether
 * the answer went out or a timer or limit aborted it; close() bypasses that and resets both
 * itself.
 */
#include "cloud/redirect_listener.h"

#include "core/clock.h"

#include <QLoggingCategory>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

namespace {
Q_LOGGING_CATEGORY(lc, "redirect_listener")

// A request head larger than this is not a browser's redirect: the connection is dropped.
constexpr qsizetype kMaxHeadSize = 64 * 1024;
} // namespace

RedirectListener::RedirectListener(QString page, QObject *parent)
    : RedirectListener([page](const QUrl &) { return page; }, parent) {}

RedirectListener::RedirectListener(std::function<QString(const QUrl &)> page, QObject *parent)
    : QObject(parent)
    , _page(std::move(page)) {
    connect(&_server, &QTcpServer::newConnection, this, &RedirectListener::accept);
}

QByteArray RedirectListener::answerFor(const QUrl &target) const {
    // The length must count encoded bytes, not characters: a page of "é" gives two bytes plus the
    // newline, so Content-Length is 3.
    const QByteArray body = _page(target).toUtf8() + '\n';
    return QByteArrayLiteral("HTTP/1.1 200 OK\r\n"
                             "Content-Type: text/html; charset=utf-8\r\n"
                             "Connection: close\r\n"
                             "Content-Length: ") +
           QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

bool RedirectListener::listen(const QHostAddress &address, quint16 port) {
    return _server.listen(address, port);
}

void RedirectListener::close() {
    _server.close();
    const auto sockets = _server.findChildren<QTcpSocket *>();
    for (QTcpSocket *socket : sockets) {
        // Must precede abort(), which emits disconnected at once: the handler would lower the
        // count and queue a requestHandled() for a listener being closed.
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
    }
    _open = 0;
    _waiting.clear();
}

void RedirectListener::accept() {
    while (QTcpSocket *socket = _server.nextPendingConnection()) {
        // Sockets destroyed meanwhile leave null pointers here; clearing them keeps takeFirst()
        // below from yielding one.
        _waiting.removeAll(nullptr);
        if (_open >= maxOpenConnections && !_waiting.isEmpty()) {
            // The newcomer may be the browser: the connection that has waited longest for its
            // head makes way.
            qCInfo(lc) << "The oldest connection waiting for its request was dropped.";
            const QPointer<QTcpSocket> oldest = _waiting.takeFirst();
            // The disconnected handler runs inside this call, so with 8 open the count is 7 at the
            // next check and the newcomer is admitted.
            oldest->abort();
        }
        if (_open >= maxOpenConnections) {
            qCInfo(lc) << "A connection was refused: too many are open.";
            socket->abort();
            socket->deleteLater();
            continue;
        }
        ++_open;
        _waiting.append(socket);
        auto head = std::make_shared<QByteArray>();
        auto target = std::make_shared<QUrl>();
        auto answered = std::make_shared<bool>(false);
        auto *late = new QTimer(socket);
        late->setSingleShot(true);
        late->setInterval(Clock::scaled(headDeadline));
        connect(late, &QTimer::timeout, socket, [socket, answered] {
            if (*answered)
                return;
            qCInfo(lc) << "A connection whose request did not arrive in time was dropped.";
            socket->abort();
        });
        // Never restarted, unlike the idle timer, so trickling bytes cannot extend it.
        late->start();
        auto *idle = new QTimer(socket);
        idle->setSingleShot(true);
        idle->setInterval(Clock::scaled(idleTimeout));
        connect(idle, &QTimer::timeout, socket, [socket] {
            qCInfo(lc) << "An idle connection was dropped.";
            socket->abort();
        });
        idle->start();
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, head, target, answered, idle] {
            idle->start();
            if (*answered) {
                socket->readAll();
                return;
            }
            head->append(socket->readAll());
            // Searches the whole buffer, since the terminator may be split between two reads.
            const qsizetype end = head->indexOf("\r\n\r\n");
            if (end < 0) {
                if (head->size() > kMaxHeadSize) {
                    qCInfo(lc) << "A request head too large was dropped.";
                    socket->abort();
                }
                return;
            }
            // "GET /oauth/redirect/?code=... HTTP/1.1"
            const QByteArray requestLine = head->left(head->indexOf("\r\n"));
            const QList<QByteArray> parts = requestLine.split(' ');
            *target = QUrl::fromEncoded(parts.size() >= 2 ? parts.at(1) : QByteArray());
            *answered = true;
            _waiting.removeAll(socket);
            socket->write(answerFor(*target));
            // Closes only after the pending answer has been written, where abort() would discard
            // it.
            socket->disconnectFromHost();
        });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket, target, answered] {
            --_open;
            _waiting.removeAll(socket);
            socket->deleteLater();
            // Reported from the event loop, never from inside the socket's own signal: the
            // handler may close the listener and its sockets.
            if (*answered) {
                // The captured pointer keeps the target alive after the socket and its handlers
                // are gone.
                QMetaObject::invokeMethod(
                    this, [this, target] { emit requestHandled(*target); }, Qt::QueuedConnection);
            }
        });
    }
}
