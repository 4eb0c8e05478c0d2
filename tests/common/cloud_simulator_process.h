#pragma once

// The cloud simulator as a child process on loopback, for the cloud tests: its address and CA
// certificate, its control paths (recorded requests, canned answers, misbehaviours, data), and
// the stand-in browser that follows a sign-in address to the redirect listener.

#include "cloud/redid_ave_api_caller.h"
#include "core/settings.h"
#include "test_support.h"

#include <QCoroNetworkReply>
#include <QDir>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QSslConfiguration>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <nlohmann/json.hpp>

#include <csignal>
#include <sys/prctl.h>

class CloudSimulatorProcess {
public:
    explicit CloudSimulatorProcess(QStringList extraArguments = {}) {
        _process.setProgram(QStringLiteral(NIMBORA_CLOUD_SIMULATOR));
        _process.setArguments(QStringList{QStringLiteral("--port"), QStringLiteral("0"),
                                          QStringLiteral("--ca-out"), caFile()} +
                              extraArguments);
        _process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // The simulator goes with the test, also when the test crashes.
        _process.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
        _process.start();
        QByteArray line;
        QDeadlineTimer deadline(15000);
        while (!line.contains('\n') && !deadline.hasExpired() &&
               _process.state() != QProcess::NotRunning) {
            _process.waitForReadyRead(100);
            line += _process.readAll();
        }
        // "listening on 127.0.0.1:PORT"
        const QByteArray prefix = "listening on ";
        if (line.startsWith(prefix))
            _host = QString::fromLatin1(line.mid(prefix.size()).trimmed());
        if (_host.isEmpty())
            qFatal("the cloud simulator did not start");
        _tls = QSslConfiguration::defaultConfiguration();
        _tls.setCaCertificates(QSslCertificate::fromPath(caFile(), QSsl::Pem));
    }

    ~CloudSimulatorProcess() {
        _process.kill();
        _process.waitForFinished(5000);
    }

    const QString &host() const { return _host; }
    QString caFile() const { return _dir.filePath(QStringLiteral("ca.pem")); }

    // Settings for a caller that talks to this simulator; the redirect listener gets a free port.
    CloudConnection connection() const {
        CloudConnection connection;
        connection.host = _host;
        const Settings defaults = Settings::defaults();
        connection.clientId = defaults.clientId;
        connection.clientSecret = defaults.clientSecret;
        connection.caCertificates = caFile();
        connection.redirectPort = freePort();
        return connection;
    }

    static quint16 freePort() {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        return probe.serverPort();
    }

    // A control request (/_simulator/<what>), answered synchronously.
    nlohmann::ordered_json control(const QByteArray &verb, const QString &what,
                                   const nlohmann::ordered_json &body = nullptr) {
        QNetworkRequest request(QUrl(QStringLiteral("https://%1/_simulator/%2").arg(_host, what)));
        request.setSslConfiguration(_tls);
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        const QByteArray payload =
            body.is_null() ? QByteArray() : QByteArray::fromStdString(body.dump());
        QNetworkReply *reply = _network.sendCustomRequest(request, verb, payload);
        const QByteArray answer =
            TestSupport::await([](QNetworkReply *r) -> QCoro::Task<QByteArray> {
                co_await r;
                r->deleteLater();
                co_return r->readAll();
            }(reply));
        return nlohmann::ordered_json::parse(answer.toStdString(), nullptr, false);
    }

    // The requests the service received (control requests aside), oldest first.
    nlohmann::ordered_json requests() { return control("GET", QStringLiteral("requests")); }
    void clearRequests() { control("DELETE", QStringLiteral("requests")); }

    // The next answer(s) on a path are the given bytes.
    void answer(const QString &path, int status, const QByteArray &body,
                const QByteArray &contentType = "application/json", int times = 1) {
        control("POST", QStringLiteral("override"),
                {{"path", path.toStdString()},
                 {"status", status},
                 {"content_type", contentType.toStdString()},
                 {"body_base64", body.toBase64().toStdString()},
                 {"times", times}});
    }

    void setData(const nlohmann::ordered_json &data) {
        control("PUT", QStringLiteral("data"), data);
    }

    // The stand-in browser: follows the address and its redirect, as xdg-open does in the sandbox.
    RedidAveAPICaller::UrlOpener browser() const {
        const QString ca = caFile();
        return [ca](const QString &url) {
            auto *process = new QProcess;
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QStringLiteral("NIMBORA_CA_CERTIFICATES"), ca);
            process->setProcessEnvironment(environment);
            process->setProcessChannelMode(QProcess::ForwardedChannels);
            QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
            process->start(QStringLiteral(NIMBORA_CLOUD_SIMULATOR),
                           {QStringLiteral("browse"), url});
        };
    }

private:
    QTemporaryDir _dir;
    QProcess _process;
    QString _host;
    QSslConfiguration _tls;
    QNetworkAccessManager _network;
};
