#include "cloud/cloud_transport.h"

#include "core/bounded_reply.h"
#include "core/clock.h"
#include "core/commons.h"

#include <QLoggingCategory>
#include <QNetworkReply>

#include <QCoroNetworkReply>

#include <algorithm>
#include <memory>

namespace {
Q_LOGGING_CATEGORY(lc, "cloud_transport")

struct DeleteLater {
    void operator()(QObject *object) const { object->deleteLater(); }
};
} // namespace

QCoro::Task<CloudTransport::Answer> CloudTransport::send(QNetworkRequest request, QByteArray verb,
                                                         QByteArray body) {
    if (!body.isNull()) {
        request.setHeader(QNetworkRequest::ContentTypeHeader,
                          QByteArrayLiteral("application/x-www-form-urlencoded; charset=utf-8"));
    }
    request.setTransferTimeout(
        int(std::max(Clock::scaled(transferTimeout), shortestTransferTimeout).count()));
    // Deleted later, never here: this coroutine resumes inside the reply's finished signal, and an
    // abort emits it from within the reply's own code.
    const std::unique_ptr<QNetworkReply, DeleteLater> reply(
        body.isNull() ? _network.sendCustomRequest(request, verb)
                      : _network.sendCustomRequest(request, verb, body));

    // A body past the cap or an answer past the deadline stops the transfer.
    const qint64 cap = _bodyCap;
    BoundedReply bounded(reply.get(), cap, std::max(Clock::scaled(deadline), shortestDeadline));
    co_await reply.get();

    if (bounded.stop() == BoundedReply::Stop::tooLarge) {
        qCWarning(lc).noquote() << "The cloud service's answer is larger than" << cap << "bytes.";
        throw RedidAveAPIException(QStringLiteral("The answer is too large."));
    }
    if (bounded.stop() == BoundedReply::Stop::late) {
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
    QByteArray answerBody = bounded.takeBody();
    if (bounded.stop() == BoundedReply::Stop::tooLarge) {
        qCWarning(lc).noquote() << "The cloud service's answer is larger than" << cap << "bytes.";
        throw RedidAveAPIException(QStringLiteral("The answer is too large."));
    }
    co_return Answer{std::move(answerBody), reply->rawHeader("Content-Type"),
                     reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt()};
}
