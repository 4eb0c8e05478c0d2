#pragma once

#include "camera/local_device_connector.h"
#include "core/commons.h"
#include "uis/components/step_dialog_state.h"

#include <QObject>
#include <QQmlEngine>
#include <QString>

#include <QCoroTask>

#include <memory>
#include <optional>

// The base of the device workflows that start with a camera user name and password (SD card,
// logs, network settings): the camera, the two fields with the show-password switch, the text under
// the password field, the log-in that checks them ("Next" ignored while it runs) and the connector
// aimed with the credentials that passed.
class CameraPasswordStepState : public StepDialogState {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the base of the camera workflows")
    Q_PROPERTY(Device device READ device WRITE setDevice NOTIFY deviceChanged)

    Q_PROPERTY(QString userName READ userName WRITE setUserName NOTIFY userNameChanged)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY passwordChanged)
    Q_PROPERTY(bool showPassword READ showPassword WRITE setShowPassword NOTIFY showPasswordChanged)
    // The text under the password field: the outcome of the last check that did not go on.
    Q_PROPERTY(QString passwordErrorText READ passwordErrorText NOTIFY passwordErrorChanged)
    Q_PROPERTY(bool checking READ checking NOTIFY checkingChanged)
    Q_PROPERTY(bool showsCredentials READ showsCredentials NOTIFY presentationChanged)
    Q_PROPERTY(bool nextEnabled READ nextEnabled NOTIFY nextEnabledChanged)

public:
    // What the text under the password field tells.
    enum class FieldError { none, passwordWrong, communicationFailed, authenticationUnsupported };
    Q_ENUM(FieldError)

    explicit CameraPasswordStepState(QObject *parent = nullptr);
    ~CameraPasswordStepState() override;

    const Device &device() const { return _device; }
    void setDevice(const Device &device);

    QString userName() const { return _userNameField; }
    void setUserName(const QString &userName);
    QString password() const { return _passwordField; }
    void setPassword(const QString &password);
    bool showPassword() const { return _showPassword; }
    void setShowPassword(bool show);
    QString passwordErrorText() const;
    bool passwordWrong() const { return _passwordWrong; }
    bool checking() const { return _checking; }

    // The step with the two fields.
    virtual bool showsCredentials() const = 0;
    virtual bool nextEnabled() const = 0;

    // For pictures: the password step with the text under the field of a check that did not go on
    // ("passwordWrong" or "communicationFailed").
    Q_INVOKABLE void previewPasswordError(const QString &errorName);
    // For pictures: the error step with the error of that name ("communicationFailed", …).
    Q_INVOKABLE void previewError(const QString &errorName);

    // The connector of the workflow (tests aim it at their camera's port).
    LocalDeviceConnector &connector() { return *_connector; }

signals:
    void deviceChanged();
    void userNameChanged();
    void passwordChanged();
    void showPasswordChanged();
    void passwordErrorChanged();
    void checkingChanged();
    void nextEnabledChanged();

protected:
    enum class LogIn {
        accepted,    // the credentials are stored for the steps that follow
        refused,     // response code not 0, or refused at the digest stage: the password is wrong
        failed,      // no proper exchange with the camera
        unsupported, // the camera asks for an authentication this program cannot answer (told
                     // under the password field)
        abandoned,   // the dialog or the step went away meanwhile: nothing more to do
    };
    // Logs in with the typed user name and password. A refusal shows "Password is not correct"
    // under the field; the caller decides what a failure shows.
    QCoro::Task<LogIn> _logIn();
    // A failed log-in told under the password field.
    void _showCommunicationFailedUnderPassword();
    // Enters a step, telling when "Next" changes with it.
    template<typename Step> void _enter(Step step) {
        const bool wasEnabled = nextEnabled();
        switchTo(step);
        if (nextEnabled() != wasEnabled)
            emit nextEnabledChanged();
    }
    // Aims the connector at the camera with the credentials that passed the log-in.
    void _aimConnector();
    // Sample credentials for a picture of the password step.
    void _fillPreviewCredentials();
    // Sets the error the error step shows for a picture; false when there is none of that name.
    virtual bool _setPreviewedError(const QString &errorName) = 0;
    template<typename Enum> static std::optional<Enum> _enumValue(const QString &name) {
        bool known = false;
        const int value =
            QMetaEnum::fromType<Enum>().keyToValue(name.toLatin1().constData(), &known);
        return known ? std::optional<Enum>(Enum(value)) : std::nullopt;
    }

    std::shared_ptr<LocalDeviceConnector> _connector;

private:
    void _setChecking(bool checking);
    void _showFieldError(FieldError error);

    Device _device;
    QString _userNameField;
    QString _passwordField;
    bool _showPassword = false;
    // The credentials that passed the log-in.
    QString _userName;
    QString _password;
    bool _passwordWrong = false;
    FieldError _fieldError = FieldError::none;
    bool _checking = false;
};

// The base of the workflows shown by the shell CameraStepDialog (SD card, logs): what its
// message, check mark, spinner and buttons show, and the actions behind the buttons.
class CameraStepDialogState : public CameraPasswordStepState {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the base of the SD card and log workflows")
    Q_PROPERTY(QString title READ title CONSTANT)
    // Buttons: Cancel (while the dialog may still be left), Next (every step but the end steps),
    // and the end steps' one button.
    Q_PROPERTY(bool cancelShown READ cancelShown NOTIFY presentationChanged)
    Q_PROPERTY(bool nextShown READ nextShown NOTIFY presentationChanged)
    Q_PROPERTY(QString endButtonText READ endButtonText NOTIFY presentationChanged)
    // The end step tells success (a check mark) rather than a failure.
    Q_PROPERTY(bool succeeded READ succeeded NOTIFY presentationChanged)
    // A wait that may be stopped ("Cancel" in the box, the close icon): stop().
    Q_PROPERTY(bool stoppable READ stoppable NOTIFY presentationChanged)

public:
    using CameraPasswordStepState::CameraPasswordStepState;

    virtual QString title() const = 0;
    virtual bool cancelShown() const = 0;
    bool nextShown() const { return !ended(); }
    virtual QString endButtonText() const = 0;
    virtual bool succeeded() const = 0;
    virtual bool stoppable() const { return false; }

    // "Next" of the step.
    Q_INVOKABLE virtual void next() = 0;
    // Stops the wait that is stoppable; nothing otherwise.
    Q_INVOKABLE virtual void stop() {}
};
