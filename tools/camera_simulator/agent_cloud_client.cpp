/*
 * Sends a JSON object to an https address and suspends the calling coroutine until the reply
 * finishes. The outcome comes back in the Answer: a refused address and a reply without an HTTP
 * status both leave status at 0 with an error text.
 */
#include "agent_cloud_client.h"

#include "core/settings.h"

#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QSslCertificate>
#include <QSslConfiguration>

#include <QCoroNetworkReply>

namespace AgentCloudClient {

namespace {
QNetworkAccessManager &network() {
    static QNetworkAccessManager *manager = [] {
        auto *m = new QNetworkAccessManager;
        m->setProxy(QNetworkProxy::NoProxy);
        return m;
    }();
    return *manager;
}
} // namespace

QCoro::Task<Answer> post(QUrl url, QJsonObject body) {
    Answer answer;
    if (url.scheme() != QLatin1String("https") || url.host().isEmpty()) {
        answer.error = QStringLiteral("not an https address");
        co_return answer;
    }
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
    request.setTransferTimeout(30000);
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    const QString caFile = Settings::instance().caCertificates;
    // The file's certificates are added to the default ones, which stay in force; a file that
    // yields no certificate leaves the default list as it was.
    if (!caFile.isEmpty()) {
        QList<QSslCertificate> authorities = tls.caCertificates();
        authorities += QSslCertificate::fromPath(caFile, QSsl::Pem);
        tls.setCaCertificates(authorities);
    }
    request.setSslConfiguration(tls);
    const QByteArray payload = QJsonDocument(body).toJson(QJsonDocument::Compact);
    QNetworkReply *reply = network().post(request, payload);
    co_await reply;
    answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // An HTTP error such as 404 counts as an answer: status is 404, error stays empty and the body
    // is still parsed.
    if (answer.status == 0)
        answer.error = reply->errorString();
    answer.body = QJsonDocument::fromJson(reply->readAll()).object();
    reply->deleteLater();
    co_return answer;
}

} // namespace AgentCloudClient
