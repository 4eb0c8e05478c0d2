#pragma once

#include "uis/device/camera_password_step.h"

#include <QObject>
#include <QQmlEngine>
#include <QString>

#include <QCoroTask>

#include <optional>

// Fetches a camera's diagnostic log archive and saves it where the user chooses: user name and
// password, the archive's location, the wait until the camera has packed it, the download and the
// save dialog.
class LogsReceiverDialogState : public CameraStepDialogState {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(Step step READ step NOTIFY stepChanged)

public:
    enum class Step { introducing, enteringPassword, prepering, receiving, finished, showingError };
    Q_ENUM(Step)
    enum class ErrorCode {
        none,
        communicationFailed,
        invalidInformationReceived,
        operationCanceled,
        writingFailed,
        passwordRefused, // refused at the digest stage after the log-in
        archiveNotPacked // the camera never reported the archive packed
    };
    Q_ENUM(ErrorCode)

    explicit LogsReceiverDialogState(QObject *parent = nullptr);
    ~LogsReceiverDialogState() override;

    Step step() const { return currentStep<Step>(); }
    QString title() const override;

    bool showsCredentials() const override { return step() == Step::enteringPassword; }

    // "Cancel": large windows in the first two steps; every window while preparing, where it stops
    // the wait.
    bool cancelShown() const override;
    bool nextEnabled() const override;
    QString endButtonText() const override;
    bool succeeded() const override { return step() == Step::finished; }
    ErrorCode errorCode() const { return _errorCode; }
    // Where the archive was written (finished step).
    QString savedPath() const { return _savedPath; }
    std::optional<QString> filePath() const { return _filePath; }

    QString message() const override;
    bool busy() const override;
    bool ended() const override;
    bool closable() const override;

    // "Next": to the password step, or the password check; ignored while a check runs.
    void next() override;
    // "Cancel" while preparing: stops asking whether the archive is packed. The view closes.
    Q_INVOKABLE void cancel();

protected:
    void prepareForPreview(int step) override;
    bool _setPreviewedError(const QString &errorName) override;

private:
    void switchToEnteringPasswordStep();
    QCoro::Task<> _checkPassword();
    QCoro::Task<> _prepare();
    QCoro::Task<> _receive();
    void _switchToFinishedStep();
    void _switchToErrorStep(ErrorCode code);
    bool _cancelled = false;
    std::optional<QString> _filePath;
    QString _savedPath;
    ErrorCode _errorCode = ErrorCode::none;
};
