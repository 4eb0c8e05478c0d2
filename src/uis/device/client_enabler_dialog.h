#pragma once

#include "core/commons.h"

#include <QObject>
#include <QQmlEngine>
#include <QString>

#include <QCoroTask>

// Switches a camera's cloud client on or off through the camera's agent and tells the user when
// the command has been sent, or that the camera could not be reached.
class ClientEnablerDialogState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(Device device READ device WRITE setDevice NOTIFY deviceChanged)
    // The wanted state: true to enable the cloud client, false to disable it.
    Q_PROPERTY(bool enabled READ enabled WRITE setEnabled NOTIFY enabledChanged)
    Q_PROPERTY(Step step READ step NOTIFY stepChanged)
    // The step's name ("sending", "finished", "error"), for the view.
    Q_PROPERTY(QString stepName READ stepName NOTIFY stepChanged)
    // The text of the step's body.
    Q_PROPERTY(QString message READ message NOTIFY stepChanged)

public:
    enum class Step { sending, finished, error };
    Q_ENUM(Step)

    explicit ClientEnablerDialogState(QObject *parent = nullptr);

    const Device &device() const { return _device; }
    void setDevice(const Device &device);
    bool enabled() const { return _enabled; }
    void setEnabled(bool enabled);
    Step step() const { return _step; }
    QString stepName() const;
    QString message() const;

    // Right after the dialog is first shown: sends the command (once).
    Q_INVOKABLE void start();

    // The agent's port; only tests aim elsewhere.
    void setAgentPort(quint16 port) { _agentPort = port; }

    QCoro::Task<> _initAsync();
    Q_INVOKABLE void switchToFinishedStep();
    Q_INVOKABLE void switchToErrorStep();

signals:
    void deviceChanged();
    void enabledChanged();
    void stepChanged();

private:
    Device _device;
    bool _enabled = false;
    bool _started = false;
    Step _step = Step::sending;
    quint16 _agentPort;
};
