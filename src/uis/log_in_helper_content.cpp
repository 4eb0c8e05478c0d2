/*
 * Drives a browser sign-in as a chain of steps. start() launches authorizeAsync(), whose callback
 * moves on to receiveAsync(); its result leads either to the finished step, which then stores the
 * tokens, or to the failed one. Each switch sets _step before emitting stepChanged, and message()
 * derives its text from that state. Nobody awaits the coroutines, so they catch exceptions
 * themselves and watch the dialog through a QPointer.
 */
#include "log_in_helper_content.h"

#include "app_localizations.h"

#include <QLoggingCategory>
#include <QMetaEnum>

namespace {
Q_LOGGING_CATEGORY(lc, "log_in_helper_content")
}

LogInHelperContentState::LogInHelperContentState(QObject *parent)
    : QObject(parent) {}

LogInHelperContentState::~LogInHelperContentState() {
    // A dialog that goes away while it waits leaves no listener behind.
    if (waiting() && api())
        api()->cancelAuthorization();
}

RedidAveAPICaller *LogInHelperContentState::api() const {
    // Null both when no caller is set and when the object is of another type.
    return qobject_cast<RedidAveAPICaller *>(_caller.data());
}

void LogInHelperContentState::setCaller(QObject *caller) {
    if (_caller == caller)
        return;
    _caller = caller;
    emit callerChanged();
}

QString LogInHelperContentState::stepName() const {
    return QString::fromLatin1(QMetaEnum::fromType<Step>().valueToKey(_step));
}

QString LogInHelperContentState::message() const {
    const AppLocalizations &texts = AppLocalizations::current();
    switch (_step) {
    case authorizing:
        return texts.logInFromBrowserWindow();
    case receiving:
        return texts.receivingInformationFromNimbora();
    case finished:
        return texts.loggingInFinished();
    case failed:
        return _errorCode == ErrorCode::listenerUnavailable ? texts.logInListenerUnavailable()
                                                            : texts.loggingInFailed();
    }
    return {};
}

void LogInHelperContentState::start() {
    // Nothing here clears the flag, so a second call does nothing, even after a failure.
    if (_started)
        return;
    _started = true;
    authorizeAsync();
}

QCoro::Task<> LogInHelperContentState::authorizeAsync() {
    RedidAveAPICaller *caller = api();
    if (!caller) {
        _switchToFailedStep(ErrorCode::exchangeFailed);
        co_return;
    }
    // The redirect page speaks the language in force.
    caller->setRedirectPage(AppLocalizations::current().authenticatedPleaseCloseThisWebsite());
    // The callback and the code after co_await can run once the dialog is destroyed, so they go
    // through this pointer and not through this.
    QPointer<LogInHelperContentState> self(this);
    try {
        co_await caller->authorize([self] {
            if (self)
                self->_switchToReceivingStep();
        });
    } catch (const std::exception &error) {
        qCWarning(lc).noquote() << "The sign-in could not start:" << error.what();
        if (self)
            self->_switchToFailedStep(ErrorCode::listenerUnavailable);
    }
}

void LogInHelperContentState::cancel() {
    if (!waiting())
        return;
    // Set before the client is told, so that a callback arriving during or after the call finds it
    // and does not enter the receiving step.
    _cancelled = true;
    if (api())
        api()->cancelAuthorization();
    qCInfo(lc) << "Logging in was cancelled.";
}

void LogInHelperContentState::_switchToReceivingStep() {
    if (_cancelled)
        return;
    _step = receiving;
    emit stepChanged();
    receiveAsync();
}

QCoro::Task<> LogInHelperContentState::receiveAsync() {
    QPointer<LogInHelperContentState> self(this);
    QPointer<RedidAveAPICaller> caller(api());
    // Stays false when the exchange throws, so an exception and a negative answer both end in
    // exchangeFailed.
    bool received = false;
    try {
        received = co_await caller->prepareBearerToken();
    } catch (const std::exception &error) {
        qCWarning(lc).noquote() << "The token exchange failed:" << error.what();
    }
    // self is tested first because reading _cancelled needs a living dialog. After a cancel the
    // result is dropped and the step stays as it was.
    if (!self || self->_cancelled)
        co_return;
    if (received)
        self->_switchToFinishedStep();
    else
        self->_switchToFailedStep(ErrorCode::exchangeFailed);
}

void LogInHelperContentState::_switchToFinishedStep() {
    _step = finished;
    emit stepChanged();
    // The step is already finished when storing begins; a failure to store is only logged and does
    // not turn the sign-in into a failed one.
    saveAsync();
}

QCoro::Task<> LogInHelperContentState::saveAsync() {
    QPointer<RedidAveAPICaller> caller(api());
    if (!caller)
        co_return;
    try {
        co_await caller->save();
    } catch (const std::exception &error) {
        qCWarning(lc).noquote() << "The tokens could not be stored:" << error.what();
    }
}

void LogInHelperContentState::_switchToFailedStep(ErrorCode code) {
    // Stored before the signal, because message() picks the failure text by this code when
    // listeners read it.
    _errorCode = code;
    _step = failed;
    emit stepChanged();
}
