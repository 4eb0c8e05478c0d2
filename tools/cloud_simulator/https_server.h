#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QSslServer>

#include <functional>
#include <utility>

struct HttpRequest {
    QByteArray method;
    QByteArray target; // as received: path and query, still percent-encoded
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;

    QByteArray header(const QByteArray &name) const; // case-insensitive; "" when absent
    QByteArray path() const;                         // target without the query
    QByteArray query() const;                        // after "?", or ""
};

struct HttpResponse {
    int status = 200;
    QByteArray contentType = "application/json";
    QByteArray body;
    QList<std::pair<QByteArray, QByteArray>> headers;
    int delayMs = 0;             // answer this much later (a slow service)
    bool silent = false;         // never answer (the connection stays open)
    bool closeMidAnswer = false; // send the first half of the answer, then end the connection
};

// A small HTTP/1.1 server over TLS: requests with Content-Length bodies, persistent connections.
class HttpsServer : public QObject {
    Q_OBJECT

public:
    using Handler = std::function<HttpResponse(const HttpRequest &)>;

    HttpsServer(const QSslConfiguration &tls, Handler handler, QObject *parent = nullptr);
    bool listen(const QHostAddress &address, quint16 port);
    quint16 port() const { return _server.serverPort(); }
    QString errorString() const { return _server.errorString(); }

private:
    void accept();
    void serve(QTcpSocket *socket, const std::shared_ptr<QByteArray> &buffer);

    QSslServer _server;
    Handler _handler;
};
