#pragma once

#include "camera/local_device_connector.h"
#include "uis/components/step_dialog_state.h"

#include <QObject>
#include <QQmlEngine>
#include <QString>

#include <QCoroTask>

#include <memory>
#include <optional>

// Asks for the password of a camera's built-in user "admin" and proves it by a log-in on the
// camera before handing it back.
//
// Callers set ipAddress, show AdminPasswordInputterDialog.qml with this state and then either
// listen for finished(password) / cancelled(), or await result(): the verified password, or no
// value when the user cancelled. A state closes once; after that it ignores every action.
//
// This is the model for "ask, then go on": a workflow that needs the admin password creates this
// state, shows AdminPasswordInputterDialog.qml with it and awaits result().
class AdminPasswordInputterDialogState : public StepDialogState {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(Step step READ step NOTIFY stepChanged)
    Q_PROPERTY(QString ipAddress READ ipAddress WRITE setIpAddress NOTIFY ipAddressChanged)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY passwordChanged)
    Q_PROPERTY(bool showPassword READ showPassword WRITE setShowPassword NOTIFY showPasswordChanged)
    Q_PROPERTY(bool passwordWrong READ passwordWrong NOTIFY errorChanged)
    Q_PROPERTY(bool communicationFailed READ communicationFailed NOTIFY errorChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY errorChanged)
    Q_PROPERTY(bool checking READ checking NOTIFY checkingChanged)
    Q_PROPERTY(bool closed READ closed NOTIFY closedChanged)

public:
    // inputting: the field is editable; checking: the camera is asked; passwordWrong,
    // communicationFailed and passwordNotAsked (the camera accepted the log-in without asking for
    // a password, which proves nothing): the outcome of a check that did not close the dialog;
    // closed: the password was accepted or the user cancelled.
    enum class Step {
        inputting,
        checking,
        passwordWrong,
        communicationFailed,
        closed,
        passwordNotAsked
    };
    Q_ENUM(Step)

    explicit AdminPasswordInputterDialogState(QObject *parent = nullptr);
    ~AdminPasswordInputterDialogState() override;

    QString ipAddress() const { return _ipAddress; }
    void setIpAddress(const QString &ipAddress);
    QString password() const { return _password; }
    void setPassword(const QString &password);
    bool showPassword() const { return _showPassword; }
    void setShowPassword(bool show);
    Step step() const { return currentStep<Step>(); }
    // The outcome of the last check stays shown while the next check runs.
    bool passwordWrong() const { return _outcome == Step::passwordWrong; }
    bool communicationFailed() const { return _outcome == Step::communicationFailed; }
    bool passwordNotAsked() const { return _outcome == Step::passwordNotAsked; }
    // The text under the field: the outcome of the last check, empty when there is none.
    QString errorText() const;
    bool checking() const { return step() == Step::checking; }
    bool closed() const { return step() == Step::closed; }
    bool busy() const override { return checking(); }
    bool ended() const override { return closed(); }

    // OK: proves the field's text on the camera; ignored while a check runs.
    Q_INVOKABLE void accept();
    // Cancel, or a click outside the dialog: closes with no value.
    Q_INVOKABLE void cancel();
    // The clear icon: empties the field and removes the error text.
    Q_INVOKABLE void clear();

    // The verified password, or no value when the user cancelled.
    QCoro::Task<std::optional<QString>> result();

    // The connector used for the checks (tests reach its seams through it).
    LocalDeviceConnector &connector() { return *_connector; }

signals:
    void ipAddressChanged();
    void passwordChanged();
    void showPasswordChanged();
    void errorChanged();
    void checkingChanged();
    void closedChanged();
    // The camera accepted the password: the field's text when the dialog closed.
    void finished(const QString &password);
    void cancelled();

protected:
    void prepareForPreview(int step) override;

private:
    QCoro::Task<> _switchToCheckingStep();
    // The outcomes of a check that did not close the dialog: the camera answered the log-in but
    // not with success, or the check failed on the way.
    void _switchToPasswordWrongStep();
    void _switchToCommunicationFailedStep();
    void _switchToPasswordNotAskedStep();
    void _switchToInputtingStep();
    void _switchToClosedStep();
    // Enters a step and tells which of the derived flags may have changed.
    void _enter(Step step);

    QString _ipAddress;
    QString _password;
    bool _showPassword = false;
    // inputting, passwordWrong or communicationFailed: what the field's error line tells.
    Step _outcome = Step::inputting;
    // The last check met a challenge this program cannot answer.
    bool _authenticationUnsupported = false;
    std::optional<QString> _result;
    std::unique_ptr<LocalDeviceConnector> _connector;
};
