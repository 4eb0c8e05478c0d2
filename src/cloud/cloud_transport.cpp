#include "cloud/cloud_transport.h"

#include "core/clock.h"
#include "core/commons.h"

#include <QLoggingCategory>
#include <QNetworkReply>
#include <QTimer>

#include <QCoroNetworkReply>

#include <memory>

namespace {
Q_LOGGING_CATEGORY(lc, "cloud_transport")

struct DeleteLater {
    void operator()(QObject *object) const { object->deleteLater(); }
};

enum class Stop { none, tooLarge, late };
} // namespace

QCoro::Task<CloudTransport::Answer> CloudTransport::send(QNetworkRequest request, QByteArray verb,
                                                         QByteArray body) {
    if (!body.isNull()) {
        request.setHeader(QNetworkRequest::ContentTypeHeader,
                          QByteArrayLiteral("application/x-www-form-urlencoded; charset=utf-8"));
    }
    request.setTransferTimeout(int(Clock::scaled(transferTimeout).count()));
    // Deleted later, never here: this coroutine resumes inside the reply's finished signal, and an
    // abort emits it from within the reply's own code.
    const std::unique_ptr<QNetworkReply, DeleteLater> reply(
        body.isNull() ? _network.sendCustomRequest(request, verb)
                      : _network.sendCustomRequest(request, verb, body));

    // The body is read as it arrives so that one past the cap stops the transfer instead of
    // filling memory; the deadline stops one that trickles on. Both live with the reply.
    struct Progress {
        QByteArray body;
        Stop stop = Stop::none;
    };
    const auto progress = std::make_shared<Progress>();
    const qint64 cap = _bodyCap;
    QNetworkReply *const watched = reply.get();
    auto stopWith = [watched, progress](Stop reason) {
        if (progress->stop != Stop::none)
            return;
        progress->stop = reason;
        QMetaObject::invokeMethod(watched, &QNetworkReply::abort, Qt::QueuedConnection);
    };
    QObject::connect(watched, &QNetworkReply::metaDataChanged, watched, [watched, cap, stopWith] {
        const QVariant length = watched->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > cap)
            stopWith(Stop::tooLarge);
    });
    QObject::connect(watched, &QNetworkReply::readyRead, watched,
                     [watched, cap, progress, stopWith] {
                         const QByteArray chunk = watched->readAll();
                         if (progress->stop != Stop::none)
                             return;
                         if (progress->body.size() + chunk.size() > cap) {
                             stopWith(Stop::tooLarge);
                             return;
                         }
                         progress->body += chunk;
                     });
    auto *const deadlineTimer = new QTimer(watched);
    deadlineTimer->setSingleShot(true);
    QObject::connect(deadlineTimer, &QTimer::timeout, watched,
                     [stopWith] { stopWith(Stop::late); });
    deadlineTimer->start(Clock::scaled(deadline));

    co_await watched;
    deadlineTimer->stop();

    if (progress->stop == Stop::tooLarge) {
        qCWarning(lc).noquote() << "The cloud service's answer is larger than" << cap << "bytes.";
        throw RedidAveAPIException(QStringLiteral("The answer is too large."));
    }
    if (progress->stop == Stop::late) {
        qCWarning(lc).noquote() << "The cloud service did not end its answer in time.";
        throw RedidAveAPIException(QStringLiteral("The service did not answer in time."));
    }
    if (!reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid()) {
        if (reply->error() == QNetworkReply::OperationCanceledError) {
            // Only the transfer timeout cancels a request here.
            qCWarning(lc).noquote() << "The cloud service did not answer in time.";
            throw RedidAveAPIException(QStringLiteral("The service did not answer in time."));
        }
        qCWarning(lc).noquote() << "No answer from the cloud service:" << reply->errorString();
        throw IOException(reply->errorString());
    }
    const QByteArray rest = reply->readAll();
    if (progress->body.size() + rest.size() > cap) {
        qCWarning(lc).noquote() << "The cloud service's answer is larger than" << cap << "bytes.";
        throw RedidAveAPIException(QStringLiteral("The answer is too large."));
    }
    co_return Answer{progress->body + rest, reply->rawHeader("Content-Type")};
}
