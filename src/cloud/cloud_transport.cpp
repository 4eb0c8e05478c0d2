#include "cloud/cloud_transport.h"

#include "core/bounded_reply.h"
#include "core/clock.h"
#include "core/commons.h"
#include "core/signal_wait.h"

#include <QLoggingCategory>
#include <QNetworkReply>
#include <QPointer>
#include <QScopeGuard>

#include <algorithm>

namespace {
Q_LOGGING_CATEGORY(lc, "cloud_transport")
} // namespace

QCoro::Task<CloudTransport::Answer> CloudTransport::send(QNetworkRequest request, QByteArray verb,
                                                         QByteArray body) {
    if (!body.isNull()) {
        request.setHeader(QNetworkRequest::ContentTypeHeader,
                          QByteArrayLiteral("application/x-www-form-urlencoded; charset=utf-8"));
    }
    // The access token, and on the token endpoint the client secret, the code and the verifier,
    // stay with the configured service: a redirect is followed only to the same scheme, host and
    // port; any other fails the request unsent.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::SameOriginRedirectPolicy);
    request.setTransferTimeout(
        int(std::max(Clock::scaled(transferTimeout), shortestTransferTimeout).count()));
    // Deleted later, never here: an abort emits finished from within the reply's own code. The
    // access manager deletes the replies it still holds when its client goes away.
    const QPointer<QNetworkReply> reply(body.isNull()
                                            ? _network.sendCustomRequest(request, verb)
                                            : _network.sendCustomRequest(request, verb, body));
    const auto release = qScopeGuard([reply] {
        if (reply)
            reply->deleteLater();
    });

    // A body past the cap or an answer past the deadline stops the transfer.
    const qint64 cap = _bodyCap;
    BoundedReply bounded(reply.data(), cap, std::max(Clock::scaled(deadline), shortestDeadline));
    // The reply finishes, or goes away unfinished with its client: either ends the wait, so that
    // no caller stays suspended when the client is deleted during a request.
    co_await SignalWait(SignalWait::noLimit, reply.data(), &QNetworkReply::finished,
                        &QObject::destroyed);
    if (!reply) {
        qCInfo(lc).noquote() << "The request was dropped with its client.";
        throw IOException(QStringLiteral("The request was dropped with its client."));
    }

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
