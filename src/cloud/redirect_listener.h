#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

#include <chrono>
#include <functional>

// The small HTTP listener on the local host that receives the browser's sign-in redirect. Every
// request, whatever its path, is answered with status 200 and the given page; once the answer is
// sent, requestHandled() gives the request's target (path and query).
//
// Any local program or web page (or another user of the computer) can connect, so the listener
// bounds what a connection may cost: an idle connection is dropped, a request head must be
// complete within a few seconds however steadily its bytes trickle in, and past a number of open
// connections a new one takes the place of the oldest that is still waiting for its head, so that
// connections held open on purpose cannot keep the browser's redirect out.
class RedirectListener : public QObject {
    Q_OBJECT

public:
    // A connection that sends nothing for this long (scaled by the clock) is dropped.
    static constexpr std::chrono::milliseconds idleTimeout{10000};
    // A request head not complete this long (scaled by the clock) after the connection came is
    // dropped.
    static constexpr std::chrono::milliseconds headDeadline{5000};
    // Connections open at once; past this a new one drops the oldest waiting for its head (and is
    // refused when none is waiting).
    static constexpr int maxOpenConnections = 8;

    explicit RedirectListener(QString page, QObject *parent = nullptr);
    // Answers each request with the page for its target (path and query).
    explicit RedirectListener(std::function<QString(const QUrl &target)> page,
                              QObject *parent = nullptr);

    // Binds the address and port; false (with errorString()) when that is not possible.
    bool listen(const QHostAddress &address, quint16 port);
    QString errorString() const { return _server.errorString(); }
    QAbstractSocket::SocketError serverError() const { return _server.serverError(); }
    quint16 port() const { return _server.serverPort(); }
    bool isListening() const { return _server.isListening(); }

    // Stops listening and drops the open connections.
    void close();

signals:
    void requestHandled(const QUrl &target);

private:
    void accept();

    QTcpServer _server;
    QByteArray answerFor(const QUrl &target) const;

    std::function<QString(const QUrl &)> _page;
    int _open = 0;
    QList<QPointer<QTcpSocket>> _waiting; // connections without a complete head, oldest first
};
