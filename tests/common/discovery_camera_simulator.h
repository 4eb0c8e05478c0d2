#pragma once

// The camera simulator as a child process, for the discovery tests: cameras given one by one
// (address, name, model, serial and discovery settings), the probes it received read back from its
// output ("probe standard from 127.0.0.1:3705 to 127.0.0.2").

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStringList>
#include <QTemporaryFile>

class DiscoveryCameraSimulator {
public:
    struct Camera {
        QString address;
        QString name;
        QString model;
        QString serial;
        QJsonObject settings;
    };

    // Starts the simulator; prefix runs it through another program (for example
    // {"ip", "netns", "exec", "site"}). Check started() before use.
    explicit DiscoveryCameraSimulator(const QList<Camera> &cameras,
                                      const QStringList &extraArguments = {},
                                      const QStringList &prefix = {}) {
        QJsonArray list;
        for (const Camera &camera : cameras)
            list.append(QJsonObject{{QStringLiteral("address"), camera.address},
                                    {QStringLiteral("name"), camera.name},
                                    {QStringLiteral("model"), camera.model},
                                    {QStringLiteral("serial"), camera.serial},
                                    {QStringLiteral("settings"), camera.settings}});
        _config.open();
        _config.write(QJsonDocument(QJsonObject{{QStringLiteral("cameras"), list}}).toJson());
        _config.flush();
        QStringList arguments = prefix;
        arguments << QStringLiteral(NIMBORA_CAMERA_SIMULATOR) << QStringLiteral("--config")
                  << _config.fileName() << extraArguments;
        _process.setProgram(arguments.takeFirst());
        _process.setArguments(arguments);
        _process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        _process.start();
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 30000 && _process.state() != QProcess::NotRunning && !_started) {
            _process.waitForReadyRead(50);
            readLines();
        }
    }

    ~DiscoveryCameraSimulator() {
        _process.terminate();
        if (!_process.waitForFinished(3000)) {
            _process.kill();
            _process.waitForFinished(3000);
        }
    }

    DiscoveryCameraSimulator(const DiscoveryCameraSimulator &) = delete;
    DiscoveryCameraSimulator &operator=(const DiscoveryCameraSimulator &) = delete;

    bool started() const { return _started; }

    // The probes received so far, one line each.
    QStringList probes() {
        readLines();
        return _probes;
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

    QTemporaryFile _config;
    QProcess _process;
    bool _started = false;
    QStringList _probes;
};
