#pragma once

#include "cloud/redid_ave_api_caller.h"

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
class LogInHelperContentState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject *caller READ caller WRITE setCaller NOTIFY callerChanged)
    Q_PROPERTY(Step step READ step NOTIFY stepChanged)
    Q_PROPERTY(QString stepName READ stepName NOTIFY stepChanged)
    Q_PROPERTY(QString message READ message NOTIFY stepChanged)
    // The waiting steps offer "Cancel"; `finished` offers "Finish" and `failed` "Close".
    Q_PROPERTY(bool waiting READ waiting NOTIFY stepChanged)

public:
    enum Step { authorizing, receiving, finished, failed };
    Q_ENUM(Step)
    enum class ErrorCode { listenerUnavailable, exchangeFailed };

    explicit LogInHelperContentState(QObject *parent = nullptr);
    ~LogInHelperContentState() override;

    QObject *caller() const { return _caller; }
    void setCaller(QObject *caller);
    Step step() const { return _step; }
    QString stepName() const;
    QString message() const;
    bool waiting() const { return _step == authorizing || _step == receiving; }

    // When the helper is first shown: starts the sign-in (not awaited).
    Q_INVOKABLE void start();
    // Leaves a waiting step: the listener is closed and the dialog may close.
    Q_INVOKABLE void cancel();
    // Shows a step without doing its work, for pictures of the screen: "receiving", "finished",
    // "failed" (the exchange failure) or "listenerUnavailable".
    Q_INVOKABLE void showStep(const QString &stepName);

    void _switchToReceivingStep();
    void _switchToFinishedStep();
    void _switchToFailedStep(ErrorCode code);

signals:
    void callerChanged();
    void stepChanged();

private:
    RedidAveAPICaller *api() const;
    QCoro::Task<> authorizeAsync();
    QCoro::Task<> receiveAsync();
    QCoro::Task<> saveAsync();

    QPointer<QObject> _caller;
    Step _step = authorizing;
    ErrorCode _errorCode = ErrorCode::exchangeFailed;
    bool _started = false;
    bool _cancelled = false;
    // Expires with the object: tells a coroutine that resumes later whether it may go on.
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};
