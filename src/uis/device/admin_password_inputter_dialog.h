#pragma once

#include "camera/local_device_connector.h"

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
class AdminPasswordInputterDialogState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString ipAddress READ ipAddress WRITE setIpAddress NOTIFY ipAddressChanged)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY passwordChanged)
    Q_PROPERTY(bool showPassword READ showPassword WRITE setShowPassword NOTIFY showPasswordChanged)
    Q_PROPERTY(bool passwordWrong READ passwordWrong NOTIFY errorChanged)
    Q_PROPERTY(bool communicationFailed READ communicationFailed NOTIFY errorChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY errorChanged)
    Q_PROPERTY(bool checking READ checking NOTIFY checkingChanged)
    Q_PROPERTY(bool closed READ closed NOTIFY closedChanged)

public:
    explicit AdminPasswordInputterDialogState(QObject *parent = nullptr);
    ~AdminPasswordInputterDialogState() override;

    QString ipAddress() const { return _ipAddress; }
    void setIpAddress(const QString &ipAddress);
    QString password() const { return _password; }
    void setPassword(const QString &password);
    bool showPassword() const { return _showPassword; }
    void setShowPassword(bool show);
    bool passwordWrong() const { return _passwordWrong; }
    bool communicationFailed() const { return _communicationFailed; }
    // The text under the field: the outcome of the last check, empty when there is none.
    QString errorText() const;
    bool checking() const { return _checking; }
    bool closed() const { return _closed; }

    // OK: proves the field's text on the camera; ignored while a check runs.
    Q_INVOKABLE void accept();
    // Cancel, or a click outside the dialog: closes with no value.
    Q_INVOKABLE void cancel();
    // The clear icon: empties the field and removes the error text.
    Q_INVOKABLE void clear();

    // The outcomes of a check that did not close the dialog: the camera answered the log-in but
    // not with success, or the check failed on the way.
    Q_INVOKABLE void _switchToPasswordWrong();
    Q_INVOKABLE void _switchToCommunicationFailed();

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

private:
    QCoro::Task<> check();
    void close();

    QString _ipAddress;
    QString _password;
    bool _showPassword = false;
    bool _passwordWrong = false;
    bool _communicationFailed = false;
    bool _checking = false;
    bool _closed = false;
    std::optional<QString> _result;
    std::unique_ptr<LocalDeviceConnector> _connector;
};
