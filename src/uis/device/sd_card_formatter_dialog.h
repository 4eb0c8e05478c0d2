#pragma once

#include "camera/local_device_connector.h"
#include "core/commons.h"
#include "uis/components/step_dialog_state.h"
#include "workflows/sd_card_formatting.h"

#include <QObject>
#include <QQmlEngine>
#include <QString>

#include <QCoroTask>

#include <memory>
#include <optional>

// Formats the SD card inside a camera and divides it into the Nimbora, video, snapshot and smart
// snapshot areas: confirmation, user name and password, format and the wait for the camera's
// restart, the quota page, and the two quota changes with the second wait.
class SDCardFormatterDialogState : public StepDialogState {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(Device device READ device WRITE setDevice NOTIFY deviceChanged)
    Q_PROPERTY(Step step READ step NOTIFY stepChanged)
    Q_PROPERTY(QString title READ title CONSTANT)

    // Password step.
    Q_PROPERTY(QString userName READ userName WRITE setUserName NOTIFY userNameChanged)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY passwordChanged)
    Q_PROPERTY(bool showPassword READ showPassword WRITE setShowPassword NOTIFY showPasswordChanged)
    // The text under the password field: the outcome of the last check that did not go on.
    Q_PROPERTY(QString passwordErrorText READ passwordErrorText NOTIFY passwordErrorChanged)
    Q_PROPERTY(bool checking READ checking NOTIFY checkingChanged)
    Q_PROPERTY(bool showsCredentials READ showsCredentials NOTIFY stepChanged)

    // Waiting steps: a progress bar (progress from 0 to 1, or indeterminate) or a spinner.
    Q_PROPERTY(bool showsProgressBar READ showsProgressBar NOTIFY stepChanged)
    Q_PROPERTY(double progress READ progress NOTIFY progressChanged)
    Q_PROPERTY(bool progressIndeterminate READ progressIndeterminate NOTIFY progressChanged)
    Q_PROPERTY(bool showsSpinner READ showsSpinner NOTIFY stepChanged)

    // Quota page.
    Q_PROPERTY(bool showsQuotas READ showsQuotas NOTIFY stepChanged)
    Q_PROPERTY(QString nimboraQuotaText READ nimboraQuotaText WRITE setNimboraQuotaText NOTIFY
                   quotasChanged)
    Q_PROPERTY(QString videoQuotaText READ videoQuotaText NOTIFY quotasChanged)
    Q_PROPERTY(QString snapshotQuotaText READ snapshotQuotaText NOTIFY quotasChanged)
    Q_PROPERTY(QString smartSnapshotQuotaText READ smartSnapshotQuotaText NOTIFY quotasChanged)
    Q_PROPERTY(bool quotaInvalid READ quotaInvalid NOTIFY quotasChanged)

    // Buttons: Cancel (large windows, while the dialog may still be left), Next (every step but
    // the end steps), and the end steps' one button.
    Q_PROPERTY(bool cancelShown READ cancelShown NOTIFY stepChanged)
    Q_PROPERTY(bool nextShown READ nextShown NOTIFY stepChanged)
    Q_PROPERTY(bool nextEnabled READ nextEnabled NOTIFY nextEnabledChanged)
    Q_PROPERTY(QString endButtonText READ endButtonText NOTIFY stepChanged)
    // The end step tells success (a check mark) rather than a failure.
    Q_PROPERTY(bool succeeded READ succeeded NOTIFY stepChanged)

public:
    enum class Step {
        introducing,
        enteringPassword,
        formatting,
        inputtingQuotas,
        settingQuotasFirst,
        settingQuotasSecond,
        finished,
        showingError
    };
    Q_ENUM(Step)
    enum class ErrorCode { none, communicationFailed, formattingFailed };
    Q_ENUM(ErrorCode)

    explicit SDCardFormatterDialogState(QObject *parent = nullptr);
    ~SDCardFormatterDialogState() override;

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

    bool showsProgressBar() const;
    double progress() const { return _progress.value_or(0.0); }
    bool progressIndeterminate() const { return !_progress.has_value(); }
    bool showsSpinner() const { return step() == Step::settingQuotasSecond; }

    bool showsQuotas() const { return step() == Step::inputtingQuotas; }
    QString nimboraQuotaText() const { return _nimboraQuotaText; }
    void setNimboraQuotaText(const QString &text);
    QString videoQuotaText() const { return QString::number(_quotas.video); }
    QString snapshotQuotaText() const { return QString::number(_quotas.snapshot); }
    QString smartSnapshotQuotaText() const { return QString::number(_quotas.smartSnapshot); }
    bool quotaInvalid() const { return _quotaInvalid; }
    const SDCardFormatting::Quotas &quotas() const { return _quotas; }

    bool cancelShown() const;
    bool nextShown() const { return !ended(); }
    bool nextEnabled() const;
    QString endButtonText() const;
    bool succeeded() const { return step() == Step::finished; }
    ErrorCode errorCode() const { return _errorCode; }

    QString message() const override;
    bool busy() const override;
    bool ended() const override;
    bool closable() const override;

    // "Next": asks for the confirmation, checks the password or sets the quotas, by step; ignored
    // while it cannot act (a check runs, the quota is invalid, a waiting step).
    Q_INVOKABLE void next();
    // The confirmation box's answer: true goes on to the password step, anything else stays.
    Q_INVOKABLE void confirm(bool accepted);

    // The connector of the workflow (tests aim it at their camera's port).
    LocalDeviceConnector &connector() { return *_connector; }

signals:
    void deviceChanged();
    void userNameChanged();
    void passwordChanged();
    void showPasswordChanged();
    void passwordErrorChanged();
    void checkingChanged();
    void progressChanged();
    void quotasChanged();
    void nextEnabledChanged();
    // "Next" in the first step: the view asks "Do you really want to format?" and answers with
    // confirm().
    void confirmationRequested();

protected:
    void prepareForPreview(int step) override;

private:
    void switchToEnteringPasswordStep();
    QCoro::Task<> _checkPassword();
    QCoro::Task<> _format();
    QCoro::Task<> _switchToInputtingQuotasStep();
    QCoro::Task<> _setQuotas();
    void _switchToFinishedStep();
    void _switchToErrorStep(ErrorCode code);
    void _enter(Step step);
    void _setProgress(std::optional<double> progress);
    void _setChecking(bool checking);
    void _showQuotas(const SDCardFormatting::Quotas &quotas, bool invalid);
    void _aimConnector(const QString &userName, const QString &password);

    enum class FieldError { none, passwordWrong, communicationFailed };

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
    std::optional<double> _progress = 0.0;
    QString _nimboraQuotaText;
    SDCardFormatting::Quotas _quotas;
    bool _quotaInvalid = false;
    ErrorCode _errorCode = ErrorCode::none;
    std::shared_ptr<LocalDeviceConnector> _connector;
};
