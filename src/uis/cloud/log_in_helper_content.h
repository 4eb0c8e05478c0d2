#pragma once

#include "cloud/redid_ave_api_caller.h"
#include "uis/components/step_dialog_state.h"

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QString>

#include <QCoroTask>

#include <memory>

// The content of the "Logging in" dialog: starts the browser sign-in, waits for the redirect,
// exchanges the code for tokens and stores them.
//
// Beyond the plain sequence: "Cancel" closes the redirect listener while the dialog waits (a
// browser that never comes back must not trap the user), a listener that cannot be bound and a
// token exchange that fails end in `failed` with a message instead of "Logging in finished!".
class LogInHelperContentState : public StepDialogState {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(RedidAveAPICaller *caller READ caller WRITE setCaller NOTIFY callerChanged)
    Q_PROPERTY(Step step READ step NOTIFY stepChanged)
    // The waiting steps offer "Cancel"; `finished` offers "Finish" and `failed` "Close".
    Q_PROPERTY(bool waiting READ waiting NOTIFY presentationChanged)
    // The end marks: a check mark after `finished`, an error mark after `failed`.
    Q_PROPERTY(bool succeeded READ succeeded NOTIFY presentationChanged)
    Q_PROPERTY(bool errorShown READ errorShown NOTIFY presentationChanged)
    // The text of the one button: "Cancel", "Finish" or "Close".
    Q_PROPERTY(QString buttonText READ buttonText NOTIFY presentationChanged)
    // For scenes: a previewed `failed` step tells that the listener could not be opened.
    Q_PROPERTY(bool previewListenerUnavailable MEMBER _previewListenerUnavailable)

public:
    enum Step { authorizing, receiving, finished, failed };
    Q_ENUM(Step)
    enum class ErrorCode { listenerUnavailable, exchangeFailed };

    explicit LogInHelperContentState(QObject *parent = nullptr);
    ~LogInHelperContentState() override;

    RedidAveAPICaller *caller() const { return _caller; }
    void setCaller(RedidAveAPICaller *caller);
    Step step() const { return currentStep<Step>(); }
    QString message() const override;
    bool waiting() const { return step() == authorizing || step() == receiving; }
    bool busy() const override { return waiting(); }
    bool ended() const override { return !waiting(); }
    bool succeeded() const { return step() == finished; }
    bool errorShown() const { return step() == failed; }
    QString buttonText() const;

    // When the helper is first shown: starts the sign-in (not awaited; never after a preview).
    Q_INVOKABLE void start();
    // Leaves a waiting step: the listener is closed and the dialog may close.
    Q_INVOKABLE void cancel();
    void _switchToReceivingStep();
    void _switchToFinishedStep();
    void _switchToFailedStep(ErrorCode code);

signals:
    void callerChanged();

protected:
    void prepareForPreview(int step) override;

private:
    RedidAveAPICaller *api() const { return _caller; }
    QCoro::Task<> authorizeAsync();
    QCoro::Task<> receiveAsync();
    QCoro::Task<> saveAsync();

    QPointer<RedidAveAPICaller> _caller;
    ErrorCode _errorCode = ErrorCode::exchangeFailed;
    bool _started = false;
    bool _cancelled = false;
    bool _previewListenerUnavailable = false;
    // Expires with the object: tells a coroutine that resumes later whether it may go on.
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};
