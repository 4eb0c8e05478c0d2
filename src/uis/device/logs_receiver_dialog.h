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

// Fetches a camera's diagnostic log archive and saves it where the user chooses: user name and
// password, the archive's location, the wait until the camera has packed it, the download and the
// save dialog.
class LogsReceiverDialogState : public StepDialogState {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(Device device READ device WRITE setDevice NOTIFY deviceChanged)
    Q_PROPERTY(Step step READ step NOTIFY stepChanged)
    Q_PROPERTY(QString title READ title CONSTANT)

    Q_PROPERTY(QString userName READ userName WRITE setUserName NOTIFY userNameChanged)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY passwordChanged)
    Q_PROPERTY(bool showPassword READ showPassword WRITE setShowPassword NOTIFY showPasswordChanged)
    Q_PROPERTY(QString passwordErrorText READ passwordErrorText NOTIFY passwordErrorChanged)
    Q_PROPERTY(bool checking READ checking NOTIFY checkingChanged)
    Q_PROPERTY(bool showsCredentials READ showsCredentials NOTIFY stepChanged)

    // Buttons: Cancel (large windows in the first two steps; every window while preparing, where it
    // stops the wait), Next (every step but the end steps), the end steps' one button.
    Q_PROPERTY(bool cancelShown READ cancelShown NOTIFY stepChanged)
    Q_PROPERTY(bool nextShown READ nextShown NOTIFY stepChanged)
    Q_PROPERTY(bool nextEnabled READ nextEnabled NOTIFY nextEnabledChanged)
    Q_PROPERTY(QString endButtonText READ endButtonText NOTIFY stepChanged)
    Q_PROPERTY(bool succeeded READ succeeded NOTIFY stepChanged)

public:
    enum class Step { introducing, enteringPassword, prepering, receiving, finished, showingError };
    Q_ENUM(Step)
    enum class ErrorCode {
        none,
        communicationFailed,
        invalidInformationReceived,
        operationCanceled,
        writingFailed
    };
    Q_ENUM(ErrorCode)

    explicit LogsReceiverDialogState(QObject *parent = nullptr);
    ~LogsReceiverDialogState() override;

    const Device &device() const { return _device; }
    void setDevice(const Device &device);
    Step step() const { return currentStep<Step>(); }
    QString title() const;

    QString userName() const { return _userNameField; }
    void setUserName(const QString &userName);
    QString password() const { return _passwordField; }
    void setPassword(const QString &password);
    bool showPassword() const { return _showPassword; }
    void setShowPassword(bool show);
    QString passwordErrorText() const;
    bool passwordWrong() const { return _passwordWrong; }
    bool checking() const { return _checking; }
    bool showsCredentials() const { return step() == Step::enteringPassword; }

    bool cancelShown() const;
    bool nextShown() const { return !ended(); }
    bool nextEnabled() const;
    QString endButtonText() const;
    bool succeeded() const { return step() == Step::finished; }
    ErrorCode errorCode() const { return _errorCode; }
    // Where the archive was written (finished step).
    QString savedPath() const { return _savedPath; }
    std::optional<QString> filePath() const { return _filePath; }

    QString message() const override;
    bool busy() const override;
    bool ended() const override;
    bool closable() const override;

    // "Next": to the password step, or the password check; ignored while a check runs.
    Q_INVOKABLE void next();
    // "Cancel" while preparing: stops asking whether the archive is packed. The view closes.
    Q_INVOKABLE void cancel();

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
    void prepareForPreview(int step) override;

private:
    void switchToEnteringPasswordStep();
    QCoro::Task<> _checkPassword();
    QCoro::Task<> _prepare();
    QCoro::Task<> _receive();
    void _switchToFinishedStep();
    void _switchToErrorStep(ErrorCode code);
    void _enter(Step step);
    void _setChecking(bool checking);
    void _aimConnector(const QString &userName, const QString &password);

    enum class FieldError { none, passwordWrong };

    Device _device;
    QString _userNameField;
    QString _passwordField;
    bool _showPassword = false;
    QString _userName;
    QString _password;
    bool _passwordWrong = false;
    bool _checking = false;
    bool _cancelled = false;
    std::optional<QString> _filePath;
    QString _savedPath;
    ErrorCode _errorCode = ErrorCode::none;
    std::shared_ptr<LocalDeviceConnector> _connector;
};
