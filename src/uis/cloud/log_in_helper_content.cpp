/*
 * Runs the browser sign-in as a chain of steps: start() launches authorizeAsync(), the redirect
 * callback switches to receiving and launches receiveAsync(), and a successful exchange switches
 * to finished and launches saveAsync(). A failure in the first two stages ends in failed with an
 * error code that picks the message, while a failed save is only logged. The coroutines run
 * unawaited, so they test a weak pointer to _alive before touching the object after a suspension,
 * and _cancelled keeps a late redirect or token answer from changing the step.
 */
#include "uis/cloud/log_in_helper_content.h"

#include "l10n/app_localizations.h"

#include <QLoggingCategory>

namespace {
Q_LOGGING_CATEGORY(lc, "log_in_helper_content")
}

LogInHelperContentState::LogInHelperContentState(QObject *parent)
    : StepDialogState(parent) {}

LogInHelperContentState::~LogInHelperContentState() {
    // A dialog that goes away while it waits leaves no listener behind.
    if (waiting() && api())
        api()->cancelAuthorization();
}

void LogInHelperContentState::setCaller(RedidAveAPICaller *caller) {
    if (_caller == caller)
        return;
    _caller = caller;
    emit callerChanged();
}

QString LogInHelperContentState::message() const {
    const AppLocalizations &texts = AppLocalizations::current();
    switch (step()) {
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

QString LogInHelperContentState::buttonText() const {
    const AppLocalizations &texts = AppLocalizations::current();
    if (waiting())
        return texts.cancel();
    return succeeded() ? texts.finish() : texts.close();
}

void LogInHelperContentState::start() {
    if (_started || previewed())
        return;
    // Nothing resets this flag, so one object makes at most one sign-in attempt, even after a
    // failure.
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
    const AppLocalizations &texts = AppLocalizations::current();
    caller->setRedirectPages({texts.localeName(), texts.authenticatedPleaseCloseThisWebsite(),
                              texts.signInDidNotComplete()});
    // The frame and the callback each hold a copy, as both can outlive the object; expired() turns
    // true once _alive is destroyed with it.
    const std::weak_ptr<bool> alive = _alive;
    bool started = true;
    // Built before the co_await: no temporary with a destructor inside an awaited expression.
    std::function<void()> onRedirect = [this, alive] {
        if (!alive.expired())
            _switchToReceivingStep();
    };
    try {
        co_await caller->authorize(std::move(onRedirect));
    } catch (const std::exception &error) {
        qCWarning(lc).noquote() << "The sign-in could not start:" << error.what();
        started = false;
    } catch (...) {
        qCWarning(lc) << "The sign-in could not start.";
        started = false;
    }
    // Success needs no action here, because the redirect callback makes the next step change.
    if (!started && !alive.expired())
        _switchToFailedStep(ErrorCode::listenerUnavailable);
}

void LogInHelperContentState::cancel() {
    if (!waiting())
        return;
    // Set before the listener is closed, so a redirect that arrives during or after the closing is
    // ignored.
    _cancelled = true;
    if (api())
        api()->cancelAuthorization();
    qCInfo(lc) << "Logging in was cancelled.";
}

void LogInHelperContentState::_switchToReceivingStep() {
    if (_cancelled)
        return;
    switchTo(receiving);
    receiveAsync();
}

namespace {
// The token exchange: 1 received, 0 refused, -1 failed (no network, garbled answer).
QCoro::Task<int> exchange(RedidAveAPICaller *caller) {
    try {
        const bool received = co_await caller->prepareBearerToken();
        co_return received ? 1 : 0;
    } catch (const std::exception &error) {
        qCWarning(lc).noquote() << "The token exchange failed:" << error.what();
    } catch (...) {
        qCWarning(lc) << "The token exchange failed.";
    }
    // Reached only after a handler has logged an exception, which spares the caller any exception
    // handling of its own.
    co_return -1;
}
} // namespace

QCoro::Task<> LogInHelperContentState::receiveAsync() {
    RedidAveAPICaller *caller = api();
    if (!caller) {
        _switchToFailedStep(ErrorCode::exchangeFailed);
        co_return;
    }
    const std::weak_ptr<bool> alive = _alive;
    const int result = co_await exchange(caller);
    // The order matters: _cancelled is a member and may be read only while the object still
    // exists.
    if (alive.expired() || _cancelled)
        co_return;
    // Both 0 and -1 end in failed with exchangeFailed; a refusal (0) differs only in that
    // exchange() logs nothing for it.
    if (result == 1)
        _switchToFinishedStep();
    else
        _switchToFailedStep(ErrorCode::exchangeFailed);
}

void LogInHelperContentState::_switchToFinishedStep() {
    switchTo(finished);
    // The step is already finished while the tokens are being stored, so a storage error does not
    // take the success message back.
    saveAsync();
}

QCoro::Task<> LogInHelperContentState::saveAsync() {
    RedidAveAPICaller *caller = api();
    if (!caller)
        co_return;
    try {
        // Nothing after this wait uses the object, so no _alive check is needed.
        co_await caller->save();
    } catch (const std::exception &error) {
        qCWarning(lc).noquote() << "The tokens could not be stored:" << error.what();
    } catch (...) {
        qCWarning(lc) << "The tokens could not be stored.";
    }
}

void LogInHelperContentState::prepareForPreview(int step) {
    _started = true; // a previewed step never starts the sign-in afterwards
    if (Step(step) == Step::failed)
        _errorCode = _previewListenerUnavailable ? ErrorCode::listenerUnavailable
                                                 : ErrorCode::exchangeFailed;
}

void LogInHelperContentState::_switchToFailedStep(ErrorCode code) {
    // Stored before the switch, so that message() finds the matching code once the step is failed.
    _errorCode = code;
    switchTo(failed);
}
