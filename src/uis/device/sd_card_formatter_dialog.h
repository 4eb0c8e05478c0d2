#pragma once

#include "uis/device/camera_password_step.h"
#include "workflows/sd_card_formatting.h"

#include <QObject>
#include <QQmlEngine>
#include <QString>

#include <QCoroTask>

#include <exception>
#include <optional>

// Formats the SD card inside a camera and divides it into the Nimbora, video, snapshot and smart
// snapshot areas: confirmation, user name and password, format and the wait for the camera's
// restart, the quota page, and the two quota changes with the second wait.
class SDCardFormatterDialogState : public CameraStepDialogState {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(Step step READ step NOTIFY stepChanged)

    // Waiting steps: a progress bar (progress from 0 to 1, or indeterminate) or a spinner.
    Q_PROPERTY(bool showsProgressBar READ showsProgressBar NOTIFY presentationChanged)
    Q_PROPERTY(double progress READ progress NOTIFY progressChanged)
    Q_PROPERTY(bool progressIndeterminate READ progressIndeterminate NOTIFY progressChanged)
    Q_PROPERTY(bool showsSpinner READ showsSpinner NOTIFY presentationChanged)

    // Quota page.
    Q_PROPERTY(bool showsQuotas READ showsQuotas NOTIFY presentationChanged)
    Q_PROPERTY(QString nimboraQuotaText READ nimboraQuotaText WRITE setNimboraQuotaText NOTIFY
                   quotasChanged)
    Q_PROPERTY(QString videoQuotaText READ videoQuotaText NOTIFY quotasChanged)
    Q_PROPERTY(QString snapshotQuotaText READ snapshotQuotaText NOTIFY quotasChanged)
    Q_PROPERTY(QString smartSnapshotQuotaText READ smartSnapshotQuotaText NOTIFY quotasChanged)
    Q_PROPERTY(bool quotaInvalid READ quotaInvalid NOTIFY quotasChanged)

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
    enum class ErrorCode {
        none,
        communicationFailed,
        formattingFailed,
        noSdCard,        // the camera has no card to format
        quotasNotSet,    // formatted, but the camera refused the quotas (or does not hold them)
        passwordRefused, // refused at the digest stage after the log-in
        quotasStopped,   // the user stopped waiting while the quotas were being changed
    };
    Q_ENUM(ErrorCode)

    explicit SDCardFormatterDialogState(QObject *parent = nullptr);
    ~SDCardFormatterDialogState() override;

    Step step() const { return currentStep<Step>(); }
    QString title() const override;

    bool showsCredentials() const override { return step() == Step::enteringPassword; }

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

    bool cancelShown() const override;
    // The quota changes' waits may be stopped, which ends in the error step that tells the card's
    // state.
    bool stoppable() const override {
        return step() == Step::settingQuotasFirst || step() == Step::settingQuotasSecond;
    }
    bool nextEnabled() const override;
    QString endButtonText() const override;
    bool succeeded() const override { return step() == Step::finished; }
    ErrorCode errorCode() const { return _errorCode; }

    QString message() const override;
    bool busy() const override;
    bool ended() const override;
    bool closable() const override;

    // "Next": asks for the confirmation, checks the password or sets the quotas, by step; ignored
    // while it cannot act (a check runs, the quota is invalid, a waiting step).
    void next() override;
    // The confirmation box's answer: true goes on to the password step, anything else stays.
    Q_INVOKABLE void confirm(bool accepted);
    // Stops waiting for the quota changes: no further change is sent, one already sent may still
    // take effect, and the error step says the quotas may be only partly set.
    void stop() override;

signals:
    void progressChanged();
    void quotasChanged();
    // "Next" in the first step: the view asks "Do you really want to format?" and answers with
    // confirm().
    void confirmationRequested();

protected:
    void prepareForPreview(int step) override;
    bool _setPreviewedError(const QString &errorName) override;

private:
    void switchToEnteringPasswordStep();
    QCoro::Task<> _checkPassword();
    QCoro::Task<> _format();
    QCoro::Task<> _switchToInputtingQuotasStep();
    QCoro::Task<> _setQuotas();
    void _switchToFinishedStep();
    void _switchToErrorStep(ErrorCode code);
    void _setProgress(std::optional<double> progress);
    void _showQuotas(const SDCardFormatting::Quotas &quotas, bool invalid);
    // The wait after a format or a first quota change, shown on the progress bar.
    QCoro::Task<SDCardFormatting::Readiness> _waitUntilReady();
    // A step that could not go on: the error step with the communication text.
    void _communicationFailed(const char *what, std::exception_ptr failure);

    std::optional<double> _progress = 0.0;
    QString _nimboraQuotaText;
    SDCardFormatting::Quotas _quotas;
    bool _quotaInvalid = false;
    ErrorCode _errorCode = ErrorCode::none;
    bool _stopped = false;
};
