#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QTcpServer>
#include <QUrl>

#include <chrono>
#include <functional>

// The small HTTP listener on the local host that receives the browser's sign-in redirect. Every
// request, whatever its path, is answered with status 200 and the given page; once the answer is
// sent, requestHandled() gives the request's target (path and query).
//
// Any local program or web page can connect, so the listener bounds what a connection may cost:
// an idle connection is dropped, and past a number of open connections new ones are refused.
class RedirectListener : public QObject {
    Q_OBJECT

public:
    // A connection that sends nothing for this long (scaled by the clock) is dropped.
    static constexpr std::chrono::milliseconds idleTimeout{10000};
    // Connections open at once; more are closed as they arrive.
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
};
