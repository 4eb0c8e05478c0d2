#pragma once

#include "core/commons.h"
#include "uis/components/step_dialog_state.h"

#include <QObject>
#include <QQmlEngine>
#include <QString>

#include <QCoroTask>

// Switches a camera's cloud client on or off through the camera's agent and tells the user when
// the command has been sent, or that the camera could not be reached.
class ClientEnablerDialogState : public StepDialogState {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(Device device READ device WRITE setDevice NOTIFY deviceChanged)
    // The wanted state: true to enable the cloud client, false to disable it.
    Q_PROPERTY(bool enabled READ enabled WRITE setEnabled NOTIFY enabledChanged)
    Q_PROPERTY(Step step READ step NOTIFY stepChanged)
    // Whether the end step tells a failure (an error mark instead of a check mark).
    Q_PROPERTY(bool failed READ failed NOTIFY presentationChanged)
    // The text of the end step's one button ("Finish", or "OK" after a failure).
    Q_PROPERTY(QString endButtonText READ endButtonText NOTIFY presentationChanged)

public:
    enum class Step { sending, finished, error };
    Q_ENUM(Step)

    explicit ClientEnablerDialogState(QObject *parent = nullptr);

    const Device &device() const { return _device; }
    void setDevice(const Device &device);
    bool enabled() const { return _enabled; }
    void setEnabled(bool enabled);
    Step step() const { return currentStep<Step>(); }
    QString message() const override;
    bool busy() const override { return step() == Step::sending; }
    bool ended() const override { return !busy(); }
    bool failed() const { return step() == Step::error; }
    QString endButtonText() const;

    // Right after the dialog is first shown: sends the command (once; never after a preview).
    Q_INVOKABLE void start();

    // The agent's port; only tests aim elsewhere.
    void setAgentPort(quint16 port) { _agentPort = port; }

signals:
    void deviceChanged();
    void enabledChanged();

protected:
    // Sends the command to the camera's agent (tests replace it to throw what a peer cannot).
    virtual QCoro::Task<> sendCommand();

private:
    QCoro::Task<> _initAsync();
    void _switchToFinishedStep();
    void _switchToErrorStep();

    Device _device;
    bool _enabled = false;
    bool _started = false;
    quint16 _agentPort;
};
