/*
 * Answers HTTP/1.1 requests over TLS by passing each one to a handler and writing back what it
 * returns. accept() gives every connection its own byte buffer; arriving data is appended there
 * and serve() cuts complete requests off its front, so a request may come in pieces or several at
 * once. The response also steers the transport: it can be delayed, withheld or broken off halfway.
 * Everything runs on signals and timers, so an event loop has to be running.
 */
#include "https_server.h"

#include <QPointer>
#include <QSslSocket>
#include <QTimer>

namespace {
// Codes not listed get a neutral word, since clients go by the number.
const char *reason(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 204:
        return "No Content";
    case 302:
        return "Found";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 500:
        return "Internal Server Error";
    case 502:
        return "Bad Gateway";
    default:
        return "Status";
    }
}
} // namespace

QByteArray HttpRequest::header(const QByteArray &name) const {
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

QByteArray HttpRequest::path() const {
    const qsizetype mark = target.indexOf('?');
    return mark < 0 ? target : target.left(mark);
}

QByteArray HttpRequest::query() const {
    const qsizetype mark = target.indexOf('?');
    return mark < 0 ? QByteArray() : target.mid(mark + 1);
}

HttpsServer::HttpsServer(const QSslConfiguration &tls, Handler handler, QObject *parent)
    : QObject(parent)
    , _handler(std::move(handler)) {
    _server.setSslConfiguration(tls);
    connect(&_server, &QSslServer::pendingConnectionAvailable, this, &HttpsServer::accept);
}

bool HttpsServer::listen(const QHostAddress &address, quint16 port) {
    return _server.listen(address, port);
}

void HttpsServer::accept() {
    // One signal can stand for several waiting connections, so the queue is emptied. The buffer
    // lives as long as the lambda below, which goes away with its socket.
    while (QTcpSocket *socket = _server.nextPendingConnection()) {
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
            buffer->append(socket->readAll());
            serve(socket, buffer);
        });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        // Data may have arrived before readyRead was connected; without this look, such a request
        // would wait for a signal that may not come.
        if (socket->bytesAvailable() > 0) {
            buffer->append(socket->readAll());
            serve(socket, buffer);
        }
    }
}

void HttpsServer::serve(QTcpSocket *socket, const std::shared_ptr<QByteArray> &buffer) {
    for (;;) {
        // An incomplete head or body stays in the buffer, and the next readyRead parses it again
        // from the start.
        const qsizetype headEnd = buffer->indexOf("\r\n\r\n");
        if (headEnd < 0)
            return;
        HttpRequest request;
        const QList<QByteArray> lines = buffer->left(headEnd).split('\n');
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        request.method = requestLine.value(0);
        request.target = requestLine.value(1);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines.at(i).trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon > 0)
                request.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
        }
        // A missing header reads as 0, so no body is awaited. With headEnd 100 and length 20 the
        // request is complete at 124 bytes, 4 of them the separator.
        const qsizetype length = request.header("Content-Length").toLongLong();
        if (buffer->size() < headEnd + 4 + length)
            return;
        request.body = buffer->mid(headEnd + 4, length);
        // Bytes beyond this request belong to the next one, which the loop takes up.
        buffer->remove(0, headEnd + 4 + length);

        const HttpResponse response = _handler(request);
        const bool close = request.header("Connection").toLower() == "close";
        QByteArray answer = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' +
                            reason(response.status) + "\r\n";
        if (!response.contentType.isEmpty())
            answer += "Content-Type: " + response.contentType + "\r\n";
        for (const auto &[name, value] : response.headers)
            answer += name + ": " + value + "\r\n";
        answer += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
        answer += close ? "Connection: close\r\n" : "Connection: keep-alive\r\n";
        answer += "\r\n" + response.body;

        if (response.silent)
            continue;
        // Content-Length still announces the whole body, so the client can tell that the answer
        // was cut: of 300 bytes it gets 150. delayMs has no effect here.
        if (response.closeMidAnswer) {
            answer.truncate(answer.size() / 2);
            socket->write(answer);
            socket->disconnectFromHost();
            return;
        }

        // A delayed answer may find its client gone and the socket deleted; the guard is null
        // then.
        QPointer<QTcpSocket> guard(socket);
        auto send = [guard, answer, close] {
            if (!guard)
                return;
            guard->write(answer);
            if (close)
                guard->disconnectFromHost();
        };
        if (response.delayMs > 0)
            QTimer::singleShot(response.delayMs, socket, send);
        else
            send();
        if (close)
            return;
    }
}
