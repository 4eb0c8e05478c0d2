/*
 * Collects a network reply's body as it arrives and aborts the reply once the size cap or the
 * deadline is passed. The signal handlers and the object share one Progress, so the handlers stay
 * valid even if the object is destroyed before the reply. takeBody() adds what is still unread and
 * empties the collected body, so it belongs after the reply has finished.
 */
#include "core/bounded_reply.h"

#include <QTimer>

#include <algorithm>

struct BoundedReply::Progress {
    QByteArray body;
    Stop stop = Stop::none;
};

BoundedReply::BoundedReply(QNetworkReply *reply, qint64 cap, std::chrono::milliseconds deadline)
    : _reply(reply)
    , _cap(cap)
    , _progress(std::make_shared<Progress>()) {
    // Aborted from the event loop, never inside the reply's own signals.
    auto stopWith = [reply, progress = _progress](Stop reason) {
        // The abort is only queued, so the timer or more data may still come first; the first
        // reason stands and one abort is posted.
        if (progress->stop != Stop::none)
            return;
        progress->stop = reason;
        QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection);
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, cap, stopWith] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        // Without a Content-Length header the value is invalid, and only the count of received
        // bytes limits the body.
        if (length.isValid() && length.toLongLong() > cap)
            stopWith(Stop::tooLarge);
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply,
                     [reply, cap, progress = _progress, stopWith] {
                         const QByteArray chunk = reply->readAll();
                         if (progress->stop != Stop::none)
                             return;
                         // Checked before appending, so the body never outgrows the cap: with a
                         // cap of 10 and 8 bytes held, 2 more are kept but 3 stop the reply.
                         if (progress->body.size() + chunk.size() > cap) {
                             stopWith(Stop::tooLarge);
                             return;
                         }
                         progress->body += chunk;
                     });
    auto *const timer = new QTimer(reply);
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, reply, [stopWith] { stopWith(Stop::late); });
    QObject::connect(reply, &QNetworkReply::finished, timer, &QTimer::stop);
    timer->start(std::max(deadline, std::chrono::milliseconds(0)));
}

BoundedReply::Stop BoundedReply::stop() const {
    return _progress->stop;
}

QByteArray BoundedReply::takeBody() {
    const QByteArray rest = _reply->readAll();
    if (_progress->body.size() + rest.size() > _cap) {
        _progress->stop = Stop::tooLarge;
        return QByteArray();
    }
    // Moved out, never copied: the body may be a large download.
    QByteArray body = std::move(_progress->body);
    if (!rest.isEmpty())
        body += rest;
    return body;
}
