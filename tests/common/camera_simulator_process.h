#pragma once

// The camera simulator as a child process: one or more cameras (address, name, model, serial and
// per-part settings), killed with the test even when the test crashes. Tests read back the probes
// it received ("probe standard from 127.0.0.1:3705 to 127.0.0.2"), and reconfigure and read a
// camera's local API state through the simulator's control paths.

#include "camera_control.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QStringList>
#include <QTemporaryFile>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <memory>

#include <csignal>
#include <sys/prctl.h>

class CameraSimulatorProcess {
public:
    struct Camera {
        QString address;
        QString name;
        QString model;
        QString serial;
        QJsonObject settings; // per part: "discovery", "lapi", "agent", ...
    };

    // The "agent" settings of a camera: client status, listening seconds and interface version,
    // with any further values.
    static QJsonObject agentSettings(int clientStatus, int enabled = 300,
                                     const QJsonObject &more = {}) {
        QJsonObject agent = more;
        agent.insert(QStringLiteral("clientStatus"), clientStatus);
        agent.insert(QStringLiteral("enabled"), enabled);
        if (!agent.contains(QStringLiteral("apiVersion")))
            agent.insert(QStringLiteral("apiVersion"), 1);
        return QJsonObject{{QStringLiteral("agent"), agent}};
    }

    // A camera for the local API tests: only its address and "lapi" settings matter.
    static Camera lapiCamera(const QString &address, const QJsonObject &lapiSettings = {}) {
        return {address, QStringLiteral("Test camera"), QStringLiteral("NC-100"),
                QStringLiteral("SIMLAPI01"), QJsonObject{{QStringLiteral("lapi"), lapiSettings}}};
    }

    // Starts the simulator; prefix runs it through another program (for example
    // {"ip", "netns", "exec", "site"}). Check started() before use.
    explicit CameraSimulatorProcess(const QList<Camera> &cameras,
                                    const QStringList &extraArguments = {},
                                    const QStringList &prefix = {}) {
        QJsonArray list;
        for (const Camera &camera : cameras)
            list.append(QJsonObject{{QStringLiteral("address"), camera.address},
                                    {QStringLiteral("name"), camera.name},
                                    {QStringLiteral("model"), camera.model},
                                    {QStringLiteral("serial"), camera.serial},
                                    {QStringLiteral("settings"), camera.settings}});
        if (!cameras.isEmpty())
            _address = cameras.first().address;
        _config.open();
        _config.write(QJsonDocument(QJsonObject{{QStringLiteral("cameras"), list}}).toJson());
        _config.flush();
        QStringList arguments = prefix;
        arguments << QStringLiteral(NIMBORA_CAMERA_SIMULATOR) << QStringLiteral("--config")
                  << _config.fileName() << extraArguments;
        _process.setProgram(arguments.takeFirst());
        _process.setArguments(arguments);
        _process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // The simulator goes with the test, even when the test crashes (the setting survives the
        // exec of a prefix such as "ip netns exec").
        _process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
        _process.start();
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 30000 && _process.state() != QProcess::NotRunning && !_started) {
            _process.waitForReadyRead(50);
            readLines();
        }
    }

    ~CameraSimulatorProcess() {
        _process.terminate();
        if (!_process.waitForFinished(3000)) {
            _process.kill();
            _process.waitForFinished(3000);
        }
    }

    CameraSimulatorProcess(const CameraSimulatorProcess &) = delete;
    CameraSimulatorProcess &operator=(const CameraSimulatorProcess &) = delete;

    bool started() const { return _started; }
    // The first camera's address: the one the local API helpers below talk to.
    QString address() const { return _address; }

    // The probes received so far, one line each.
    QStringList probes() {
        readLines();
        return _probes;
    }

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

    // Whether a simulated camera's local API answers at that address within the time.
    static bool answersAt(const QString &address, int timeoutMs = 3000) {
        QNetworkAccessManager network;
        QNetworkRequest request(QUrl(QStringLiteral("http://%1/simulator/state").arg(address)));
        request.setTransferTimeout(timeoutMs);
        QNetworkReply *reply = network.get(request);
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        const bool answered = reply->error() == QNetworkReply::NoError;
        delete reply;
        return answered;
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
    void readLines() {
        while (_process.canReadLine()) {
            const QString line = QString::fromUtf8(_process.readLine()).trimmed();
            if (line.startsWith(QLatin1String("ready")))
                _started = true;
            else if (line.startsWith(QLatin1String("probe ")))
                _probes.append(line);
        }
    }

    QByteArray send(const QByteArray &method, const char *path, const QByteArray &body) {
        return CameraControl::send(_address, method, QLatin1String(path), body, 10000);
    }

    QString _address;
    QTemporaryFile _config;
    QProcess _process;
    bool _started = false;
    QStringList _probes;
    qsizetype _requestsSeen = 0;
};
