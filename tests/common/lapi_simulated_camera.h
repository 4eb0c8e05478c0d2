#pragma once

// One simulated camera (the camera simulator as a child process) whose local HTTP API tests can
// reconfigure and read back through the simulator's control paths.

#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTemporaryFile>
#include <QTest>
#include <QTimer>

#include <memory>

#include <csignal>
#include <sys/prctl.h>

class LapiSimulatedCamera {
public:
    // Starts a camera on address (a loopback address of its own per test program) with the given
    // "lapi" settings. Check started() before use.
    explicit LapiSimulatedCamera(const QString &address, const QJsonObject &lapiSettings = {})
        : _address(address) {
        const QJsonObject camera{
            {QStringLiteral("address"), address},
            {QStringLiteral("name"), QStringLiteral("Test camera")},
            {QStringLiteral("model"), QStringLiteral("NC-100")},
            {QStringLiteral("serial"), QStringLiteral("SIMLAPI01")},
            {QStringLiteral("settings"), QJsonObject{{QStringLiteral("lapi"), lapiSettings}}},
        };
        _config.open();
        _config.write(
            QJsonDocument(QJsonObject{{QStringLiteral("cameras"), QJsonArray{camera}}}).toJson());
        _config.flush();
        _process.setProgram(QStringLiteral(NIMBORA_CAMERA_SIMULATOR));
        _process.setArguments({QStringLiteral("--config"), _config.fileName()});
        _process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // The camera goes with the test, even when the test crashes.
        _process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
        _process.start();
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 30000 && _process.state() != QProcess::NotRunning &&
               !_process.canReadLine())
            _process.waitForReadyRead(100);
        _started = _process.canReadLine() && _process.readLine().startsWith("ready");
    }

    ~LapiSimulatedCamera() {
        _process.kill();
        _process.waitForFinished(5000);
    }

    bool started() const { return _started; }
    QString address() const { return _address; }

    // Merges changes into the camera's "lapi" settings.
    bool configure(const QJsonObject &changes) {
        return !send("PUT", "/simulator/settings", QJsonDocument(changes).toJson()).isNull();
    }

    // The camera's "lapi" state: "users" and "requests".
    QJsonObject state() {
        return QJsonDocument::fromJson(send("GET", "/simulator/state", {})).object();
    }
    QJsonArray requests() { return state().value(QStringLiteral("requests")).toArray(); }
    QJsonArray users() { return state().value(QStringLiteral("users")).toArray(); }
    QJsonObject user(const QString &name) {
        for (const QJsonValue &user : users())
            if (user[QStringLiteral("UserName")].toString() == name)
                return user.toObject();
        return {};
    }

    // Forgets the recorded requests.
    void clearRequests() { _requestsSeen = requests().size(); }
    // The requests recorded since clearRequests().
    QJsonArray newRequests() {
        QJsonArray all = requests();
        QJsonArray fresh;
        for (qsizetype i = _requestsSeen; i < all.size(); ++i)
            fresh.append(all[i]);
        return fresh;
    }

private:
    QByteArray send(const QByteArray &method, const char *path, const QByteArray &body) {
        QNetworkAccessManager network;
        QNetworkRequest request(QUrl(QStringLiteral("http://%1%2").arg(_address, path)));
        QNetworkReply *reply = network.sendCustomRequest(request, method, body);
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        loop.exec();
        const QByteArray answer = reply->isFinished() && reply->error() == QNetworkReply::NoError
                                      ? reply->readAll()
                                      : QByteArray();
        delete reply;
        return answer;
    }

    QString _address;
    QTemporaryFile _config;
    QProcess _process;
    bool _started = false;
    qsizetype _requestsSeen = 0;
};
